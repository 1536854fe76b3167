// The scene player in a composition file: written by the document writer,
// read back by the player's document reader, drawn and shown a new scene.
#include <gtest/gtest.h>

#include <string>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "engine/player/document.h"
#include "engine/player/player.h"
#include "plugins/sceneplayer/param_set.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/temp_folder.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

// The scene layer's player effect of a loaded composition, or null.
KVOPlayerEffectC* player_effect_of(PlayerC& player) {
  SceneC* scene = player.get_scene();
  LayerC* layer = scene && scene->get_layer_count() == 1 ? scene->get_layer(0) : nullptr;
  EffectC* effect = layer && layer->get_effect_count() == 1 ? layer->get_effect(0) : nullptr;
  return effect && effect->get_class_id() == CLASS_KVO_PLAYER_EFFECT ? static_cast<KVOPlayerEffectC*>(effect)
                                                                       : nullptr;
}

Vector2C vector_of(GizmoC* gizmo, int id) {
  Vector2C value(-1, -1);
  static_cast<ParamVector2C*>(gizmo->get_param(id))->get_value(0, &value);
  return value;
}

int int_of(GizmoC* gizmo, int id) {
  int value = -1;
  static_cast<ParamIntC*>(gizmo->get_param(id))->get_value(0, &value);
  return value;
}

class PlayerDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_scene_graph_classes(); }

  // make_scene's composition of the cube scene, loaded by a player.
  void load_cube_composition(PlayerC& player) {
    const std::string scene = folder.file("cube.kvo"), composition = folder.file("cube.dmo");
    CountedRef<Node> root = make_scene::PlayerCubeScene();
    ASSERT_TRUE(make_scene::WriteSceneFile(scene.c_str(), {root.Get()}));
    ASSERT_EQ(make_scene::WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600), 0);
    register_builtin_classes(player.get_registry());
    ASSERT_EQ(player.load_from_file(composition.c_str()), 0);
  }

  test_support::TempFolder folder;
};

TEST_F(PlayerDocument, SaveAndLoadKeepTheGizmosTheLastTimeAndTheStoredSet) {
  PlayerC first;
  ASSERT_NO_FATAL_FAILURE(load_cube_composition(first));
  KVOPlayerEffectC* edited = player_effect_of(first);
  ASSERT_NE(edited, nullptr);
  const Vector2C position(123, 45), scale(2, 0.5f), size(640, 480);
  const int camera = 1, yes = 1;
  static_cast<ParamVector2C*>(edited->transform_gizmo()->get_param(KVO_POSITION))->set_value(0, &position);
  static_cast<ParamVector2C*>(edited->transform_gizmo()->get_param(KVO_SCALE))->set_value(0, &scale);
  static_cast<ParamVector2C*>(edited->attributes_gizmo()->get_param(KVO_SIZE))->set_value(0, &size);
  static_cast<ParamIntC*>(edited->attributes_gizmo()->get_param(KVO_CAMERA))->set_value(0, &camera);
  static_cast<ParamIntC*>(edited->attributes_gizmo()->get_param(KVO_OVERRIDE_STATE))->set_value(0, &yes);
  // What an export would have stored for an object of the scene.
  KVOParamSetC* set = edited->param_set();
  ASSERT_EQ(set->add_parameter(7, 3, set->find_or_add_track("Stored"),
                               new_param_float(nullptr, "Glow", 4.5f, 0, 0, true, 0, 10, 0.1f), true),
            0);
  // A frame drawn without devices still records its time.
  edited->render(1234, nullptr, nullptr);
  const std::string saved = folder.file("saved.dmo");
  ASSERT_EQ(save_document(saved.c_str(),
                          {first.get_scene(), first.get_file_list(), nullptr, first.get_device_context()}),
            0);

  PlayerC second;
  register_builtin_classes(second.get_registry());
  ASSERT_EQ(second.load_from_file(saved.c_str()), 0);
  KVOPlayerEffectC* loaded = player_effect_of(second);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->last_time(), 1234);
  for (const auto& [got, want] : {std::pair{vector_of(loaded->transform_gizmo(), KVO_POSITION), position},
                                  {vector_of(loaded->transform_gizmo(), KVO_SCALE), scale},
                                  {vector_of(loaded->attributes_gizmo(), KVO_SIZE), size}}) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
  }
  EXPECT_EQ(int_of(loaded->attributes_gizmo(), KVO_CAMERA), camera);
  EXPECT_EQ(int_of(loaded->attributes_gizmo(), KVO_OVERRIDE_STATE), yes);
  auto* scene_param = static_cast<ParamFileC*>(loaded->attributes_gizmo()->get_param(KVO_SCENE));
  FileHandleC* scene_file = scene_param->get_file(0);
  ASSERT_NE(scene_file, nullptr);
  ASSERT_NE(scene_file->get_importable(), nullptr);
  EXPECT_EQ(scene_file->get_importable()->get_class_id(), CLASS_KVO_SCENE_IMPORT);
  // The reader's patch of the scene file was the first scene evaluation:
  // the scene is current and the stored set was kept for it.
  EXPECT_EQ(static_cast<ImportableC*>(loaded->current_scene()), scene_file->get_importable());
  EXPECT_FALSE(loaded->loaded());
  auto* glow = static_cast<ParamFloatC*>(loaded->param_set()->find_parameter(7, 3));
  ASSERT_NE(glow, nullptr);
  float value = 0;
  glow->get_value(0, &value);
  EXPECT_EQ(value, 4.5f);
  EXPECT_STREQ(glow->get_name(), "Glow");

  // The player draws a frame, the editor asks for the groups: the stored
  // set stands for this scene.
  loaded->render(0, nullptr, nullptr);
  ASSERT_EQ(loaded->get_gizmo_count(), 3);
  EXPECT_STREQ(loaded->get_gizmo(2)->get_name(), "Stored");
  EXPECT_EQ(loaded->get_gizmo(2)->get_parent(), loaded);

  // Another scene exports its own parameters in place of the stored ones.
  const std::string other = folder.file("other.kvo");
  CountedRef<Node> other_root = make_scene::PlayerCubeScene();
  ASSERT_TRUE(make_scene::WriteSceneFile(other.c_str(), {other_root.Get()}));
  FileHandleC* other_file = make_scene::ImportScene(second.get_file_list(), other.c_str());
  ASSERT_NE(other_file, nullptr);
  loaded->set_default_file(0, other_file);
  EXPECT_EQ(loaded->get_gizmo_count(), 2);
  EXPECT_EQ(loaded->param_set()->find_parameter(7, 3), nullptr);
}

}  // namespace
