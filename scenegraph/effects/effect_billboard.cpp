#include "scenegraph/effects/effect_billboard.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/billboard_quads.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"

bool EffectBillboard::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<EffectBillboard>, &CreateDefault, &ConstructObject<EffectBillboard>});
}

Object* EffectBillboard::CreateDefault() { return new EffectBillboard; }

EffectBillboard::EffectBillboard() {
  AddParameter(kFirstParameterId, &sizeX, ParamKind::Float);
  AddParameter(kFirstParameterId + 1, &sizeY, ParamKind::Float);
  AddParameter(kFirstParameterId + 2, &angle, ParamKind::Float);
}

// Only the parameters are stored; points and buffer follow the owner.
constexpr auto kBillboardFields = StreamFields(&EffectBillboard::sizeX, &EffectBillboard::sizeY, &EffectBillboard::angle);
QB_STREAM_FIELDS_ONLY(EffectBillboard, EffectState, kBillboardFields)

int32_t EffectBillboard::MemoryBytes() const { return ObjectMemoryBytes<EffectBillboard>(*this); }

DumpTree* EffectBillboard::BuildDumpTree(bool expand) {
  return DumpPart<EffectBillboard, EffectState>(this, expand, [this] {
    return DumpLines{FormatFloat("size x =", sizeX), FormatFloat("size y =", sizeY), FormatFloat("angle =", angle)};
  });
}

void EffectBillboard::FillBuffer(const TriMesh& mesh, const float* m) {
  const billboard_quads::FacingFrame frame = billboard_quads::FacingFrameOf(m, angle);
  const Vector3f w = frame.right * (sizeX * 0.5f), h = frame.up * (sizeY * 0.5f);
  float* at = quads_.Data();
  for (const DistinctPointList::Point& point : quads_.Points().Points()) {
    at = billboard_quads::PutQuad(at, DistinctPointList::PositionOf(mesh, point.vertex), w, h, frame.facing);
  }
}

bool EffectBillboard::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
  // The buffer belongs to the mesh it was filled from: without one it is
  // not drawn again.
  if (seam == nullptr || mesh == nullptr) return true;
  quads_.Refresh(*mesh);
  float m[16];
  seam->GetFloats(DrawingSeam::kModelviewMatrix, m);
  FillBuffer(*mesh, m);
  quads_.Draw(*seam);
  return true;
}
