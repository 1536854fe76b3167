// The metaball surface on Mesa: one ball seen from the front with back faces
// culled and the far half clipped away shows a filled disc of its radius,
// which only triangles wound outwards can give.
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/effects/chain_harness.h"
#include "tests/scenegraph/effects/effect_window.h"

namespace {

const Rgb kWhite{255, 255, 255};

using EffectMetaballsGlTest = EffectWindowTest;

TEST_F(EffectMetaballsGlTest, OneBallShowsAFilledDiscOfItsRadius) {
  // 2 pixels a unit; only z from 0 to 50 (the near half of the ball) is kept.
  UseView(16.0, 50.0, 0.0);
  CountedRef<EffectMetaballs> blobs(new EffectMetaballs);
  blobs->gridSizeX = blobs->gridSizeY = blobs->gridSizeZ = 30.0f;
  blobs->maxResolutionX = blobs->maxResolutionY = blobs->maxResolutionZ = 30;
  blobs->resolutionX = blobs->resolutionY = blobs->resolutionZ = 30;
  blobs->balls[0].enabled = 1;
  blobs->balls[0].radius = 10.0f;
  CountedRef<TriMesh> owner = Owner({blobs.Get()});
  CountedRef<CullState> cull(new CullState);
  DrawFrame(owner.Get(), cull.Get());
  ASSERT_TRUE(blobs->GridValid());
  int inside = 0, outside = 0, wrong = 0;
  for (int y = 0; y < kSize; y += 2) {
    for (int x = 0; x < kSize; x += 2) {
      const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 2.0;
      if (std::abs(r - 10.0) < 1.0) continue;
      const bool expect_disc = r < 10.0;
      (expect_disc ? inside : outside)++;
      if (!Near(PixelAt(x, y), expect_disc ? kWhite : kBlue)) ++wrong;
    }
  }
  EXPECT_GT(inside, 200);
  EXPECT_GT(outside, 200);
  EXPECT_EQ(wrong, 0);
}

// Two blobs over the mesh, one merging out of its top right.
QB_CHAIN_ROW(Metaballs, [] {
  auto* blobs = new EffectMetaballs;
  blobs->gridSizeX = blobs->gridSizeY = blobs->gridSizeZ = 4.0f;
  blobs->maxResolutionX = blobs->maxResolutionY = blobs->maxResolutionZ = 16;
  blobs->resolutionX = blobs->resolutionY = blobs->resolutionZ = 16;
  blobs->balls[0] = {1, 0.6f, 0.0f, 0.0f, {1.1f, 1.1f, 0.0f}};
  blobs->balls[5] = {1, 0.4f, 0.0f, 0.0f, {-1.2f, -1.0f, 0.5f}};
  return static_cast<EffectState*>(blobs);
});

}  // namespace
