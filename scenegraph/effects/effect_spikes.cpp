#include "scenegraph/effects/effect_spikes.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/billboard_quads.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"

bool EffectSpikes::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<EffectSpikes>, &CreateDefault, &ConstructObject<EffectSpikes>});
}

Object* EffectSpikes::CreateDefault() { return new EffectSpikes; }

EffectSpikes::EffectSpikes() {
  int32_t id = kFirstParameterId;
  for (float* size : {&aSizeX, &aSizeY}) AddParameter(id++, size, ParamKind::Float);
  for (uint8_t* flip : {&aFlipX, &aFlipY}) AddParameter(id++, flip, ParamKind::Byte);
  for (float* size : {&bSizeX, &bSizeY}) AddParameter(id++, size, ParamKind::Float);
  for (uint8_t* flip : {&bFlipX, &bFlipY}) AddParameter(id++, flip, ParamKind::Byte);
  for (float* size : {&cSizeX, &cSizeY}) AddParameter(id++, size, ParamKind::Float);
  for (uint8_t* flip : {&cFlipX, &cFlipY}) AddParameter(id++, flip, ParamKind::Byte);
  AddParameter(id++, &angle, ParamKind::Float);
  AddParameter(id, &smoothNormals, ParamKind::Byte);
}

constexpr auto kSpikesFields =
    StreamFields(&EffectSpikes::aSizeX, &EffectSpikes::aSizeY, &EffectSpikes::aFlipX, &EffectSpikes::aFlipY,
                 &EffectSpikes::bSizeX, &EffectSpikes::bSizeY, &EffectSpikes::bFlipX, &EffectSpikes::bFlipY,
                 &EffectSpikes::cSizeX, &EffectSpikes::cSizeY, &EffectSpikes::cFlipX, &EffectSpikes::cFlipY,
                 &EffectSpikes::angle, &EffectSpikes::smoothNormals);
QB_STREAM_FIELDS_ONLY(EffectSpikes, EffectState, kSpikesFields)

int32_t EffectSpikes::MemoryBytes() const { return ObjectMemoryBytes<EffectSpikes>(*this); }

DumpTree* EffectSpikes::BuildDumpTree(bool expand) {
  return DumpPart<EffectSpikes, EffectState>(this, expand, [this] {
    return DumpLines{FormatUnsigned("spikes count =", static_cast<uint32_t>(Spikes().Size())),
                     FormatFloat("A size x =", aSizeX),
                     FormatFloat("A size y =", aSizeY),
                     FormatBool("A flip x =", aFlipX != 0),
                     FormatBool("A flip y =", aFlipY != 0),
                     FormatFloat("B size x =", bSizeX),
                     FormatFloat("B size y =", bSizeY),
                     FormatBool("B flip x =", bFlipX != 0),
                     FormatBool("B flip y =", bFlipY != 0),
                     FormatFloat("C size x =", cSizeX),
                     FormatFloat("C size y =", cSizeY),
                     FormatBool("C flip x =", cFlipX != 0),
                     FormatBool("C flip y =", cFlipY != 0),
                     FormatFloat("angle =", angle),
                     FormatBool("smooth normals =", smoothNormals != 0)};
  });
}

void EffectSpikes::BuildSpikes(const TriMesh& mesh) {
  float* at = quads_.Data();
  for (const DistinctPointList::Point& spike : Spikes().Points()) {
    const Vector3f n = smoothNormals ? spike.normal : DistinctPointList::NormalOf(mesh, spike.vertex);
    const Vector3f p = DistinctPointList::PositionOf(mesh, spike.vertex);
    Vector3f t = n.Cross(Vector3f::UNIT_Z);
    t.Normalize();
    if (t == Vector3f::ZERO) t = Vector3f::UNIT_X;
    if (angle != 0.0f) t = billboard_quads::TurnAbout(n, angle).MultiplyVector(t);
    Vector3f b = t.Cross(n);
    b.Normalize();
    at = billboard_quads::PutQuad(at, p, t * (aSizeX * 0.5f), b * (aSizeY * 0.5f), n, aFlipX, aFlipY);
    at = billboard_quads::PutQuad(at, p, n * (bSizeX * 0.5f), b * (bSizeY * 0.5f), t, bFlipX, bFlipY);
    at = billboard_quads::PutQuad(at, p, t * (cSizeX * 0.5f), n * (cSizeY * 0.5f), b, cFlipX, cFlipY);
  }
}

bool EffectSpikes::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
  if (seam == nullptr || mesh == nullptr) return true;
  quads_.Refresh(*mesh);
  BuildSpikes(*mesh);
  quads_.Draw(*seam);
  return true;
}
