// The texture relief on Mesa, seen from the top with lighting off: the
// image's quadrants, the grey cells and their depth without an image, the
// key colour, the side modes, the sampling step, the span of even and odd
// column counts, and the state an effect after it finds.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/effects/chain_harness.h"
#include "tests/scenegraph/effects/effect_window.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/support/pixel_images.h"
#include "tests/support/recording_effect_state.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed2{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255}, kMagenta{255, 0, 255};

using Pixel = std::array<uint8_t, 4>;

class EffectTexDisplacementGlTest : public EffectWindowTest {
 protected:
  void SetUp() override {
    EffectWindowTest::SetUp();
    // 2 pixels a unit; heights from -20 to 20 kept.
    UseView(16.0, 20.0, -20.0);
  }

  // The relief over the whole window, on an owner whose unit 0 holds the
  // image (none when null), drawn as a frame under the images' context.
  void Draw(EffectTexDisplacement* relief, Image* image, RenderState* state = nullptr) {
    CountedRef<TriMesh> owner = Owner({relief});
    if (image) {
      CountedRef<Texture> texture(new Texture);
      texture->SetImage(image);
      CountedRef<TextureState> state(new TextureState);
      state->SetTexture(0, texture.Get());
      owner->AttachState(state.Get());
    }
    DrawFrame(owner.Get(), state, &images.context);
  }
  static CountedRef<EffectTexDisplacement> Relief(int32_t columns, int32_t rows) {
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = columns, relief->rows = rows;
    relief->gridWidth = relief->gridHeight = 32.0f;
    return relief;
  }

  test_support::PixelImages images;
};

TEST_F(EffectTexDisplacementGlTest, FourPixelsGiveTheFourQuadrants) {
  // Row 0 is the bottom: red, green; then blue, white.
  const Pixel pixels[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
  CountedRef<Image> image = images.AddRgba(2, 2, [&](int row, int column) { return pixels[row][column]; });
  CountedRef<EffectTexDisplacement> relief = Relief(2, 2);
  Draw(relief.Get(), image.Get());
  EXPECT_TRUE(Near(PixelAt(16, 16), kRed2));
  EXPECT_TRUE(Near(PixelAt(48, 16), kGreen));
  EXPECT_TRUE(Near(PixelAt(16, 48), kBlue));
  EXPECT_TRUE(Near(PixelAt(48, 48), kWhite));
}

TEST_F(EffectTexDisplacementGlTest, WithoutAnImageCellsAreGreyAndHalfHigh) {
  CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
  relief->gridWidth = relief->gridHeight = 32.0f;
  CountedRef<ZBufferState> depth_test(new ZBufferState);
  depth_test->enabled = depth_test->write = true;
  depth_test->compare = CompareFunction::LEQUAL;
  Draw(relief.Get(), nullptr, depth_test.Get());
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{32, 32}, std::pair{61, 40}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    EXPECT_TRUE(Near(PixelAt(x, y), {128, 128, 128}));
    // z = 128/255 x 10 = 5.02 in a depth range of -20 (far) .. 20 (near).
    float depth = 0.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, (20.0f - 5.0196f) / 40.0f, 0.001f);
  }
}

