// The demo in motion: in every act, inside every camera hold, two frames
// half a second apart differ in at least a tenth of their pixels, near the
// hold's start and near its end, as the cameras move on the scenes' key
// tracks and the items turn and slide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/quaternion.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_animation.h"
#include "tools/make_demo/demo_showcase.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/showcase_scene.h"

namespace {

using namespace capture_support;

constexpr double kApart = 0.5;
constexpr double kLeastShare = 0.10;

struct HoldS {
  const char* act;
  double start;
};

std::vector<HoldS> Holds() {
  std::vector<HoldS> holds;
  // The first act's 3D scene holds its front camera, then cuts to the side.
  const double first = demo::act(demo::ActE::first).start;
  holds.push_back({"first", first});
  holds.push_back({"first", first + demo_sceneplayer::kCutSeconds});
  const double showcase = demo::act(demo::ActE::showcase).start;
  for (const demo_showcase::CutS& cut : demo_showcase::kCuts) holds.push_back({"showcase", showcase + cut.seconds});
  const double surfaces = demo::act(demo::ActE::surfaces).start;
  for (int hold = 0; hold < make_scene::kSurfacesHolds; ++hold)
    holds.push_back({"surfaces", surfaces + hold * demo_surfaces::kRowSeconds});
  const double animation = demo::act(demo::ActE::animation).start;
  for (int row = 0; row < demo_animation::kRows; ++row)
    holds.push_back({"animation", animation + row * demo_animation::kRowSeconds});
  return holds;
}

TEST(DemoMotion, EveryCameraHoldOfEveryActMoves) {
  const std::vector<HoldS> holds = Holds();
  // Per hold, a pair early in it and a pair late in it.
  const double pair_starts[] = {0.25, 2.25};
  std::vector<float> times;
  for (const HoldS& hold : holds)
    for (double at : pair_starts) {
      times.push_back(float(hold.start + at));
      times.push_back(float(hold.start + at + kApart));
    }
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = capture_at(QB_DEMO, times, folder);
  ASSERT_EQ(frames.size(), times.size());
  for (size_t i = 0; i + 1 < frames.size(); i += 2) {
    SCOPED_TRACE(std::string(holds[i / 4].act) + " at " + std::to_string(times[i]) + " s");
    ASSERT_EQ(frames[i].width, 800);
    ASSERT_EQ(frames[i + 1].width, 800);
    const double share = share_differing(frames[i], frames[i + 1]);
    EXPECT_GE(share, kLeastShare);
    std::printf("%s at %.2f s: %.0f %% of the pixels differ\n", holds[i / 4].act, times[i], share * 100);
  }
}

}  // namespace

namespace {

// The far camera dollies out through the level of detail's distance: at
// the start of its hold it stands nearer and the square shows, by its rest
// the diamond, with no cut between.
TEST(DemoMotion, TheLevelOfDetailChangesModelAsTheFarCameraDolliesOut) {
  using namespace make_scene;
  static_assert(kShowcaseFarFromZ < kShowcaseLevelDistance && kShowcaseLevelDistance < kShowcaseFarZ);
  const double hold = demo::act(demo::ActE::showcase).start + demo_showcase::kCuts[1].seconds;
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames =
      capture_at(QB_DEMO, {float(hold + 0.2), float(hold + kShowcaseRestSeconds)}, folder);
  ASSERT_EQ(frames.size(), 2u);
  const Rgb square = to_rgb(kShowcaseLevelColors[0]), diamond = to_rgb(kShowcaseLevelColors[1]);
  EXPECT_GT(count_close(frames[0], square), 2000);
  EXPECT_EQ(count_close(frames[0], diamond), 0);
  EXPECT_GT(count_close(frames[1], diamond), 2000);
  EXPECT_EQ(count_close(frames[1], square), 0);
}

}  // namespace

