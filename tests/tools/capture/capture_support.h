// What the capture tests share: pictures read back from the tool's PNG
// files, colours compared within 2/255, the tools run as processes, and
// make_scene's named scenes (or any composition) captured one second in.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/time_context.h"
#include "engine/player/player.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/player_context.h"
#include "tests/engine/document_support.h"
#include "tests/engine/module_fixture.h"
#include "scenegraph/scene/node.h"
#include "tools/capture/capture.h"
#include "tools/common/shell_classes.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_sceneplayer.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/stage.h"
#include "tools/make_scene/surfaces_scene.h"

namespace capture_support {

using Rgb = std::array<int, 3>;
inline constexpr Rgb kLayoutRgb{51, 102, 153};

struct PictureS {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline PictureS read_png(const std::string& path) {
  PictureS picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return PictureS{};
  picture.width = int(image.width);
  picture.height = int(image.height);
  return picture;
}

// Within 2/255 on every channel. The plain answer, for loops over whole
// pictures: near's message costs a string stream each time it fails.
inline bool close(const Rgb& seen, const Rgb& expected) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(seen[i] - expected[i]) > 2) return false;
  return true;
}

inline ::testing::AssertionResult near(const Rgb& seen, const Rgb& expected) {
  if (close(seen, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "seen (" << seen[0] << ", " << seen[1] << ", " << seen[2] << "), expected ("
                                       << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
}

// The tool runs as its own process. In the sanitizer build its exit-time leak
// check stops the world while the software renderer's threads wind down, and
// under a loaded parallel run that now and then ends in LeakSanitizer's own
// fatal error (exit 1) rather than a report; the in-process capture test
// keeps the leak check for the same drawing code.
inline int run(const std::string& command) {
  int status = std::system(("ASAN_OPTIONS=detect_leaks=0 " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The composition captured by the tool at that time (one second in unless
// given), over the 800 x 600 layout that make_scene's compositions and the
// demo have.
inline void capture_composition(const std::string& composition, PictureS* picture, double seconds = 1) {
  module_fixture::TempFolder folder;
  const std::string out = folder.file("scene.png");
  ASSERT_EQ(run(std::string("'") + QB_CAPTURE + "' '" + composition + "' " + std::to_string(seconds) + " '" + out +
                "' 2>/dev/null"),
            0);
  *picture = read_png(out);
  ASSERT_EQ(picture->width, 800);
  ASSERT_EQ(picture->height, 600);
}

// Frames of a composition at the times, in that order, through one run of
// the capture tool; the frames are written into the folder.
inline std::vector<PictureS> capture_at(const std::string& composition, const std::vector<float>& times,
                                        module_fixture::TempFolder& folder) {
  std::string command = std::string("'") + QB_CAPTURE + "' '" + composition + "'";
  for (size_t i = 0; i < times.size(); ++i) {
    command += " " + std::to_string(times[i]) + " '" + folder.file("frame" + std::to_string(i) + ".png") + "'";
  }
  EXPECT_EQ(run(command + " 2>/dev/null"), 0);
  std::vector<PictureS> pictures;
  for (size_t i = 0; i < times.size(); ++i) pictures.push_back(read_png(folder.file("frame" + std::to_string(i) + ".png")));
  return pictures;
}

// make_scene's named scene and its composition, captured.
inline void capture_scene(const char* name, PictureS* picture) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  ASSERT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' " + name + " '" + scene + "' '" + composition + "'"), 0);
  // Whatever picture make_scene wrote beside it goes: only the composition's
  // own copy may show.
  if (const make_scene::NamedSceneS* named = make_scene::FindScene(name); named && named->picture) {
    std::remove(folder.file(named->picture).c_str());
  }
  capture_composition(composition, picture);
}

// The surfaces' frame around the leaf (make_scene::SurfacesAround), written
// with a composition showing it and captured.
inline void capture_around(Spatial* leaf, PictureS* picture) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  CountedRef<Node> root = make_scene::SurfacesAround(leaf);
  ASSERT_TRUE(make_scene::WriteSceneFile(scene.c_str(), {root.Get()}));
  ASSERT_EQ(make_scene::WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600), 0);
  capture_composition(composition, picture);
}

// The leaf standing as its first track puts it at the time: the track bound
// as an import binds it (which builds its player-side keys), run at the time
// on the demo's tempo, then taken off. False without a track or when the
// bind fails.
inline bool StandAt(Spatial* leaf, float seconds) {
  CountedRef<Controller> track(leaf ? leaf->FirstController() : nullptr);
  if (!track) return false;
  TimeContextC time(120, 4, 2);
  PlayerContext bind, context;
  bind.InitForExport(nullptr, &time);
  context.InitForRender(nullptr, &time, nullptr);
  {
    PlayerContextScope published(&bind);
    if (track->BindPlayerResources(&bind) != 0) return false;
  }
  PlayerContextScope published(&context);
  track->Update(seconds);
  return leaf->DetachController(track.Get());
}

// A damaged copy of a composition, written to the path and loaded in-process
// with the shell's classes: either the load ends in a "Load Error" box or
// the copy draws a frame at the time. Counts which.
inline void ExpectLoadErrorOrFrame(const std::string& bytes, const std::string& path, double seconds, int& loaded,
                                   int& refused) {
  { std::ofstream(path, std::ios::binary) << bytes; }
  document_support::BoxRecorder boxes;
  PlayerC player;
  ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE));
  if (player.load_from_file(path.c_str()) != 0) {
    ++refused;
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.front().caption, "Load Error");
    return;
  }
  ++loaded;
  std::string error;
  EXPECT_EQ(capture_frames(player, {{player.ticks_at(1000.0 * seconds), path + ".png"}}, &error), 0) << error;
}