TEST_F(EffectTexDisplacementGlTest, TheKeyDropsOnlyItsColourAndTheSideModeTheSunkOrRaised) {
  const Pixel key_pixels[2] = {{255, 0, 255, 255}, {255, 0, 254, 255}};
  CountedRef<Image> keyed = images.AddRgba(2, 1, [&](int, int column) { return key_pixels[column]; });
  CountedRef<EffectTexDisplacement> relief = Relief(2, 1);
  Draw(relief.Get(), keyed.Get());
  EXPECT_TRUE(Near(PixelAt(16, 32), kMagenta));
  relief->keyEnabled = 1;
  renderer_->ClearAll();
  Draw(relief.Get(), keyed.Get());
  EXPECT_TRUE(Near(PixelAt(16, 32), kBlue)) << "pure magenta dropped";
  EXPECT_TRUE(Near(PixelAt(48, 32), {255, 0, 254}));

  // Opaque black under an offset of -5: every cell 5 high.
  CountedRef<Image> black = images.AddRgba(1, 1, [](int, int) { return Pixel{0, 0, 0, 255}; });
  for (const auto& [mode, expected] : {std::pair{1, kBlack}, std::pair{2, kBlue}, std::pair{0, kBlack}}) {
    SCOPED_TRACE(mode);
    CountedRef<EffectTexDisplacement> raised = Relief(4, 4);
    raised->heightOffset = -5.0f;
    raised->sideMode = mode;
    renderer_->ClearAll();
    Draw(raised.Get(), black.Get());
    EXPECT_TRUE(Near(PixelAt(32, 32), expected));
    EXPECT_TRUE(Near(PixelAt(5, 60), expected));
  }
}

TEST_F(EffectTexDisplacementGlTest, SixtyFourColumnsTakeEverySecondPixelOfALargerImage) {
  // Even columns and rows red, any odd one green: only every second pixel
  // of every second row keeps the whole window red.
  CountedRef<Image> image = images.AddRgba(128, 128, [](int row, int column) {
    return (row % 2 == 0 && column % 2 == 0) ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
  });
  CountedRef<EffectTexDisplacement> relief = Relief(64, 64);
  Draw(relief.Get(), image.Get());
  int wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) wrong += !Near(PixelAt(x, y), kRed2);
  EXPECT_EQ(wrong, 0);
}

TEST_F(EffectTexDisplacementGlTest, EvenAndOddColumnCountsSpanFromMinusTwoCells) {
  struct Case {
    int32_t columns;
    int first_pixel, last_pixel;  // the columns of the window the cells cover
  };
  // Cells 4 units (8 pixels) wide: -2 cells is pixel 16.
  for (const Case& c : {Case{4, 16, 47}, Case{5, 16, 55}}) {
    SCOPED_TRACE(c.columns);
    CountedRef<EffectTexDisplacement> relief = Relief(c.columns, 1);
    relief->gridWidth = 4.0f * static_cast<float>(c.columns);
    renderer_->ClearAll();
    Draw(relief.Get(), nullptr);
    // The one row spans y 0..32: the window's upper half.
    for (int x = 0; x < kSize; ++x) {
      const bool covered = x >= c.first_pixel && x <= c.last_pixel;
      EXPECT_TRUE(Near(PixelAt(x, 48), covered ? Rgb{128, 128, 128} : kBlue)) << x;
    }
    EXPECT_TRUE(Near(PixelAt(32, 16), kBlue));
  }
}

TEST_F(EffectTexDisplacementGlTest, TheNextEffectFindsTexturingAndColourMaterialAsTheyWere) {
  bool texturing = false, color_material = true;
  CountedRef<RecordingEffectState> probe(new RecordingEffectState);
  probe->on_draw = [&] {
    texturing = On(GL_TEXTURE_2D);
    color_material = On(GL_COLOR_MATERIAL);
  };
  // Texturing on unit 0 and colour material off before the relief.
  CountedRef<RecordingEffectState> before(new RecordingEffectState);
  before->on_draw = [] {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
  };
  CountedRef<EffectTexDisplacement> relief = Relief(2, 2);
  CountedRef<TriMesh> owner = Owner({before.Get(), relief.Get(), probe.Get()});
  DrawFrame(owner.Get());
  EXPECT_EQ(probe->draws, 1);
  EXPECT_TRUE(texturing);
  EXPECT_FALSE(color_material);
  glDisable(GL_TEXTURE_2D);
}

// Grey boxes over the mesh (it has no texture of its own).
QB_CHAIN_ROW(TexDisplacement, [] {
  auto* relief = new EffectTexDisplacement;
  relief->gridWidth = relief->gridHeight = 3.5f;
  relief->columns = relief->rows = 7;
  relief->heightScale = 1.0f;
  return static_cast<EffectState*>(relief);
});

}  // namespace
