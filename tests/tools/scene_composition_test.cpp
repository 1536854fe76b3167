// Scenes brought into a composition as an editor brings them: the file
// interface over the file list, the scene player shown a scene, and the
// composition make_scene writes, read back by the player.
#include <gtest/gtest.h>

#include <string>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "engine/player/player.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/released.h"
#include "tests/tools/run_tool.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

using test_support::Released;

// Takes a cube scene through the steps that put it on screen: found in a file list, shown by a
// player effect, and loaded back inside a whole composition. The first two tests call the
// make_scene library directly on a file from cube_file, while the last runs the tool as a process
// and reads its output with a player of its own. The scene graph classes are registered once,
// before any test builds or reads nodes, and each test gets a fresh fixture and so its own scratch
// folder.
class SceneComposition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_scene_graph_classes(); }

  // A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that returns
  // a value. The path is returned all the same, and the caller's check of the imported handle
  // stops the test.
  std::string cube_file() {
    const std::string path = folder.file("cube.kvo");
    CountedRef<Node> root = make_scene::PlayerCubeScene();
    EXPECT_TRUE(make_scene::WriteSceneFile(path.c_str(), {root.Get()}));
    return path;
  }

  module_fixture::TempFolder folder;
};

TEST_F(SceneComposition, TheFileInterfaceFindsListEntriesByNameAndKind) {
  Released<FileListC> files{new FileListC};
  files.get()->add_folder("Pictures", 0);
  FileHandleC* cube = make_scene::ImportScene(files.get(), cube_file().c_str());
  ASSERT_NE(cube, nullptr);
  make_scene::FileListFilesC interface(files.get());
  // The first row finds the cube with a default super class and ClassIdC(0, 0), so these leave the
  // kind open. The second gives both ids and differs in letter case, which the name match must
  // ignore. The third and fourth each pair the right name with one wrong id, so a name alone is
  // not enough.
  const struct {
    const char* name;
    SuperClassIdC super_class;
    ClassIdC class_id;
    bool found;
  } cases[] = {
      {"cube.kvo", SuperClassIdC(), ClassIdC(0, 0), true},
      {"CUBE.KVO", IMPORTABLE_SUPERCLASS_ID, CLASS_KVO_SCENE_IMPORT, true},
      {"cube.kvo", EFFECT_SUPERCLASS_ID, ClassIdC(0, 0), false},
      {"cube.kvo", SuperClassIdC(), CLASS_KVO_PLAYER_EFFECT, false},
      {"other.kvo", SuperClassIdC(), ClassIdC(0, 0), false},
      // A folder has no importable to hand out.
      {"Pictures", SuperClassIdC(), ClassIdC(0, 0), false},
      {nullptr, SuperClassIdC(), ClassIdC(0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(interface.find_file(c.name, c.super_class, c.class_id), c.found ? cube : nullptr);
  }
  EXPECT_EQ(make_scene::ImportScene(files.get(), folder.file("absent.kvo").c_str()), nullptr);
  // The folder and the cube make two, so the failed import above left no entry behind.
  EXPECT_EQ(files.get()->get_count(), 2);
}

TEST_F(SceneComposition, ShowSceneSetsTheSceneAndFillsTheLayout) {
  Released<FileListC> files{new FileListC};
  FileHandleC* cube = make_scene::ImportScene(files.get(), cube_file().c_str());
  ASSERT_NE(cube, nullptr);
  Released<KVOPlayerEffectC> player{static_cast<KVOPlayerEffectC*>(kvo_player_desc()->create())};
  ASSERT_TRUE(make_scene::ShowScene(player.get(), cube, 640, 480));
  EXPECT_EQ(player.get()->current_scene(), cube->get_importable());
  Vector2C position, size;
  static_cast<ParamVector2C*>(player.get()->transform_gizmo()->get_param(KVO_POSITION))->get_value(0, &position);
  static_cast<ParamVector2C*>(player.get()->attributes_gizmo()->get_param(KVO_SIZE))->get_value(0, &size);
  // The position is the centre of the layout, 640 / 2 = 320 and 480 / 2 = 240, while the size is
  // the full layout.
  EXPECT_FLOAT_EQ(position.x, 320);
  EXPECT_FLOAT_EQ(position.y, 240);
  EXPECT_FLOAT_EQ(size.x, 640);
  EXPECT_FLOAT_EQ(size.y, 480);
  // The camera labelled from the scene.
  auto* camera = static_cast<ParamIntC*>(player.get()->attributes_gizmo()->get_param(KVO_CAMERA));
  // Starts at a value that is no camera index, so a get_value that wrote nothing could not pass
  // for camera 0.
  int index = -1;
  camera->get_value(0, &index);
  EXPECT_EQ(index, 0);
  // No scene, or an effect that is no scene player, is refused.
  EXPECT_FALSE(make_scene::ShowScene(player.get(), nullptr, 640, 480));
  EXPECT_FALSE(make_scene::ShowScene(nullptr, cube, 640, 480));
}

TEST_F(SceneComposition, TheToolsCompositionLoadsWithItsSceneLayer) {
  const std::string scene = folder.file("c.kvo"), composition = folder.file("c.dmo");
  ASSERT_EQ(run_tool(folder, {QB_MAKE_SCENE, "player-cube", scene, composition}).exit_code, 0);
  PlayerC player;
  // The classes have to be in the registry before the load, which makes the file's effect and
  // importer from them.
  register_builtin_classes(player.get_registry());
  ASSERT_EQ(player.load_from_file(composition.c_str()), 0);
  SceneC* loaded = player.get_scene();
  // The counts and class ids are asserted, not just expected: the indexing and the static_casts
  // below check nothing themselves and would be undefined on a wrong object.
  ASSERT_EQ(loaded->get_layer_count(), 1);
  ASSERT_EQ(loaded->get_layer(0)->get_effect_count(), 1);
  EffectC* effect = loaded->get_layer(0)->get_effect(0);
  ASSERT_EQ(effect->get_class_id(), CLASS_KVO_PLAYER_EFFECT);
  auto* shown = static_cast<KVOPlayerEffectC*>(effect);
  FileHandleC* file = static_cast<ParamFileC*>(shown->attributes_gizmo()->get_param(KVO_SCENE))->get_file(0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->get_importable()->get_class_id(), CLASS_KVO_SCENE_IMPORT);
  EXPECT_TRUE(static_cast<KVOSceneImporterC*>(file->get_importable())->get_root());
  Vector2C position;
  static_cast<ParamVector2C*>(shown->transform_gizmo()->get_param(KVO_POSITION))->get_value(0, &position);
  // The command line gave no size, so this is the centre of the tool's own 800 by 600 layout.
  EXPECT_FLOAT_EQ(position.x, 400);
  EXPECT_FLOAT_EQ(position.y, 300);
  // A scene that cannot be imported writes no composition.
  EXPECT_EQ(make_scene::WriteSceneComposition(folder.file("none.dmo").c_str(), folder.file("absent.kvo").c_str(), 800,
                                              600),
            5);
  // slurp gives an empty string for a file that does not open as well as for an empty one, so this
  // asks only that nothing was written.
  EXPECT_TRUE(slurp(folder.file("none.dmo")).empty());
  // Here the scene is good and the output folder does not exist, which gives 1 for an unwritable
  // output, not the 5 of a scene that does not import.
  EXPECT_EQ(run_tool(folder, {QB_MAKE_SCENE, "player-cube", scene, folder.file("absent/c.dmo")}).exit_code, 1);
}

}  // namespace