namespace {

// The side camera circles the billboard: half way to its rest and half way
// on from it, the billboard's quad faces the camera, a full square, its
// colour inside every corner and along every side, none outside.
TEST(DemoMotion, TheBillboardFacesTheCameraCirclingIt) {
  using namespace make_scene;
  const double hold = demo::act(demo::ActE::showcase).start + demo_showcase::kCuts[3].seconds;
  const float half = 0.5f * kShowcaseRestSeconds, later = 0.5f * (kShowcaseRestSeconds + kShowcaseHoldSeconds);
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = capture_at(QB_DEMO, {float(hold + half), float(hold + later)}, folder);
  ASSERT_EQ(frames.size(), 2u);
  // Where the orbit's linear track stands then: half way between its keys.
  const Vector3f rest = ShowcaseOrbitedSide(0).location;
  const Vector3f places[2] = {(ShowcaseOrbitedSide(-kShowcaseOrbitDegrees).location + rest) * 0.5f,
                              (ShowcaseOrbitedSide(kShowcaseOrbitDegrees).location + rest) * 0.5f};
  const demo_sceneplayer::LayerKeyS whole{0, 400, 300, 1};
  const Rgb billboard = to_rgb(kShowcaseBillboardColor);
  const float in = 0.45f * kShowcaseItemSize, out = 0.6f * kShowcaseItemSize;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DemoViewS view({places[i], kShowcaseBillboardAt}, whole);
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        EXPECT_TRUE(close(view.seen(frames[size_t(i)], kShowcaseBillboardAt + view.right * (sx * in) + view.up * (sy * in)),
                          billboard));
        EXPECT_FALSE(close(view.seen(frames[size_t(i)], kShowcaseBillboardAt + view.right * (sx * out) + view.up * (sy * out)),
                           billboard));
      }
  }
}

}  // namespace


namespace {

using namespace make_scene;

// The near and the far camera at their rests frame the first row alike:
// one view finds its points in both.
const demo_sceneplayer::LayerKeyS kWhole{0, 400, 300, 1};
const DemoViewS& FirstRowView() {
  static const DemoViewS view({{0, 0, kShowcaseNearZ}, {0, 0, 0}}, kWhole);
  return view;
}
int Brightness(const Rgb& c) { return c[0] + c[1] + c[2]; }

// The first row at the near and the far camera's rests.
std::vector<PictureS> FirstRowRests(module_fixture::TempFolder& folder) {
  const double start = demo::act(demo::ActE::showcase).start;
  return capture_at(QB_DEMO,
                    {float(start + demo_showcase::kCuts[0].seconds + kShowcaseRestSeconds),
                     float(start + demo_showcase::kCuts[1].seconds + kShowcaseRestSeconds)},
                    folder);
}

// The gloss light circles in front of the glossy grid: at the near camera's
// rest the highlight stands where the light's reflection meets that camera,
// at the far one's on the other side of the grid, and each time it shows on
// the glossy squares of the pattern alone, the matte ones far darker.
TEST(DemoMotion, TheGlossHighlightTravelsAcrossTheGlossPattern) {
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = FirstRowRests(folder);
  ASSERT_EQ(frames.size(), 2u);
  const float eye_z[2] = {kShowcaseNearZ, kShowcaseFarZ};
  const float hold_start[2] = {float(demo_showcase::kCuts[0].seconds), float(demo_showcase::kCuts[1].seconds)};
  Vector3f brightest[2];
  const int steps = 64;
  const float half = 0.48f * kShowcaseItemSize;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(frames[size_t(i)].width, 800);
    int glossy_most = -1, matte_most = -1;
    for (int a = 0; a <= steps; ++a)
      for (int b = 0; b <= steps; ++b) {
        const Vector3f on(-half + 2 * half * float(a) / steps, -half + 2 * half * float(b) / steps, 0);
        // The texel there: u along +x, v along +y, rows from the bottom;
        // points near a texel's edge left out.
        const float u = (on.x / kShowcaseItemSize + 0.5f) * kShowcaseGlossSide,
                    v = (on.y / kShowcaseItemSize + 0.5f) * kShowcaseGlossSide;
        const float into_u = u - std::floor(u), into_v = v - std::floor(v);
        if (into_u < 0.15f || into_u > 0.85f || into_v < 0.15f || into_v > 0.85f) continue;
        const auto column = int32_t(u), row = int32_t(v);
        const int seen = Brightness(FirstRowView().seen(frames[size_t(i)], kShowcaseGlossAt + on));
        int& most = ShowcaseGlossy(row, column) ? glossy_most : matte_most;
        if (seen > most) {
          most = seen;
          if (ShowcaseGlossy(row, column)) brightest[i] = on;
        }
      }
    EXPECT_GT(glossy_most - matte_most, 150) << glossy_most << " " << matte_most;
    // Where the light's reflection in the grid's plane meets the camera.
    const Vector3f light = ShowcaseGlossLightAt(hold_start[i] + kShowcaseRestSeconds);
    const Vector3f eye = Vector3f(0, 0, eye_z[i]) - kShowcaseGlossAt;
    const Vector3f mirror = (light * eye.z + eye * light.z) * (1.0f / (eye.z + light.z));
    EXPECT_LT(std::hypot(brightest[i].x - mirror.x, brightest[i].y - mirror.y), 0.3f)
        << brightest[i].x << "," << brightest[i].y << " against " << mirror.x << "," << mirror.y;
  }
  EXPECT_GT((brightest[1] - brightest[0]).Length(), 0.5f * kShowcaseItemSize);
  // On the screen, as the README says: at the pattern's top, then at its bottom.
  const int middle_y = FirstRowView().pixel(kShowcaseGlossAt).second;
  EXPECT_LT(FirstRowView().pixel(kShowcaseGlossAt + brightest[0]).second, middle_y - 20);
  EXPECT_GT(FirstRowView().pixel(kShowcaseGlossAt + brightest[1]).second, middle_y + 20);
}

