// Variants of the demo that make_demo writes with one key of the animation
// scene moved (--key): moved to another tick of the quantum, only the
// turning bar draws otherwise; moved off the quantum, make_demo warns once
// and still writes the composition, and the player says so on one line of
// debugger output at the track's first frame, leaves the bar unturned and
// draws everything else as the demo does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_animation.h"
#include "tools/make_scene/animation_scene.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace {

using namespace capture_support;

// The bar's rotation track, and its middle key (a quarter turn at 2 s).
constexpr const char* kTurnTrack = "Turn";
constexpr int kMiddleKey = 1;
const Rgb kBar{int(std::lround(make_scene::kBarColor.r * 255)), int(std::lround(make_scene::kBarColor.g * 255)),
               int(std::lround(make_scene::kBarColor.b * 255))};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool InTimelineRow(double act_seconds) { return act_seconds < demo_animation::kRowSeconds; }

// The square of pixels the bar sweeps as it turns about its centre, in the
// timeline row's view (camera kAnimationCameraZ in front, field of view 60,
// x mirrored as the scene player's view has it).
struct RegionS {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
RegionS BarSweep() {
  const float f = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f), depth = make_scene::kAnimationCameraZ;
  const float reach = make_scene::kBarScale.x * 0.5f + 0.1f;
  const int cx = int(std::lround(400.0f - f * make_scene::kBarAt.x / depth));
  const int cy = int(std::lround(300.0f - f * make_scene::kBarAt.y / depth));
  const int r = int(std::lround(f * reach / depth));
  return {cx - r, cy - r, cx + r, cy + r};
}

// Pixels where the two frames differ; each must lie in the bar's sweep and
// show the bar in one of them.
int DifferingOnlyInTheBar(const PictureS& a, const PictureS& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return -1;
  const RegionS sweep = BarSweep();
  int differing = 0, elsewhere = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (near(a.at(x, y), b.at(x, y))) continue;
      ++differing;
      if ((!sweep.holds(x, y) || (!near(a.at(x, y), kBar) && !near(b.at(x, y), kBar))) && ++elsewhere <= 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << near(a.at(x, y), b.at(x, y)).message();
    }
  EXPECT_EQ(elsewhere, 0);
  return differing;
}

// The bar's pixels within its sweep: how much wider than tall they stand.
double BarAspect(const PictureS& frame) {
  const RegionS sweep = BarSweep();
  int x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
  for (int y = sweep.y0; y <= sweep.y1; ++y)
    for (int x = sweep.x0; x <= sweep.x1; ++x) {
      if (!near(frame.at(x, y), kBar)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  return x1 < x0 ? 0.0 : double(x1 - x0 + 1) / double(y1 - y0 + 1);
}

std::vector<float> ActTimes() {
  std::vector<float> times;
  for (double t : demo_animation::kCaptureTimes) times.push_back(float(demo::act(demo::ActE::animation).start + t));
  return times;
}

class DemoVariant : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new module_fixture::TempFolder;
    demo_ = new std::vector<PictureS>(capture_at(QB_DEMO, ActTimes(), *folder_));
  }
  static void TearDownTestSuite() {
    delete demo_;
    delete folder_;
  }

  // make_demo's variant with the bar's middle key at that time; its exit
  // code, standard error in *err.
  static int MakeVariant(const std::string& path, const char* seconds, std::string* err) {
    const std::string err_file = path + ".err";
    const int code = run(std::string("'") + QB_MAKE_DEMO + "' --key " + kTurnTrack + " " +
                         std::to_string(kMiddleKey) + " " + seconds + " '" + path + "' 2>'" + err_file + "'");
    *err = ReadFile(err_file);
    return code;
  }

  static module_fixture::TempFolder* folder_;
  static std::vector<PictureS>* demo_;
};
module_fixture::TempFolder* DemoVariant::folder_ = nullptr;
std::vector<PictureS>* DemoVariant::demo_ = nullptr;

