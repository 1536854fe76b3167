// The plasma drawn for real on Mesa's software renderer, pixels read back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/classes/class_ids.h"
#include "plugins/plasma/plasma_effect.h"
#include "tests/engine/param_support.h"
#include "tests/plugins/plasma/gl_stage.h"

using namespace plasma;
using namespace plasma_test;
using namespace test_support;

namespace {

constexpr int kTolerance = 2;

struct Rgb {
  int r, g, b;
};

void set2(ParamC* p, float x, float y) {
  Vector2C v(x, y);
  static_cast<ParamVector2C*>(p)->set_value(0, &v);
}
void set1(ParamC* p, float x) { static_cast<ParamFloatC*>(p)->set_value(0, &x); }

// The effect with every distortion off, the quad 320 x 240 centred in the window.
Released<PlasmaEffectC> still_effect() {
  Released<PlasmaEffectC> effect(PlasmaEffectC::make());
  set2(effect->transform_gizmo()->position(), 320, 240);
  set1(effect->ripple_gizmo()->amount(), 0);
  set2(effect->warp_gizmo()->amount(), 0, 0);
  set1(effect->rotation_gizmo()->amount(), 0);
  return effect;
}

class PlasmaDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(stage.open());
    stage.clear(0, 0, 0);
  }

  void expect_pixel(int x, int y, Rgb want) {
    uint8_t rgb[3];
    stage.read(x, y, rgb);
    EXPECT_NEAR(rgb[0], want.r, kTolerance) << "at " << x << "," << y;
    EXPECT_NEAR(rgb[1], want.g, kTolerance) << "at " << x << "," << y;
    EXPECT_NEAR(rgb[2], want.b, kTolerance) << "at " << x << "," << y;
  }

  // The point (x, y) between four pixels, as their mean: linear filtering
  // is exact there when it is a texel centre.
  void expect_point(int x, int y, Rgb want) {
    int sum[3] = {};
    for (int dy = -1; dy <= 0; ++dy)
      for (int dx = -1; dx <= 0; ++dx) {
        uint8_t rgb[3];
        stage.read(x + dx, y + dy, rgb);
        for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
      }
    EXPECT_NEAR(sum[0] / 4.0, want.r, kTolerance) << "at " << x << "," << y;
    EXPECT_NEAR(sum[1] / 4.0, want.g, kTolerance) << "at " << x << "," << y;
    EXPECT_NEAR(sum[2] / 4.0, want.b, kTolerance) << "at " << x << "," << y;
  }

  // A 2 x 2 image: red, green in the bottom row, blue, white above.
  FileHandleC* four_colours() {
    return files.add(new StageImageC(2, 2, {texel(255, 0, 0), texel(0, 255, 0), texel(0, 0, 255),
                                            texel(255, 255, 255)}));
  }

  // The same four colours in blocks of 2 x 2 texels: linear filtering is
  // flat around each block's centre, where llvmpipe's filter weights,
  // rounded at larger coordinates, would otherwise mix in a neighbour.
  FileHandleC* four_blocks() {
    const uint32_t r = texel(255, 0, 0), g = texel(0, 255, 0), b = texel(0, 0, 255), w = texel(255, 255, 255);
    return files.add(new StageImageC(4, 4, {r, r, g, g, r, r, g, g, b, b, w, w, b, b, w, w}));
  }

  Stage stage;
  FileTable files;  // destroyed before the stage, while its context lives
};

TEST_F(PlasmaDraw, StillImageFillsItsQuadCornerZeroAtTheOrigin) {
  auto effect = still_effect();
  FileHandleC* image = four_colours();
  effect->set_default_file(0, image);
  ASSERT_EQ(effect->render(0, stage.devices(), nullptr), 0);
  // The quad spans (160, 120)-(480, 360); quadrant centres sample texel centres.
  expect_point(240, 180, {255, 0, 0});
  expect_point(400, 180, {0, 255, 0});
  expect_point(240, 300, {0, 0, 255});
  expect_point(400, 300, {255, 255, 255});
  // Nothing outside it.
  expect_pixel(150, 110, {0, 0, 0});
  expect_pixel(490, 370, {0, 0, 0});
  expect_pixel(100, 240, {0, 0, 0});
  auto* importable = static_cast<StageImageC*>(image->get_importable());
  EXPECT_EQ(importable->bound_flags, 0x28u);
  EXPECT_EQ(importable->prepared, 1);
}

TEST_F(PlasmaDraw, TileRepeatsTheImageVertically) {
  auto effect = still_effect();
  effect->set_default_file(0, four_blocks());
  set2(effect->attributes_gizmo()->tile(), 1, 2);
  effect->render(0, stage.devices(), nullptr);
  // Four bands of 60 pixels: bottom row, top row, bottom row, top row.
  const int bands[] = {150, 210, 270, 330};
  const Rgb left[] = {{255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 0, 255}};
  const Rgb right[] = {{0, 255, 0}, {255, 255, 255}, {0, 255, 0}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    expect_pixel(240, bands[i], left[i]);
    expect_pixel(400, bands[i], right[i]);
  }
}

