// The scene player: for the first act a cube textured with the setup
// picture, lit by a point light in front of it through its material and
// drawn with depth testing, stands over a floor that mirrors it. The layer's
// keys move and resize it in the lower half of the layout, and its "Camera"
// keys cut from the front camera to one at the side. The layer comes early,
// so that it lies over the 2D sections but the echo; its scene joins the
// file list after the other sections' files, so that theirs keep their
// places, and after the picture, so that the scene's image binds to it on
// import. The scene carries a CgFX state linked to the player; the demo
// ships no effect file, so the state stays inert and the cube draws in one
// pass.
#include <string>

#include "engine/model/file_list.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_sceneplayer.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

constexpr const char* kSceneName = "mirror.kvo";

EffectC* player = nullptr;

bool add_sceneplayer_layer(demo::DemoC& demo) {
  player = demo::add_act_player(demo, demo::ActE::first, "Cube");
  return player != nullptr;
}

// The scene imported from a scratch folder, so that the composition stores
// the bare name, never a path of this machine.
FileHandleC* import_scene(demo::DemoC& demo) {
  CountedRef<Node> root = make_scene::DemoScene(QB_DEMO_PICTURE, demo_sceneplayer::kCrop);
  CountedRef<CgFXState> effect(new CgFXState);
  effect->SetName("mirror.fx");
  effect->SetPlayerLink(1);
  root->AttachState(effect.Get());
  auto write = [&root](const std::string& folder) {
    return make_scene::WriteSceneFile((folder + kSceneName).c_str(), {root.Get()});
  };
  auto import = [&demo]() { return make_scene::ImportScene(demo.files(), kSceneName); };
  return demo::import_from_scratch({kSceneName}, write, import);
}

bool add_sceneplayer_file(demo::DemoC& demo) {
  // The Simple Image section stores the picture already; one entry serves both.
  FileHandleC* picture = demo.files()->find_by_name(QB_DEMO_PICTURE);
  if (!picture) picture = demo::import_picture(demo, QB_DEMO_PICTURE);
  FileHandleC* scene = picture ? import_scene(demo) : nullptr;
  if (!scene || !make_scene::ShowScene(player, scene, demo::kLayoutWidth, demo::kLayoutHeight)) return false;
  ParamC* position = demo::find_param(player, "Transform", "Position");
  ParamC* scale = demo::find_param(player, "Transform", "Scale");
  ParamC* camera = demo::find_param(player, "Attributes", "Camera");
  bool keyed = true;
  for (const demo_sceneplayer::LayerKeyS& key : demo_sceneplayer::kKeys) {
    const int32_t at = demo::ticks(key.seconds);
    keyed = keyed && demo::set_vector2(position, Vector2C(key.x, key.y), at, true) &&
            demo::set_vector2(scale, Vector2C(key.scale, key.scale), at, true);
  }
  // Integer keys hold their value up to the next key: a cut.
  return keyed && demo::set_int(camera, 0, 0, true) &&
         demo::set_int(camera, 1, demo::ticks(demo_sceneplayer::kCutSeconds), true);
}

}  // namespace

QB_DEMO_SECTION(10, add_sceneplayer_layer);
QB_DEMO_SECTION(1000, add_sceneplayer_file);
