// The stream and curve effects on a real context: where the flares land on
// screen, how a strip fades, and their rows of the chain check.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "platform/random.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "tests/scenegraph/effects/chain_harness.h"
#include "tests/scenegraph/effects/effect_test_support.h"
#include "tests/scenegraph/render/gl_read_back.h"

namespace {

class StreamCurvesDrawTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    glDisable(GL_BLEND);
    RendererWindowTest::TearDown();
  }

  // Model space x from left to left + 16 and y from bottom to bottom + 16
  // across the window, 4 pixels a unit, seen along -z.
  static void UseView(float left, float bottom) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, left + 16.0, bottom, bottom + 16.0, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // On a mesh with corners (-6, 0) and (6, 0) and a box of no size: one curve
  // of ten samples running straight along x between them, seen from the view
  // both strip tests use. Null when the mesh takes no effect.
  static CountedRef<EffectTCBCurveField> StraightField(TriMesh* mesh) {
    CountedRef<EffectTCBCurveField> field(new EffectTCBCurveField);
    if (!mesh->AddEffect(field.Get())) return nullptr;
    field->layout = TCBCurveEffect::VERTEX_CHAIN;
    field->curveCount = 1;
    field->boxSizeX = field->boxSizeY = field->boxSizeZ = 0.0f;
    field->samples = 10;
    UseView(-8.0f, -8.0f);
    return field;
  }

  DrawingSeamScope scope{&GLDrawingSeam::Shared()};
};

TEST_F(StreamCurvesDrawTest, OneFlareIsAQuadCentredWhereTheLayoutPutsIt) {
  CountedRef<TriMesh> mesh = MeshWithCorners({{0, 0, 0}});
  platform::seed(1);
  CountedRef<EffectStream> stream(new EffectStream);
  ASSERT_TRUE(mesh->AddEffect(stream.Get()));
  stream->threads = 1;
  stream->flares = 1;
  stream->color = ColorRGB(1, 0, 0);
  // The window's centre on the flare's centre.
  UseView(-10.27976f - 8.0f, 4.68450f - 8.0f);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_TRUE(stream->Draw());
  int lit = 0, min_x = kSize, max_x = -1, min_y = kSize, max_y = -1;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::array<uint8_t, 3> rgb = PixelAt(x, y);
      EXPECT_LE(rgb[1], 2);
      if (rgb[0] < 128) continue;
      EXPECT_GE(rgb[0], 253) << x << ", " << y;
      ++lit;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  // 5 by 5 units: 20 by 20 pixels around the window's centre.
  EXPECT_EQ(lit, 400);
  EXPECT_EQ((std::array<int, 4>{min_x, max_x, min_y, max_y}), (std::array<int, 4>{22, 41, 22, 41}));
  // The flare's colour does not stay current after the draw.
  std::array<float, 4> current{};
  glGetFloatv(GL_CURRENT_COLOR, current.data());
  EXPECT_EQ(current, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(StreamCurvesDrawTest, AFieldStripIsOpaqueAtItsStartAndFadesToItsEnd) {
  CountedRef<TriMesh> mesh = MeshWithCorners({{-6, 0, 0}, {6, 0, 0}});
  CountedRef<EffectTCBCurveField> field = StraightField(mesh.Get());
  ASSERT_TRUE(field);
  field->lineWidth = 3.0f;
  EXPECT_TRUE(field->Draw());
  // Brightest of the rows the 3-pixel line covers, at a column.
  const auto brightness = [](int x) {
    int best = 0;
    for (int y = 30; y <= 34; ++y) best = std::max(best, int(PixelAt(x, y)[0]));
    return best;
  };
  // x = -6 is column 8, x = 6 column 56.
  EXPECT_GE(brightness(9), 235);
  EXPECT_LE(brightness(55), 60);
  EXPECT_GT(brightness(55), 10);
  int previous = 256;
  for (int x = 9; x <= 55; x += 6) {
    const int now = brightness(x);
    EXPECT_LT(now, previous + 3) << x;
    previous = now;
  }
  EXPECT_EQ(Float(GL_LINE_WIDTH), 1.0f);
}

// A width the library would refuse draws the line one pixel wide, a huge
// one at the library's largest; no error is left behind either way.
TEST_F(StreamCurvesDrawTest, StoredLineWidthsTheLibraryRefusesDrawAndLeaveNoError) {
  CountedRef<TriMesh> mesh = MeshWithCorners({{-6, 0, 0}, {6, 0, 0}});
  CountedRef<EffectTCBCurveField> field = StraightField(mesh.Get());
  ASSERT_TRUE(field);
  // Lit rows at column 9 (x = -6 + 1/4): the line runs along y = 0, row 32.
  const auto lit_rows = [] {
    int rows = 0;
    for (int y = 16; y <= 48; ++y) rows += PixelAt(9, y)[0] > 100 ? 1 : 0;
    return rows;
  };
  while (glGetError() != GL_NO_ERROR) {
  }
  for (float width : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(width);
    glClear(GL_COLOR_BUFFER_BIT);
    field->lineWidth = width;
    EXPECT_TRUE(field->Draw());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(lit_rows(), 1);
  }
  GLfloat range[2] = {0, 0};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  glClear(GL_COLOR_BUFFER_BIT);
  field->lineWidth = 1e30f;
  EXPECT_TRUE(field->Draw());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // As wide as the largest the library draws, cut by the window's 64 rows.
  EXPECT_GE(lit_rows(), std::min(33, static_cast<int>(range[1]) - 2));
}

// Small settings, so that every effect leaves some of the mesh in view.
// Each stream takes its layout from the generator as it is built: every one
// the row makes starts from the same state.
QB_CHAIN_ROW(Stream, [] {
  platform::seed(1);
  auto* stream = new EffectStream;
  stream->flares = 12;
  stream->threads = 4;
  stream->radius = 1.0f;
  stream->length = 1.5f;
  stream->speed = 1.0f;
  stream->sizeX = stream->sizeY = 0.2f;
  stream->color = ColorRGB(1.0f, 0.5f, 0.0f);
  return static_cast<EffectState*>(stream);
});

// Four curves in a box that keeps them inside the window.
template <class T>
T* SmallCurves() {
  auto* curves = new T;
  curves->curveCount = 4;
  curves->boxSizeX = curves->boxSizeY = 3.0f;
  curves->boxSizeZ = 1.0f;
  curves->samples = 24;
  curves->lineWidth = 2.0f;
  return curves;
}

QB_CHAIN_ROW(CurveField, [] { return static_cast<EffectState*>(SmallCurves<EffectTCBCurveField>()); });

QB_CHAIN_ROW(CurveMorph, [] {
  auto* morph = SmallCurves<EffectTCBCurveMorph>();
  morph->morph = 1.5f;
  return static_cast<EffectState*>(morph);
});

}  // namespace
