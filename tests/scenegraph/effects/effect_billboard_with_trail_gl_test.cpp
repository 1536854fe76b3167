// Billboards with trails drawn by the OpenGL renderer: a moving owner's
// trail fading along its past path, and their row of the chain check.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/scene/material_states.h"
#include "tests/scenegraph/effects/chain_harness.h"

namespace {

QB_CHAIN_ROW(BillboardWithTrail, [] {
  auto* trail = new EffectBillboardWithTrail;
  trail->source = EffectBillboardWithTrail::VERTICES;
  trail->sizeX = trail->sizeY = 0.2f;
  trail->pathKind = 1;
  trail->pathRadius = 0.3f;
  trail->trailSegments = 3;
  trail->color = ColorRGB(1.0f, 0.5f, 0.0f);
  return static_cast<EffectState*>(trail);
}, 1.0f);

using TrailPixelsTest = EffectChainTest;

// The owner moves right by one unit a second, half a pixel above the
// window's middle row; at 2 s its trail reaches back 1.5 s in three
// segments of falling alpha, blended over black.
TEST_F(TrailPixelsTest, AKeyframedOwnersTrailFadesAlongItsPastPath) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
  CountedRef<TriMesh> mesh(new TriMesh(1, vertices.Get(), nullptr, nullptr, nullptr, 0, nullptr));
  CountedRef<KeyframeController> moving(new KeyframeController);
  moving->translateQuantity = 2;
  moving->translateTimes = {0.0f, 3.0f};
  moving->translateKeys = {{-1.5f, 1.0f / 32.0f, 0.0f}, {1.5f, 1.0f / 32.0f, 0.0f}};
  moving->maxTime = 3.0f;
  mesh->AttachController(moving.Get());
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->srcFunc = BlendingState::SRC_ALPHA;
  blending->dstFunc = BlendingState::ONE_MINUS_SRC_ALPHA;
  mesh->AttachState(blending.Get());
  auto* trail = new EffectBillboardWithTrail;
  trail->sizeX = trail->sizeY = 0.125f;
  trail->trailSegments = 3;
  trail->trailDuration = 1.5f;
  trail->lineWidth = 3.0f;
  ASSERT_TRUE(mesh->AddEffect(trail));
  importable_->effect.passes = 1;

  std::vector<std::string> problems;
  const std::vector<uint8_t> rgb = DrawMesh(mesh.Get(), 2.0f, problems);
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
  // World x 2.5 at 2 s (pixel 40), 2.0 at 1.5 s, 1.5 at 1 s, 1.0 at 0.5 s (pixel 16).
  struct Sample {
    int32_t x;
    int grey;
  };
  const Sample samples[] = {{36, 255}, {29, 170}, {20, 85}, {10, 0}, {50, 0}};
  for (const Sample& s : samples) {
    const uint8_t* p = PixelOf(rgb, s.x, 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], s.grey, 3) << "x " << s.x << " channel " << c;
  }
  // Off the path nothing is drawn.
  EXPECT_EQ(PixelOf(rgb, 29, 40)[0], 0);
  EXPECT_EQ(PixelOf(rgb, 29, 24)[0], 0);
  // The owner is back where 2 s puts it.
  EXPECT_FLOAT_EQ(mesh->localTranslate.x, 0.5f);
  glDisable(GL_BLEND);
}

}  // namespace
