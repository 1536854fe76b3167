// The Simple Image effect drawing on Mesa's software renderer, read back.
#include "image_gl_support.h"

using namespace image_test;

namespace {

using SimpleImageDraw = LayoutWindowTest;

// The square spans 295 to 345 and 215 to 265, with the far edges excluded: pixel 344 is filled and
// 345 is not. Texturing must be off afterwards.
TEST_F(SimpleImageDraw, WithoutImageAFiftySquareInTheFillColour) {
  auto effect = new_simple_image();
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
  set_fill(effect.get(), ColorC(1, 0, 0, 1));
  EXPECT_EQ(effect->render(0, &devices_, nullptr), 0);
  for (auto [x, y] : {std::pair{320, 240}, {295, 215}, {344, 264}, {295, 264}})
    EXPECT_TRUE(near_rgb(read_rgb(x, y), kRed)) << x << "," << y;
  for (auto [x, y] : {std::pair{294, 240}, {345, 240}, {320, 214}, {320, 265}, {0, 0}})
    EXPECT_TRUE(near_rgb(read_rgb(x, y), kBlack)) << x << "," << y;
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(SimpleImageDraw, ImageIsBoundLinearAndClamped) {
  Files files;
  auto* image = new FakeImageC(300, 200);
  auto effect = new_simple_image();
  set_file(effect.get(), IMAGE_SOURCE, files.add(image));
  // One render must bind the image exactly once. Texturing stays enabled after the draw, so the
  // test switches it off itself to keep it from tinting later drawing in this context.
  effect->render(0, &devices_, nullptr);
  ASSERT_EQ(image->bound_flags.size(), 1u);
  EXPECT_EQ(image->bound_flags[0], 0x30u);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glDisable(GL_TEXTURE_2D);
}

TEST_F(SimpleImageDraw, WithoutTheOpenGLDeviceNothingIsDrawn) {
  DeviceContextC empty;
  auto effect = new_simple_image();
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
  set_fill(effect.get(), ColorC(1, 0, 0, 1));
  // An empty device context skips only the drawing. Placement is still worked out, so the hit test
  // answers for the new position.
  effect->render(0, &empty, nullptr);
  EXPECT_TRUE(near_rgb(read_rgb(320, 240), kBlack));
  EXPECT_TRUE(effect->hit_test(Vector2C(320, 240)));  // the corners still follow
}

}  // namespace
