// make_scene's skinned grid, IK arm and moving point as the scene player
// draws them at chosen times, against static meshes placed where the
// controllers should have put them. The times run in one capture, each
// frame after the ones before, so the pictures also show that a pose
// depends on its time alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_scene/motion_scenes.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/surfaces_scene.h"

namespace {

using namespace capture_support;

// The named scene captured at the times, in one run of the tool.
std::vector<PictureS> capture_named_at(const char* name, const std::vector<float>& times) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  EXPECT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' " + name + " '" + scene + "' '" + composition + "'"), 0);
  return capture_at(composition, times, folder);
}

PictureS captured_around(Spatial* content) {
  PictureS picture;
  capture_around(content, &picture);
  return picture;
}

// Each reference once per time: a capture is a run of the tool.
class ReferencesByTime {
 public:
  explicit ReferencesByTime(std::function<CountedRef<Spatial>(float)> build) : build_(std::move(build)) {}
  const PictureS& at(float time) {
    auto it = pictures_.find(time);
    if (it == pictures_.end()) it = pictures_.emplace(time, captured_around(build_(time).Get())).first;
    return it->second;
  }

 private:
  std::function<CountedRef<Spatial>(float)> build_;
  std::map<float, PictureS> pictures_;
};

int differing_pixels(const PictureS& a, const PictureS& b) {
  int count = 0;
  for (int y = 0; y < a.height && a.width == b.width && a.height == b.height; ++y)
    for (int x = 0; x < a.width; ++x) count += close(a.at(x, y), b.at(x, y)) ? 0 : 1;
  return count;
}

// Matches the reference away from its outline, over a good part of the
// reference's own shape.
void expect_shows(const PictureS& picture, const PictureS& reference, int at_least_inside) {
  EXPECT_GE(expect_matches_away_from_the_silhouette(picture, reference), at_least_inside);
}

// Where the reference shows the colour, away from its outline, the picture
// shows it too. Returns how many such pixels there are.
int expect_colour_where_the_reference_shows_it(const PictureS& picture, const PictureS& reference, const Rgb& colour) {
  int compared = 0, wrong = 0;
  for (int y = 1; y + 1 < reference.height; ++y)
    for (int x = 1; x + 1 < reference.width; ++x) {
      bool all = true;
      for (int dy = -1; dy <= 1 && all; ++dy)
        for (int dx = -1; dx <= 1 && all; ++dx) all = close(reference.at(x + dx, y + dy), colour);
      if (!all) continue;
      ++compared;
      if (!close(picture.at(x, y), colour) && ++wrong <= 5) ADD_FAILURE() << "at " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  return compared;
}

// Where the grid's vertex p goes with the tip bone turned by angle: the
// root bone's columns stay, the tip bone's turn about its place, and the
// column they share goes half way between.
Vector3f skinned(const Vector3f& p, float angle) {
  const Vector3f turned = make_scene::kTipBoneAt + Matrix3f::FromAxisAngle(Vector3f::UNIT_Z, angle) * (p - make_scene::kTipBoneAt);
  if (p.x < 0.0f) return p;
  if (p.x > 0.0f) return turned;
  return 0.5f * p + 0.5f * turned;
}

TEST(MotionCapture, TheSkinnedGridMatchesAStaticGridOfTheSkinnedVertices) {
  const std::vector<float> times = {0.0f, 1.0f, 2.0f, 1.0f};
  const std::vector<PictureS> frames = capture_named_at("skinned-grid", times);
  ASSERT_EQ(frames.size(), times.size());
  ReferencesByTime references([](float time) {
    const float angle = make_scene::kTipTurn * time / make_scene::kTipTurnSeconds;
    CountedRef<TriMesh> grid = make_scene::GridQuad("Reference", make_scene::kSkinGridSize, make_scene::kSkinGridCells,
                                                    make_scene::WindingE::counter_clockwise,
                                                    [](const Vector3f&) { return Vector3f::UNIT_Z; });
    for (int32_t v = 0; v < grid->vertexQuantity; ++v) (*grid->vertices)[v] = skinned((*grid->vertices)[v], angle);
    return CountedRef<Spatial>(grid.Get());
  });
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i << " at " << times[i]);
    ASSERT_EQ(frames[i].width, 800);
    expect_shows(frames[i], references.at(times[i]), 10000);
  }
  // The turn shows: the end frame is another picture than the first.
  EXPECT_GT(differing_pixels(frames[0], frames[2]), 1000);
}

TEST(MotionCapture, TheArmPutsItsEffectorMarkerOnTheTarget) {
  const std::vector<PictureS> frames = capture_named_at("ik-arm", {0.0f, 1.0f});
  ASSERT_EQ(frames.size(), 2u);
  const auto marker_at = [](const Vector3f& at) {
    CountedRef<TriMesh> marker = make_scene::ColoredQuad("Marker", make_scene::kArmMarkerSize, make_scene::kArmMarkerColor);
    marker->localTranslate = at;
    return captured_around(make_scene::Group("Marker holder", {marker.Get()}).Get());
  };
  const PictureS on_target = marker_at(make_scene::kArmTarget);
  const PictureS unsolved = marker_at({2.0f * make_scene::kArmLink, 0.0f, 0.0f});
  const Rgb marker = to_rgb(make_scene::kArmMarkerColor), link = to_rgb(make_scene::kArmLinkColor);
  const Rgb target = to_rgb(make_scene::kArmTargetColor);
  for (const PictureS& frame : frames) {
    EXPECT_GE(expect_colour_where_the_reference_shows_it(frame, on_target, marker), 200);
    EXPECT_GT(differing_pixels(frame, unsolved), 200);
    // The links are seen from the root joint (the window's middle less
    // the row's shift) out to the marker, and the target's rim around it.
    EXPECT_GT(count_close(frame, link), 1500);
    EXPECT_GT(count_close(frame, target), 100);
  }
}

TEST(MotionCapture, ThePointControllerMovesTheCornerOfTheQuadItShares) {
  const std::vector<float> times = {0.0f, 1.0f, 2.5f, 2.5f, 1.0f};
  const std::vector<PictureS> frames = capture_named_at("moving-point", times);
  ASSERT_EQ(frames.size(), times.size());
  ReferencesByTime references([](float time) {
    CountedRef<TriMesh> quad = make_scene::ColoredQuad("Reference", make_scene::kPointQuadSize, make_scene::kPointQuadColor);
    (*quad->vertices)[make_scene::kMovedVertex].x += make_scene::kPointSpeed * time;
    return CountedRef<Spatial>(quad.Get());
  });
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i << " at " << times[i]);
    expect_shows(frames[i], references.at(times[i]), 10000);
  }
  EXPECT_GT(differing_pixels(frames[0], frames[2]), 1000);
}

}  // namespace