TEST_F(DemoVariant, AKeyMovedOnTheQuantumChangesOnlyTheBarsPixels) {
  module_fixture::TempFolder folder;
  const std::string variant = folder.file("variant.dmo");
  std::string err;
  // A second in: tick 2048, on the quantum.
  ASSERT_EQ(MakeVariant(variant, "1.0", &err), 0) << err;
  EXPECT_EQ(err.find("timing"), std::string::npos) << err;
  // The files differ in the one key's time alone.
  const std::string demo = ReadFile(QB_DEMO), moved = ReadFile(variant);
  ASSERT_EQ(moved.size(), demo.size());
  size_t first = std::string::npos, last = 0;
  for (size_t i = 0; i < demo.size(); ++i)
    if (demo[i] != moved[i]) first = std::min(first, i), last = i;
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(last - first, 4u);

  const std::vector<PictureS> frames = capture_at(variant, ActTimes(), folder);
  ASSERT_EQ(frames.size(), demo_->size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const double t = demo_animation::kCaptureTimes[i];
    SCOPED_TRACE(t);
    const int differing = DifferingOnlyInTheBar(frames[i], (*demo_)[i]);
    // The bar turns at another pace all through the timeline row.
    if (InTimelineRow(t))
      EXPECT_GT(differing, 200);
    else
      EXPECT_EQ(differing, 0);
  }
}

TEST_F(DemoVariant, AKeyOffTheQuantumWarnsOnceAndTheDemoPlaysOnWithTheBarUnturned) {
  module_fixture::TempFolder folder;
  const std::string variant = folder.file("off.dmo");
  std::string err;
  // 2.01 s is tick 4116, no multiple of 64: make_demo's import warns in a
  // box (on standard error) and writes the composition all the same.
  ASSERT_EQ(MakeVariant(variant, "2.01", &err), 0) << err;
  EXPECT_EQ(Occurrences(err, "invalid vindrake timing synchronization"), 1) << err;
  EXPECT_EQ(err.rfind("Error: Animation track: Bar: Turn has invalid vindrake timing synchronization.", 0), 0u) << err;
  ASSERT_TRUE(std::ifstream(variant).good());

  // The player builds the track at its first frame, says so on one line of
  // debugger output, and draws every frame.
  const std::string debug = folder.file("debug.txt");
  std::string command = std::string("QUENBRATH_DEBUG=1 '") + QB_CAPTURE + "' '" + variant + "'";
  const std::vector<float> times = ActTimes();
  for (size_t i = 0; i < times.size(); ++i)
    command += " " + std::to_string(times[i]) + " '" + folder.file("off" + std::to_string(i) + ".png") + "'";
  ASSERT_EQ(run(command + " 2>'" + debug + "'"), 0) << ReadFile(debug);
  const std::string lines = ReadFile(debug);
  EXPECT_EQ(Occurrences(lines, "invalid vindrake timing synchronization"), 1) << lines;
  EXPECT_EQ(Occurrences(lines,
                        "Error: Animation track: Bar: Turn has invalid vindrake timing synchronization. You must "
                        "export the scene from MAX with the same settings as you have in demo properties in "
                        "vindrake.\n"),
            1)
      << lines;

  for (size_t i = 0; i < times.size(); ++i) {
    const double t = demo_animation::kCaptureTimes[i];
    SCOPED_TRACE(t);
    const PictureS frame = read_png(folder.file("off" + std::to_string(i) + ".png"));
    const int differing = DifferingOnlyInTheBar(frame, (*demo_)[i]);
    if (!InTimelineRow(t)) {
      EXPECT_EQ(differing, 0);
      continue;
    }
    // The empty track leaves the bar lying along x, five times as long as
    // it is wide; the demo's bar stands turned a quarter by 2 s.
    EXPECT_GT(BarAspect(frame), 4.0);
  }
  EXPECT_LT(BarAspect((*demo_)[1]), 0.25);
}

}  // namespace
