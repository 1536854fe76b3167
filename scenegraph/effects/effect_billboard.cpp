/*
 * Draws a camera-facing quad at each distinct vertex position of the owner mesh. Draw refreshes
 * the points in quads_, reads the model-view matrix, lets FillBuffer write the corners and then
 * sends the buffer. FillBuffer writes through a bare pointer, so the refresh that fits the buffer
 * to the points must come first.
 */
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

// Only the parameters are stored; points and buffer follow the owner.
constexpr auto kBillboardFields =
    PublishedFrom(EffectState::kFirstParameterId, Dumped("size x =", &EffectBillboard::sizeX),
                  Dumped("size y =", &EffectBillboard::sizeY), Dumped("angle =", &EffectBillboard::angle));

EffectBillboard::EffectBillboard() { kBillboardFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(EffectBillboard, EffectState, kBillboardFields)
QB_STREAM_DUMP_ONLY(EffectBillboard, EffectState, kBillboardFields)

int32_t EffectBillboard::MemoryBytes() const { return ObjectMemoryBytes<EffectBillboard>(*this); }

void EffectBillboard::FillBuffer(const TriMesh& mesh, const float* m) {
  const billboard_quads::FacingFrame frame = billboard_quads::FacingFrameOf(m, angle);
  // The sizes are full extents while w and h reach from the centre to an edge: a sizeX of 100
  // makes w 50 times the right vector.
  const Vector3f w = frame.right * (sizeX * 0.5f), h = frame.up * (sizeY * 0.5f);
  float* at = quads_.Data();
  for (const DistinctPointList::Point& point : quads_.Points().Points()) {
    // PutQuad returns the place for the next quad, so the buffer keeps the order of the points.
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
  // Read on every draw, because the corners are computed here: a turned camera changes them even
  // when the mesh stays still.
  float m[16];
  seam->GetFloats(DrawingSeam::kModelviewMatrix, m);
  FillBuffer(*mesh, m);
  quads_.Draw(*seam);
  return true;
}
