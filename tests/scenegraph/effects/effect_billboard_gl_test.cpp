// Billboards drawn by the OpenGL renderer: their footprint, and their row of
// the chain check.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "scenegraph/effects/effect_billboard.h"
#include "tests/scenegraph/effects/chain_harness.h"

namespace {

// The cast fixes the lambda's return type as the base pointer. Unequal sides and an oblique roll
// give a quad that changes if the sides are swapped or the roll is lost.
QB_CHAIN_ROW(Billboard, [] {
  auto* billboard = new EffectBillboard;
  billboard->sizeX = 0.4f;
  billboard->sizeY = 0.25f;
  billboard->angle = 30.0f;
  return static_cast<EffectState*>(billboard);
});

using BillboardPixelsTest = EffectChainTest;

// Footprints read as lowest x and y, highest x and y, then the pixel count. A 1 x 0.5 quad covers
// 16 x 8 = 128 pixels around pixel 32, so x runs from 24 to 39 and y from 28 to 35; a roll of 90
// degrees swaps the two ranges. The point (1, -1) moves the centre to (48, 16).
TEST_F(BillboardPixelsTest, ABillboardCoversItsSizeAroundItsPoint) {
  struct Case {
    float size_x, size_y, angle;
    Vector3f point;
    Footprint expected;
  };
  // 16 pixels a unit, the window's centre at the mesh's origin.
  const Case cases[] = {
      {1.0f, 0.5f, 0.0f, {0, 0, 0}, {24, 28, 39, 35, 128}},
      {1.0f, 0.5f, 90.0f, {0, 0, 0}, {28, 24, 35, 39, 128}},
      {0.5f, 0.5f, 0.0f, {1, -1, 0}, {44, 12, 51, 19, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size_x << " x " << c.size_y << " at " << c.angle);
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
    (*vertices)[0] = c.point;
    CountedRef<TriMesh> mesh(new TriMesh(1, vertices.Get(), nullptr, nullptr, nullptr, 0, nullptr));
    auto* billboard = new EffectBillboard;
    billboard->sizeX = c.size_x;
    billboard->sizeY = c.size_y;
    billboard->angle = c.angle;
    ASSERT_TRUE(mesh->AddEffect(billboard));
    std::vector<std::string> problems;
    const std::vector<uint8_t> rgb = DrawMesh(mesh.Get(), 0.0f, problems);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    const Footprint f = FootprintOf(rgb);
    EXPECT_EQ(f, c.expected);
  }
}

}  // namespace
