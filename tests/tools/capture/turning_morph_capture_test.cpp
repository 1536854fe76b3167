// make_scene's turning-morph scene as a fresh player process draws it from
// its composition: at each time the bar's rotation and the square's corners
// are those its tracks give, pixel for pixel what a still scene standing so
// shows; and the composition's scene, loaded and stored again, keeps its
// raw keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/time_context.h"
#include "engine/player/player.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace {

using namespace capture_support;

constexpr float kTimes[] = {0.5f, 1.0f, 2.5f, 3.5f};

// The scene standing as its tracks put it at the time (built by a bind
// pass, as an import builds them), the tracks then taken off: a still
// reference.
CountedRef<Node> StandingAt(float seconds) {
  CountedRef<Node> root = make_scene::TurningMorphScene();
  for (const char* name : {make_scene::kBarName, make_scene::kSquareName}) {
    EXPECT_TRUE(StandAt(ObjectCast<Spatial>(root->FindByName(name)), seconds)) << name;
  }
  return root;
}

std::vector<uint8_t> StreamOf(Object* top) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(make_scene::StreamBytes({top}, bytes));
  return bytes;
}

TEST(TurningMorphCapture, AFreshPlayerShowsTheRotationAndCornersTheTracksGive) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("turning.kvo"), composition = folder.file("turning.dmo");
  ASSERT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' turning-morph '" + scene + "' '" + composition + "'"), 0);
  std::vector<PictureS> references;
  for (float t : kTimes) {
    SCOPED_TRACE(t);
    PictureS animated, reference;
    ASSERT_NO_FATAL_FAILURE(capture_composition(composition, &animated, t));
    const std::string still = folder.file("still.kvo"), still_composition = folder.file("still.dmo");
    CountedRef<Node> standing = StandingAt(t);
    ASSERT_TRUE(make_scene::WriteSceneFile(still.c_str(), {standing.Get()}));
    ASSERT_EQ(make_scene::WriteSceneComposition(still_composition.c_str(), still.c_str(), 800, 600), 0);
    ASSERT_NO_FATAL_FAILURE(capture_composition(still_composition, &reference, t));
    EXPECT_GT(expect_matches_away_from_the_silhouette(animated, reference), 10000);
    references.push_back(std::move(reference));
  }
  // The references themselves move: a scene that stood still would fail.
  for (size_t i = 1; i < references.size(); ++i) {
    int differing = 0;
    for (int y = 0; y < 600; y += 2)
      for (int x = 0; x < 800; x += 2) differing += near(references[i].at(x, y), references[0].at(x, y)) ? 0 : 1;
    EXPECT_GT(differing, 1000) << kTimes[i];
  }
}

TEST(TurningMorphCapture, TheLoadedCompositionStoresTheSameSceneWithItsRawKeys) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("turning.kvo"), composition = folder.file("turning.dmo");
  ASSERT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' turning-morph '" + scene + "' '" + composition + "'"), 0);
  register_scene_graph_classes();
  std::vector<uint8_t> written;
  {
    ObjectStream file;
    ASSERT_TRUE(file.LoadWholeFromFile(scene.c_str()));
    written = StreamOf(file.TopLevelAt(0));
  }
  PlayerC player;
  register_builtin_classes(player.get_registry());
  ASSERT_EQ(player.load_from_file(composition.c_str()), 0);
  KVOSceneImporterC* importer = nullptr;
  for (int i = 0; i < player.get_file_list()->get_count(); ++i) {
    FileHandleC* handle = player.get_file_list()->get_handle(i);
    if (handle && handle->get_importable() && handle->get_importable()->get_class_id() == CLASS_KVO_SCENE_IMPORT)
      importer = static_cast<KVOSceneImporterC*>(handle->get_importable());
  }
  ASSERT_NE(importer, nullptr);
  CountedRef<Node> root = importer->get_root();
  ASSERT_TRUE(root);
  auto* bar = ObjectCast<Spatial>(root->FindByName(make_scene::kBarName));
  ASSERT_NE(bar, nullptr);
  auto* turn = ObjectCast<QuaternionVindController>(bar->FirstController());
  ASSERT_NE(turn, nullptr);
  ASSERT_NE(turn->GetRawKeys(), nullptr);
  EXPECT_EQ(turn->GetRawKeys()->Count(), 3);
  EXPECT_EQ(StreamOf(root.Get()), written);
}

}  // namespace
