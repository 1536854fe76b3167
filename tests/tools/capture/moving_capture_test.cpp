// make_scene's moving quads as the scene player draws them: at each chosen
// time what the same quads standing still at the evaluated poses show, and
// the keyframe controller and the Vind pair, keyed to one pose, the same
// frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_scene/moving_scene.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

using namespace capture_support;

// The scene, written with a composition showing it, captured at seconds.
void capture_built(Node* root, float seconds, PictureS* picture) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  ASSERT_TRUE(make_scene::WriteSceneFile(scene.c_str(), {root}));
  ASSERT_EQ(make_scene::WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600), 0);
  capture_composition(composition, picture, seconds);
}

// The named scene, captured by one run of the tool at each of the times.
std::vector<PictureS> capture_named(const std::vector<float>& times) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  EXPECT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' moving-quads '" + scene + "' '" + composition + "'"), 0);
  std::string command = std::string("'") + QB_CAPTURE + "' '" + composition + "'";
  for (size_t i = 0; i < times.size(); ++i)
    command += " " + std::to_string(times[i]) + " '" + folder.file("frame" + std::to_string(i) + ".png") + "'";
  EXPECT_EQ(run(command + " 2>/dev/null"), 0);
  std::vector<PictureS> pictures;
  for (size_t i = 0; i < times.size(); ++i) pictures.push_back(read_png(folder.file("frame" + std::to_string(i) + ".png")));
  return pictures;
}

int count_near(const PictureS& picture, const Rgb& color) {
  int count = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) count += close(picture.at(x, y), color) ? 1 : 0;
  return count;
}

Rgb ToRgb(const ColorRGB& c) {
  return {int(c.r * 255.0f + 0.5f), int(c.g * 255.0f + 0.5f), int(c.b * 255.0f + 0.5f)};
}

TEST(MovingCapture, BothQuadsStandWhereTheirControllersPutThemAtEachTime) {
  const std::vector<float> times = {0.5f, 1.0f, 2.5f, 0.0f};
  const std::vector<PictureS> frames = capture_named(times);
  ASSERT_EQ(frames.size(), times.size());
  for (size_t i = 0; i < 3; ++i) {
    const float seconds = times[i];
    SCOPED_TRACE(seconds);
    ASSERT_EQ(frames[i].width, 800);
    PictureS still;
    const CountedRef<TriMesh> vind =
        make_scene::PosedQuad("Vind quad", make_scene::MovingPoseAt(make_scene::kVindPoses, seconds),
                              make_scene::kVindQuadColor);
    const CountedRef<TriMesh> keyed =
        make_scene::PosedQuad("Keyframe quad", make_scene::MovingPoseAt(make_scene::kKeyframePoses, seconds),
                              make_scene::kKeyframeQuadColor);
    CountedRef<Node> reference = make_scene::MovingQuadsAround({vind.Get(), keyed.Get()});
    ASSERT_NO_FATAL_FAILURE(capture_built(reference.Get(), seconds, &still));
    EXPECT_GT(expect_matches_away_from_the_silhouette(frames[i], still), 20000);
    // Both quads show, the keyframe one larger as its scale grows.
    const int vind_pixels = count_near(frames[i], ToRgb(make_scene::kVindQuadColor));
    const int keyed_pixels = count_near(frames[i], ToRgb(make_scene::kKeyframeQuadColor));
    EXPECT_GT(vind_pixels, 10000);
    EXPECT_GT(keyed_pixels, vind_pixels);
  }
  // The quads move: the frame at 0 s is another picture than at 2.5 s.
  int differ = 0;
  for (int y = 0; y < frames[3].height; ++y)
    for (int x = 0; x < frames[3].width; ++x) differ += close(frames[3].at(x, y), frames[2].at(x, y)) ? 0 : 1;
  EXPECT_GT(differ, 10000);
}

TEST(MovingCapture, AKeyframeTrackAndAVindPairKeyedToOnePoseDrawOneFrame) {
  // The Vind pair keeps the scale at 1: so does this keyframe track.
  const make_scene::MovingPoseS poses[2] = {{{-0.5f, 0.5f, 0.0f}, 0.25f, 1.0f}, {{0.75f, -0.25f, 0.0f}, 1.5f, 1.0f}};
  const ColorRGB color(0.9f, 0.9f, 0.2f);
  for (float seconds : {0.5f, 1.5f}) {
    SCOPED_TRACE(seconds);
    PictureS by_vind, by_keys;
    const CountedRef<TriMesh> vind = make_scene::VindPairQuad("Quad", poses, color);
    ASSERT_NO_FATAL_FAILURE(capture_built(make_scene::MovingQuadsAround({vind.Get()}).Get(), seconds, &by_vind));
    const CountedRef<TriMesh> keyed = make_scene::KeyframeQuad("Quad", poses, color);
    ASSERT_NO_FATAL_FAILURE(capture_built(make_scene::MovingQuadsAround({keyed.Get()}).Get(), seconds, &by_keys));
    EXPECT_GT(count_near(by_vind, ToRgb(color)), 10000);
    int mismatches = 0;
    for (int y = 0; y < by_vind.height; ++y)
      for (int x = 0; x < by_vind.width; ++x) mismatches += close(by_vind.at(x, y), by_keys.at(x, y)) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
