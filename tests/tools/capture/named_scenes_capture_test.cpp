// Every scene make_scene names, captured one second into its composition:
// each draws something of its own over the layout colour and the backdrop, and the scenes
// that once drew nothing (culled under the scene player's mirrored view)
// show their own pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/make_scene/scene_builders.h"

namespace {

using namespace capture_support;

// Something drawn covers at least this share of the window.
constexpr double kDrawnShare = 0.005;

// One case per scene, so that the shards share them out.
class NamedScenes : public ::testing::TestWithParam<const char*> {};

TEST_P(NamedScenes, TheCaptureShowsMoreThanTheLayoutColour) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene(GetParam(), &picture));
  int drawn = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) drawn += inside(picture, x, y) ? 1 : 0;
  EXPECT_GT(double(drawn) / (picture.width * picture.height), kDrawnShare) << drawn << " pixels drawn";
}

std::vector<const char*> SceneNames() {
  std::vector<const char*> names;
  for (const make_scene::NamedSceneS& scene : make_scene::NamedScenes()) names.push_back(scene.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Every, NamedScenes, ::testing::ValuesIn(SceneNames()),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace

namespace {

// The cube seen from outside: turned towards the camera, three of its faces
// show, each in its own colour, and no face from inside.
TEST(NamedScene, TheCubeShowsThreeOfItsFacesFromOutside) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("cube", &picture));
  int faces = 0;
  for (const Rgb& face : {Rgb{255, 0, 0}, Rgb{0, 255, 255}, Rgb{0, 255, 0}, Rgb{255, 0, 255}, Rgb{0, 0, 255},
                          Rgb{255, 255, 0}})
    faces += count_close(picture, face) > 3000 ? 1 : 0;
  EXPECT_EQ(faces, 3);
  // Its front face, the one towards the camera (+z, blue), is among them.
  EXPECT_GT(count_close(picture, Rgb{0, 0, 255}), 3000);
}

}  // namespace