TEST_F(PlasmaDraw, RenderModesBlendOverTheFrame) {
  struct ModeS {
    int mode;
    Rgb want;  // over grey 0.5 with colour (1, 0, 0, 0.5), untextured
  };
  const ModeS modes[] = {
      {RENDER_NORMAL, {191, 64, 64}},
      {RENDER_ADD, {255, 128, 128}},
      {RENDER_MULT, {128, 64, 64}},
  };
  for (const ModeS& m : modes) {
    SCOPED_TRACE(m.mode);
    stage.clear(0.5f, 0.5f, 0.5f);
    auto effect = still_effect();
    ColorC colour(1, 0, 0, 0.5f);
    effect->attributes_gizmo()->color()->set_value(0, &colour);
    int mode = m.mode;
    effect->attributes_gizmo()->render_mode()->set_value(0, &mode);
    effect->render(0, stage.devices(), nullptr);
    expect_pixel(320, 240, m.want);
    expect_pixel(100, 100, {128, 128, 128});
  }
}

TEST_F(PlasmaDraw, LeavesTheStateItFound) {
  // A state unlike the one the plasma sets: later layers must find it again.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDepthMask(GL_TRUE);
  auto effect = still_effect();
  effect->set_default_file(0, four_colours());
  effect->render(0, stage.devices(), nullptr);
  GLint src = 0, dst = 0;
  GLboolean mask = GL_FALSE;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  EXPECT_EQ(mask, GL_TRUE);

  // And the other way round.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  int mode = RENDER_MULT;
  effect->attributes_gizmo()->render_mode()->set_value(0, &mode);
  effect->render(0, stage.devices(), nullptr);
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);
  EXPECT_EQ(mask, GL_FALSE);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlasmaDraw, DistortedGridStaysInsideItsQuad) {
  // Defaults move the texture, never the geometry: the quad's inside is
  // drawn (white, untextured) and its outside left alone, at any time.
  Released<PlasmaEffectC> effect(PlasmaEffectC::make());
  set2(effect->transform_gizmo()->position(), 320, 240);
  for (int t : {0, 500, 77777}) {
    stage.clear(0, 0, 0);
    effect->render(t, stage.devices(), nullptr);
    expect_pixel(170, 130, {255, 255, 255});
    expect_pixel(470, 350, {255, 255, 255});
    expect_pixel(155, 115, {0, 0, 0});
    expect_pixel(485, 365, {0, 0, 0});
  }
}

TEST_F(PlasmaDraw, NothingIsDrawnWithoutDeviceViewportOrArea) {
  auto effect = still_effect();
  DeviceContextC empty;
  effect->render(0, &empty, nullptr);
  effect->render(0, nullptr, nullptr);
  expect_pixel(320, 240, {0, 0, 0});
  // The quad is still placed for hit tests.
  EXPECT_TRUE(effect->hit_test(Vector2C(320, 240)));

  set2(effect->transform_gizmo()->scale(), 0, 0);
  const int before = stage.device()->viewport()->ortho_calls;
  effect->render(0, stage.devices(), nullptr);
  EXPECT_EQ(stage.device()->viewport()->ortho_calls, before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PlasmaDraw, AnImportableWithoutTexturesIsNoImage) {
  // A file index patched in from a composition can name an importable of
  // another family; it must not be called as an image.
  files.add(new TestImportable(ClassIdC(6, 6), "scene.kvo", 100));
  Released<PlasmaEffectC> loaded(PlasmaEffectC::make());
  {
    // The Image parameter's chunks with file index 0, spliced in by hand.
    Bytes with_file = wrapped([&](FileSaverC& saver) {
      saver.begin_chunk(0x6000, 1);
      saver.begin_chunk(0x4000, 1);
      saver.begin_chunk(0x1000, 1);
      Record header;
      header.u32(0x200 | 0x80 | 0x800).i32(60);
      saver.write(header.bytes.data(), uint32_t(header.bytes.size()));
      saver.end_chunk();
      saver.begin_chunk(0x8000, 1);
      Record link;
      link.u32(0).u32(0).u32(0).u32(0);  // index 0, no filters
      saver.write(link.bytes.data(), uint32_t(link.bytes.size()));
      saver.end_chunk();
      saver.end_chunk();
      saver.end_chunk();
    });
    WrappedReader r(with_file);
    ASSERT_EQ(loaded->load(&r.loader), 0);
    files.patch(&r.loader);
  }
  set2(loaded->transform_gizmo()->position(), 320, 240);
  set1(loaded->ripple_gizmo()->amount(), 0);
  set2(loaded->warp_gizmo()->amount(), 0, 0);
  set1(loaded->rotation_gizmo()->amount(), 0);
  ColorC colour(0, 1, 0, 1);
  loaded->attributes_gizmo()->color()->set_value(0, &colour);
  EXPECT_EQ(loaded->render(0, stage.devices(), nullptr), 0);
  // Drawn untextured in its colour.
  expect_pixel(320, 240, {0, 255, 0});
}

TEST_F(PlasmaDraw, ImageIsPreparedAtItsFileTime) {
  auto effect = still_effect();
  FileHandleC* image = four_colours();
  effect->set_default_file(0, image);
  effect->attributes_gizmo()->image()->set_time_offset(0, 100);
  auto* importable = static_cast<StageImageC*>(image->get_importable());
  importable->ortho_counter = &stage.device()->viewport()->ortho_calls;
  effect->render(28, stage.devices(), nullptr);
  EXPECT_EQ(importable->prepared_time, 128);
  // The effect's projection is set first, then the picture is prepared.
  EXPECT_EQ(importable->ortho_calls_at_prepare, 1);
  EXPECT_EQ(stage.device()->viewport()->ortho_calls, 1);
}

}  // namespace
