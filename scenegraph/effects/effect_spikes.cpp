/*
 * Draws three mutually perpendicular quads at each distinct point of the owner mesh, oriented by
 * the normal there. Draw refreshes the shared quad storage from the mesh, BuildSpikes then
 * rewrites the quads in it, and the storage sends them through the current seam. The quads are
 * rebuilt on every draw, so a changed size, flip or angle shows in the next one.
 */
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

using S = EffectSpikes;
// One table serves the constructor's publishing, the streaming and the dump lines, so an entry
// added or moved here reaches all three.
constexpr auto kSpikesFields = PublishedFrom(
    EffectState::kFirstParameterId, Dumped("A size x =", &S::aSizeX), Dumped("A size y =", &S::aSizeY),
    DumpedFlag("A flip x =", &S::aFlipX), DumpedFlag("A flip y =", &S::aFlipY), Dumped("B size x =", &S::bSizeX),
    Dumped("B size y =", &S::bSizeY), DumpedFlag("B flip x =", &S::bFlipX), DumpedFlag("B flip y =", &S::bFlipY),
    Dumped("C size x =", &S::cSizeX), Dumped("C size y =", &S::cSizeY), DumpedFlag("C flip x =", &S::cFlipX),
    DumpedFlag("C flip y =", &S::cFlipY), Dumped("angle =", &S::angle),
    DumpedFlag("smooth normals =", &S::smoothNormals));

EffectSpikes::EffectSpikes() { kSpikesFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(EffectSpikes, EffectState, kSpikesFields)

int32_t EffectSpikes::MemoryBytes() const { return ObjectMemoryBytes<EffectSpikes>(*this); }

DumpTree* EffectSpikes::BuildDumpTree(bool expand) {
  return DumpPart<EffectSpikes, EffectState>(this, expand, [this] {
    DumpLines lines = kSpikesFields.Lines(*this);
    // The count is no entry of the table, so it is put in by hand ahead of the field lines.
    lines.insert(lines.begin(), FormatUnsigned("spikes count =", static_cast<uint32_t>(Spikes().Size())));
    return lines;
  });
}

void EffectSpikes::BuildSpikes(const TriMesh& mesh) {
  float* at = quads_.Data();
  for (const DistinctPointList::Point& spike : Spikes().Points()) {
    const Vector3f n = smoothNormals ? spike.normal : DistinctPointList::NormalOf(mesh, spike.vertex);
    const Vector3f p = DistinctPointList::PositionOf(mesh, spike.vertex);
    Vector3f t = n.Cross(Vector3f::UNIT_Z);
    t.Normalize();
    // A normal along z makes the cross product zero and leaves no direction, so x stands in: n =
    // (0,0,1) gives t = (1,0,0) and b = (0,-1,0).
    if (t == Vector3f::ZERO) t = Vector3f::UNIT_X;
    // Turning about n keeps t perpendicular to it; b is derived afterwards and so follows the
    // turn.
    if (angle != 0.0f) t = billboard_quads::TurnAbout(n, angle).MultiplyVector(t);
    Vector3f b = t.Cross(n);
    b.Normalize();
    // Sizes are halved into side vectors: aSizeX = 10 gives one of length 5 along t.
    at = billboard_quads::PutQuad(at, p, t * (aSizeX * 0.5f), b * (aSizeY * 0.5f), n, aFlipX, aFlipY);
    at = billboard_quads::PutQuad(at, p, n * (bSizeX * 0.5f), b * (bSizeY * 0.5f), t, bFlipX, bFlipY);
    at = billboard_quads::PutQuad(at, p, t * (cSizeX * 0.5f), n * (cSizeY * 0.5f), b, cFlipX, cFlipY);
  }
}

bool EffectSpikes::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
  if (seam == nullptr || mesh == nullptr) return true;
  // Must come before BuildSpikes, which writes through the storage's pointer without checking room
  // itself.
  quads_.Refresh(*mesh);
  BuildSpikes(*mesh);
  quads_.Draw(*seam);
  return true;
}