// The bump-mapped quad holds still while its light circles: at both rests
// its outline stands where it stood, and every tile's rim facing +x (on the
// screen's left) is the lit one under the near camera and the shaded one
// under the far one.
TEST(DemoMotion, TheBumpTilesLitRimsSwapAsTheirLightCircles) {
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = FirstRowRests(folder);
  ASSERT_EQ(frames.size(), 2u);
  const float texel = kShowcaseItemSize / float(kShowcaseBumpTexels);
  auto at = [texel](int32_t row, int32_t column) {
    return kShowcaseBumpAt + Vector3f(-0.5f * kShowcaseItemSize + (float(column) + 0.5f) * texel,
                                      -0.5f * kShowcaseItemSize + (float(row) + 0.5f) * texel, 0);
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const PictureS& frame = frames[size_t(i)];
    ASSERT_EQ(frame.width, 800);
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vector3f corner(sx * kShowcaseItemSize, sy * kShowcaseItemSize, 0);
        const auto [in_x, in_y] = FirstRowView().pixel(kShowcaseBumpAt + corner * 0.47f);
        const auto [out_x, out_y] = FirstRowView().pixel(kShowcaseBumpAt + corner * 0.56f);
        EXPECT_TRUE(inside(frame, in_x, in_y)) << sx << "," << sy;
        EXPECT_FALSE(inside(frame, out_x, out_y)) << sx << "," << sy;
      }
    for (int32_t tile_row = 0; tile_row < kShowcaseBumpTexels / kShowcaseBumpTile; ++tile_row)
      for (int32_t tile = 0; tile < kShowcaseBumpTexels / kShowcaseBumpTile; ++tile) {
        const int32_t row = tile_row * kShowcaseBumpTile + 1, left = tile * kShowcaseBumpTile,
                      right = left + kShowcaseBumpTile - 1;
        static_assert(ShowcaseRimTilt(kShowcaseBumpTile - 1) == 1 && ShowcaseRimTilt(0) == -1);
        // The view mirrors x: the rim facing +x stands on the tile's
        // screen-left side, lit first, as the README says.
        EXPECT_LT(FirstRowView().pixel(at(row, right)).first, FirstRowView().pixel(at(row, left)).first);
        const int towards_x = Brightness(FirstRowView().seen(frame, at(row, right)));
        const int away = Brightness(FirstRowView().seen(frame, at(row, left)));
        if (i == 0) {
          EXPECT_GT(towards_x - away, 100) << tile_row << "," << tile;
        } else {
          EXPECT_GT(away - towards_x, 100) << tile_row << "," << tile;
        }
      }
  }
}

