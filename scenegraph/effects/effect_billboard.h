// A camera-facing rectangle on every distinct vertex position of the mesh
// that owns the effect, rolled by an angle about the facing direction. The
// points follow the mesh's vertices as they move and are taken afresh when
// the mesh gets another vertex container or count.
#pragma once
#include <vector>

#include "scenegraph/effects/billboard_quads.h"
#include "scenegraph/scene/effect_state.h"

class TriMesh;

class EffectBillboard : public EffectState {
  QB_OBJECT_STREAMED(EffectBillboard)

  // Registers sizeX, sizeY and angle as 10240 to 10242.
  EffectBillboard();
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return BILLBOARD; }
  // Refreshes the points and the buffer from a mesh owner, fills it from
  // the model-view matrix in force and draws it; an owner that is not a
  // mesh draws nothing. Always true.
  bool Draw() override;

  // Four vertices per point.
  void AllocateBuffer() { quads_.Allocate(); }
  // The corners of every point's quad under the model-view matrix m.
  void FillBuffer(const TriMesh& mesh, const float* m);

  const DistinctPointList& Points() const { return quads_.Points(); }
  const std::vector<float>& Buffer() const { return quads_.Buffer(); }
  int32_t VertexCount() const { return quads_.VertexCount(); }

  // Full width and height in the owner's model units; the roll in degrees.
  float sizeX = 100.0f;
  float sizeY = 100.0f;
  float angle = 0.0f;

 protected:
  ~EffectBillboard() override = default;

 private:
  billboard_quads::PointQuads quads_{1};
};
