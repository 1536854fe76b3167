// Spikes drawn by the OpenGL renderer: what a vertex seen along its normal
// shows, and their row of the chain check.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/effects/chain_harness.h"

namespace {

QB_CHAIN_ROW(Spikes, [] {
  auto* spikes = new EffectSpikes;
  spikes->aSizeX = spikes->aSizeY = 0.3f;
  spikes->bSizeX = spikes->cSizeY = 0.5f;
  spikes->bSizeY = spikes->cSizeX = 0.2f;
  spikes->smoothNormals = 1;
  return static_cast<EffectState*>(spikes);
});

using SpikesPixelsTest = EffectChainTest;

// Looking along the normal, quad A lies flat in view while B and C stand
// edge-on along the line of sight and cover nothing. Quad A winds
// clockwise seen from the side its normal points to, so with back faces
// culled it shows only from behind.
TEST_F(SpikesPixelsTest, AVertexSeenAlongItsNormalShowsQuadAsSquare) {
  struct Case {
    const char* label;
    float a_x, a_y;
    float normal_z;
    bool culling;
    Footprint expected;
  };
  const Case cases[] = {
      {"a unit square", 1.0f, 1.0f, 1.0f, false, {24, 24, 39, 39, 256}},
      {"wide and low", 2.0f, 0.5f, 1.0f, false, {16, 28, 47, 35, 256}},
      {"from behind, culled", 1.0f, 1.0f, -1.0f, true, {24, 24, 39, 39, 256}},
      {"from the front, culled", 1.0f, 1.0f, 1.0f, true, {1 << 30, 1 << 30, -1, -1, 0}},
      // A collapsed to a line leaves nothing of the spike in view.
      {"no width", 0.0f, 1.0f, 1.0f, false, {1 << 30, 1 << 30, -1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
    CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(1));
    (*normals)[0] = Vector3f(0.0f, 0.0f, c.normal_z);
    CountedRef<TriMesh> mesh(new TriMesh(1, vertices.Get(), normals.Get(), nullptr, nullptr, 0, nullptr));
    CountedRef<CullState> cull(new CullState);
    cull->enabled = c.culling;
    mesh->AttachState(cull.Get());
    auto* spikes = new EffectSpikes;
    spikes->aSizeX = c.a_x;
    spikes->aSizeY = c.a_y;
    spikes->bSizeX = spikes->bSizeY = spikes->cSizeX = spikes->cSizeY = 1.5f;
    ASSERT_TRUE(mesh->AddEffect(spikes));
    std::vector<std::string> problems;
    const Footprint f = FootprintOf(DrawMesh(mesh.Get(), 0.0f, problems));
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    EXPECT_EQ(f, c.expected);
  }
}

}  // namespace