// How many pixels lie within 2/255 of the colour.
inline int count_close(const PictureS& picture, const Rgb& color) {
  int count = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) count += close(picture.at(x, y), color) ? 1 : 0;
  return count;
}

// The share of pixels (0 to 1) that differ by more than 2/255 between two
// pictures of one size; 0 for pictures of different sizes.
inline double share_differing(const PictureS& a, const PictureS& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) differing += close(a.at(x, y), b.at(x, y)) ? 0 : 1;
  return double(differing) / (double(a.width) * double(a.height));
}

// The colour as whole steps of 1/255.
inline Rgb to_rgb(const ColorRGB& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// When the demo's surfaces act first cuts to the row of that camera
// (seconds of the composition), or -1 for no such row.
inline double surfaces_row_start(const char* camera) {
  for (int row = 0; row < demo_surfaces::kRows; ++row)
    if (std::string(make_scene::kSurfaceRows[row].camera) == camera)
      return demo::act(demo::ActE::surfaces).start + row * demo_surfaces::kRowSeconds;
  return -1;
}

// Where a world point of the demo's scene shows in the captured window: the
// camera's view as the scene player builds it (back = -direction, right =
// back x up, so world +x of a front view lies on the screen's left), a
// field of view of 60 degrees across the layer's width of 800 x scale,
// centred on the layer's position (layout units, y up).
struct DemoViewS {
  Vector3f location, right, up, back;
  float x, y, pixels_at_1;
  DemoViewS(const make_scene::DemoCameraS& camera, const demo_sceneplayer::LayerKeyS& key)
      : location(camera.location),
        x(key.x),
        y(key.y),
        pixels_at_1(400.0f * key.scale / std::tan(30.0f * 3.14159265f / 180.0f)) {
    back = camera.location - camera.target;
    back.Normalize();
    right = Vector3f::NormalizedCross(back, Vector3f(0, 1, 0));
    up = Vector3f::NormalizedCross(right, back);
  }
  // The colour there, or (-1, -1, -1) outside the window.
  Rgb seen(const PictureS& picture, const Vector3f& point) const {
    const auto [px, py] = pixel(point);
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return Rgb{-1, -1, -1};
    return picture.at(px, py);
  }
  std::pair<int, int> pixel(const Vector3f& point) const {
    const Vector3f offset = point - location;
    const float depth = -back.Dot(offset);
    return {int(std::lround(x + pixels_at_1 * right.Dot(offset) / depth)),
            int(std::lround(600.0f - (y + pixels_at_1 * up.Dot(offset) / depth)))};
  }
};

// A pixel other than the layout colour and the rows' backdrops
// (make_scene::Backdrop): what a scene draws in front of them.
inline bool inside(const PictureS& picture, int x, int y) {
  const Rgb seen = picture.at(x, y);
  return !close(seen, kLayoutRgb) && !close(seen, to_rgb(make_scene::kBackdropColors[0])) &&
         !close(seen, to_rgb(make_scene::kBackdropColors[1]));
}

// Every pixel more than one pixel from the reference's silhouette shows what
// the reference shows. Returns how many such pixels lie inside it, so the
// caller can ask that a good part of the view was compared.
inline int expect_matches_away_from_the_silhouette(const PictureS& picture, const PictureS& reference) {
  EXPECT_EQ(picture.width, reference.width);
  EXPECT_EQ(picture.height, reference.height);
  if (picture.width != reference.width || picture.height != reference.height) return 0;
  int compared_inside = 0, mismatches = 0;
  for (int y = 1; y + 1 < reference.height; ++y) {
    for (int x = 1; x + 1 < reference.width; ++x) {
      const bool in = inside(reference, x, y);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = inside(reference, x + dx, y + dy) == in;
      }
      if (!uniform) continue;
      compared_inside += in ? 1 : 0;
      if (!close(picture.at(x, y), reference.at(x, y)) && ++mismatches <= 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << near(picture.at(x, y), reference.at(x, y)).message();
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  return compared_inside;
}

}  // namespace capture_support
