// Three textured quads crossing at every distinct vertex position of the
// mesh that owns the effect: A in the surface's tangent plane, B and C
// upright along the normal at right angles to each other, so each vertex
// sprouts a small cross-shaped spike. The quads are built again on every
// draw and drawn with the owner's states.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/effects/billboard_quads.h"
#include "scenegraph/scene/effect_state.h"

class TriMesh;

class EffectSpikes : public EffectState {
  QB_OBJECT_STREAMED(EffectSpikes)

  // Registers the fourteen parameters as 10240 to 10253, in member order.
  EffectSpikes();
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return SPIKES; }
  // Refreshes the spike list from a mesh owner, builds and draws the quads;
  // an owner that is not a mesh draws nothing. Always true.
  bool Draw() override;

  // Twelve vertices per spike.
  void AllocateBuffer() { quads_.Allocate(); }
  // The three quads of every spike from the mesh's current positions and
  // normals (or the summed ones, with smooth normals).
  void BuildSpikes(const TriMesh& mesh);

  const DistinctPointList& Spikes() const { return quads_.Points(); }
  const std::vector<float>& Buffer() const { return quads_.Buffer(); }
  int32_t VertexCount() const { return quads_.VertexCount(); }

  // Full extents: A along the tangent t and the bitangent b, B along the
  // normal n and b, C along t and n.
  float aSizeX = 5.0f, aSizeY = 5.0f;
  uint8_t aFlipX = 0, aFlipY = 0;
  float bSizeX = 5.0f, bSizeY = 5.0f;
  uint8_t bFlipX = 0, bFlipY = 0;
  float cSizeX = 5.0f, cSizeY = 5.0f;
  uint8_t cFlipX = 0, cFlipY = 0;
  // Turns the tangent frame about the normal, in degrees.
  float angle = 0.0f;
  // The summed normal of all vertices at the position instead of the first one's own.
  uint8_t smoothNormals = 0;

 protected:
  ~EffectSpikes() override = default;

 private:
  billboard_quads::PointQuads quads_{3};
};