// The caster slides across the plane and its print goes with it: half way
// to the near camera's rest and half way on from it (the camera on its way
// too), the print stands as far from the caster as ever, and moved across
// the plane by the caster's slide.
TEST(DemoMotion, TheShadowPrintMovesWithItsCaster) {
  const double start = demo::act(demo::ActE::showcase).start + demo_showcase::kCuts[0].seconds;
  const float half = 0.5f * kShowcaseRestSeconds;
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames =
      capture_at(QB_DEMO, {float(start + half), float(start + kShowcaseRestSeconds + half)}, folder);
  ASSERT_EQ(frames.size(), 2u);
  // The middle of a colour's pixels near the shadow's slot, as seen from the rest.
  const auto [sx, sy] = FirstRowView().pixel(kShowcaseShadowAt + Vector3f(0, 0.4f, 0));
  auto middle = [sx = sx, sy = sy](const PictureS& frame, const Rgb& colour) {
    double x = 0;
    int count = 0;
    for (int y = std::max(0, sy - 130); y < std::min(600, sy + 130); ++y)
      for (int px = std::max(0, sx - 130); px < std::min(800, sx + 130); ++px)
        if (close(frame.at(px, y), colour)) x += px, ++count;
    return count > 100 ? x / count : -1000.0;
  };
  const Rgb caster = to_rgb(kShowcaseCasterColor), print = to_rgb(kShowcaseShadowColor),
            plane = to_rgb(kShowcasePlaneColor);
  double caster_to_print[2], print_on_plane[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(frames[size_t(i)].width, 800);
    const double c = middle(frames[size_t(i)], caster), p = middle(frames[size_t(i)], print),
                 q = middle(frames[size_t(i)], plane);
    ASSERT_GT(c, 0);
    ASSERT_GT(p, 0);
    ASSERT_GT(q, 0);
    caster_to_print[i] = p - c;
    print_on_plane[i] = p - q;
  }
  EXPECT_NEAR(caster_to_print[0], caster_to_print[1], 3.0);
  // The slide between the two: kShowcaseSlide, some 24 pixels at the row.
  const double slide = kShowcaseSlide * FirstRowView().pixels_at_1 / kShowcaseNearZ;
  EXPECT_GT(std::abs(print_on_plane[1] - print_on_plane[0]), 0.6 * slide)
      << print_on_plane[0] << " " << print_on_plane[1];
}

}  // namespace

namespace {

using namespace make_scene;

// The lights' falloff reads while the lit grids turn and the camera drifts:
// a second before the lit camera's rest and a second after it, the
// directional grid is brightest in its middle and falls off towards both
// sides, and the spot's middle is far brighter than its corners outside the
// cone.
TEST(DemoMotion, TheLightsFalloffReadsOnTheTurnedGrids) {
  const double hold = demo::act(demo::ActE::showcase).start + demo_showcase::kCuts[2].seconds;
  const float offsets[2] = {-1.0f, 1.0f};
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = capture_at(
      QB_DEMO, {float(hold + kShowcaseRestSeconds + offsets[0]), float(hold + kShowcaseRestSeconds + offsets[1])},
      folder);
  ASSERT_EQ(frames.size(), 2u);
  const demo_sceneplayer::LayerKeyS whole{0, 400, 300, 1};
  const int middle = kShowcaseGridCells / 2, last = kShowcaseGridCells;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(offsets[i]);
    const PictureS& frame = frames[size_t(i)];
    ASSERT_EQ(frame.width, 800);
    // Where the linear tracks stand then: the camera, looking along -z, and
    // the grids' turn about their vertical.
    const float along = offsets[i] / kShowcaseRestSeconds;
    const Vector3f camera = Vector3f(0, kShowcaseLitY, kShowcaseNearZ) + kShowcaseLitSwing * along;
    const DemoViewS view({camera, camera - Vector3f(0, 0, 1)}, whole);
    const Matrix3f turn =
        Quaternion::FromAxisAngle(kShowcaseItemTurnDegrees * along * DEG_TO_RAD, Vector3f(0, 1, 0)).ToMatrix3();
    auto seen = [&](const Vector3f& grid, int column, int row) {
      return view.seen(frame, grid + turn * GridVertex(kShowcaseGridSize, kShowcaseGridCells, column, row));
    };
    const int fan_middle = seen(kShowcaseDirectionalAt, middle, middle)[0];
    const int fan_left = seen(kShowcaseDirectionalAt, 1, middle)[0],
              fan_right = seen(kShowcaseDirectionalAt, last - 1, middle)[0];
    SCOPED_TRACE(std::to_string(fan_middle) + " between " + std::to_string(fan_left) + " and " +
                 std::to_string(fan_right));
    EXPECT_GT(fan_middle - std::max(fan_left, fan_right), 15);
    EXPECT_GT(fan_middle - std::min(fan_left, fan_right), 40);
    const int spot_middle = seen(kShowcaseSpotAt, middle, middle)[1];
    for (auto [column, row] : {std::pair{0, 0}, {0, last}, {last, 0}, {last, last}})
      EXPECT_GT(spot_middle - seen(kShowcaseSpotAt, column, row)[1], 80) << column << "," << row;
  }
}

}  // namespace
