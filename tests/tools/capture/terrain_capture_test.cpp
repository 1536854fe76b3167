// make_scene's terrain page as the scene player draws it: from its first
// frame, its green fills exactly the square its border projects to, whatever
// level of detail the draw chose; a camera that cannot see it shows the
// layout colour alone; and the demo's terrain row shows the same square,
// shaded, with the lines of its level of detail over it.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>
#include <string>

#include "scenegraph/scene/node.h"
#include "scenegraph/surfaces/terrain_page.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/surfaces_scene.h"
#include "tools/make_scene/terrain_scene.h"

namespace {

using namespace capture_support;

const Rgb kGreen{51, 204, 102};

// The page's border lies at height 0, x0 and y0 its smallest corner relative
// to the surfaces camera straight above (world +x on the screen's left, 60
// degrees across the 800 pixel width). Pixels more than one pixel inside the
// projected square show the page's green, those more than one pixel outside
// the layout colour.
// Pixels inside the projected square as the test asks; outside it the
// layout colour or the backdrop.
using InsideTestT = bool (*)(const PictureS& picture, int x, int y);
bool GreenAt(const PictureS& picture, int x, int y) { return close(picture.at(x, y), kGreen); }

void ExpectSquare(const PictureS& picture, float x0, float y0, InsideTestT shown) {
  const float k = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f) / make_scene::kSurfacesCameraZ;
  const float side = make_scene::kTerrainSide;
  const float left = 400.0f - k * (x0 + side), right = 400.0f - k * x0;
  const float top = 300.0f - k * (y0 + side), bottom = 300.0f - k * y0;
  int inside = 0, outside = 0, wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool in = x >= left + 1 && x + 1 <= right - 1 && y >= top + 1 && y + 1 <= bottom - 1;
      const bool out = x + 1 <= left - 1 || x >= right + 1 || y + 1 <= top - 1 || y >= bottom + 1;
      if (!in && !out) continue;
      const bool seen = in ? shown(picture, x, y) : !capture_support::inside(picture, x, y);
      (in ? inside : outside) += 1;
      if (!seen && ++wrong <= 5)
        ADD_FAILURE() << (in ? "inside" : "outside") << " at " << x << "," << y << ": "
                      << near(picture.at(x, y), in ? kGreen : kLayoutRgb).message();
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inside, int(0.9f * (right - left - 2) * (bottom - top - 2)));
  EXPECT_GT(outside, 50000);
}

void ExpectGreenSquare(const PictureS& picture, float x0, float y0) { ExpectSquare(picture, x0, y0, &GreenAt); }

TEST(TerrainCapture, TheFirstFrameShowsThePageInsideItsProjectedBorder) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("terrain-page", &picture));
  ExpectGreenSquare(picture, make_scene::kSurfacesNodeAt.x + make_scene::kTerrainOrigin.x,
                    make_scene::kSurfacesNodeAt.y + make_scene::kTerrainOrigin.y);
}

TEST(TerrainCapture, ACameraThatDoesNotSeeThePageDrawsNothing) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  CountedRef<Node> root = make_scene::SurfacesAround(make_scene::TerrainRidgePage().Get());
  // Below the page, looking on down: the page is behind it.
  auto* camera = ObjectCast<Spatial>(root->FindByName("Camera"));
  ASSERT_NE(camera, nullptr);
  camera->localTranslate = Vector3f(0, 0, -make_scene::kSurfacesCameraZ);
  ASSERT_TRUE(make_scene::WriteSceneFile(scene.c_str(), {root.Get()}));
  ASSERT_EQ(make_scene::WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600), 0);
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_composition(composition, &picture));
  int drawn = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) drawn += inside(picture, x, y) ? 1 : 0;
  EXPECT_EQ(drawn, 0);
}

TEST(TerrainCapture, TheDemosTerrainRowShowsThePageFromAboveItsEdge) {
  int row = 0;
  while (row < demo_surfaces::kRows && std::strcmp(make_scene::kSurfaceRows[row].camera, "Terrain") != 0) ++row;
  ASSERT_LT(row, demo_surfaces::kRows);
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(
      capture_composition(QB_DEMO, &picture, demo::act(demo::ActE::surfaces).start + row * demo_surfaces::kRowSeconds + 0.5));
  // The camera stands over the page's -x edge.
  const float x0 = make_scene::kSurfacesNodeAt.x + make_scene::kTerrainRowShift + make_scene::kTerrainOrigin.x;
  EXPECT_NEAR(x0, 0.0f, 1e-6f);
  const float y0 = make_scene::kSurfacesNodeAt.y + make_scene::kTerrainOrigin.y;
  ExpectSquare(picture, x0, y0, &capture_support::inside);
  // Shaded: many shades over the page, the ridge down its middle brighter
  // than the valley by its border (the brightest pixel near each, so that
  // the lines drawn over the page do not count).
  const float k = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f) / make_scene::kSurfacesCameraZ;
  const float side = make_scene::kTerrainSide;
  std::set<int> shades;
  for (int y = int(300.0f - k * (y0 + side)) + 2; y < int(300.0f - k * y0) - 2; ++y)
    for (int x = int(400.0f - k * (x0 + side)) + 2; x < int(400.0f - k * x0) - 2; ++x) {
      const Rgb seen = picture.at(x, y);
      shades.insert(seen[1]);
    }
  EXPECT_GE(shades.size(), 8u);
  auto brightest_near = [&picture](int cx, int cy) {
    int best = 0;
    for (int y = cy - 3; y <= cy + 3; ++y)
      for (int x = cx - 3; x <= cx + 3; ++x) best = std::max(best, picture.at(x, y)[1]);
    return best;
  };
  const int middle_y = int(300.0f - k * (y0 + 0.5f * side));
  const int ridge = brightest_near(int(400.0f - k * (x0 + 0.5f * side)), middle_y);
  const int valley = brightest_near(int(400.0f - k * (x0 + 0.06f * side)), middle_y);
  EXPECT_GT(ridge - valley, 30) << ridge << " " << valley;
}

// The lines over the page show its level of detail as the camera flies
// over: at the end of the row's hold, nearer by, the lines cover another
// share of the page than at its start.
TEST(TerrainCapture, TheDemosTerrainLinesShowTheLevelOfDetailChangeAsTheCameraFlies) {
  const double hold = surfaces_row_start("Terrain");
  ASSERT_GE(hold, 0);
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = capture_at(QB_DEMO, {float(hold + 0.1), float(hold + 2.9)}, folder);
  ASSERT_EQ(frames.size(), 2u);
  // Line pixels per drawn pixel of the page.
  auto density = [](const PictureS& picture) {
    const Rgb line = to_rgb(make_scene::kTerrainLineColor);
    int lines = 0, drawn = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        drawn += inside(picture, x, y) ? 1 : 0;
        lines += close(picture.at(x, y), line) ? 1 : 0;
      }
    return drawn > 0 ? double(lines) / drawn : 0.0;
  };
  const double far = density(frames[0]), near = density(frames[1]);
  EXPECT_GT(far, 0.02);
  EXPECT_GT(std::abs(near - far), 0.1 * far) << far << " " << near;
}

}  // namespace
