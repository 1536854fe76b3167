// The showcase and surfaces acts in motion: inside every camera hold, two
// frames half a second apart differ in at least a tenth of their pixels, near
// the hold's start and near its end, as the cameras move on the scenes' key
// tracks and the items turn and slide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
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
  const double showcase = demo::act(demo::ActE::showcase).start;
  for (const demo_showcase::CutS& cut : demo_showcase::kCuts) holds.push_back({"showcase", showcase + cut.seconds});
  const double surfaces = demo::act(demo::ActE::surfaces).start;
  for (int hold = 0; hold < make_scene::kSurfacesHolds; ++hold)
    holds.push_back({"surfaces", surfaces + hold * demo_surfaces::kRowSeconds});
  return holds;
}

TEST(DemoMotion, EveryCameraHoldOfTheShowcaseAndSurfacesActsMoves) {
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
    EXPECT_GE(share_differing(frames[i], frames[i + 1]), kLeastShare);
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
