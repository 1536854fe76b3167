// The scene player: for the whole demo a cube, lit by a point light in front
// of it through its material and drawn with depth testing, crosses the lower
// middle of the layout from left to right, above every other section. The layer comes first, so that it lies
// on top; its scene joins the file list after the other sections' files, so
// that theirs keep their places. The scene carries a CgFX state linked to
// the player; the demo ships no effect file, so the state stays inert and the
// cube draws in one pass.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/classes/class_ids.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

constexpr float kPathY = 200;
constexpr float kFromX = 150;
constexpr float kToX = 650;
constexpr const char* kSceneName = "cube.kvo";

EffectC* player = nullptr;

bool add_sceneplayer_layer(demo::DemoC& demo) {
  LayerC* layer = demo.add_layer("Cube", 0, demo::kSeconds);
  player = demo.add_effect(layer, CLASS_KVO_PLAYER_EFFECT, 0, demo::kSeconds);
  return player != nullptr;
}

// The scene written into a scratch folder and imported from there, so that
// the composition stores the bare name, never a path of this machine.
FileHandleC* import_cube(demo::DemoC& demo) {
  char folder[] = "/tmp/make_demo_XXXXXX";
  char here[4096];
  if (!mkdtemp(folder)) return nullptr;
  const std::string file = std::string(folder) + "/" + kSceneName;
  CountedRef<Node> root = make_scene::LitCubeScene();
  CountedRef<CgFXState> effect(new CgFXState);
  effect->SetName("cube.fx");
  effect->SetPlayerLink(1);
  root->AttachState(effect.Get());
  const bool moved = make_scene::WriteSceneFile(file.c_str(), {root.Get()}) && getcwd(here, sizeof here) &&
                     chdir(folder) == 0;
  FileHandleC* handle = moved ? make_scene::ImportScene(demo.files(), kSceneName) : nullptr;
  if (moved && chdir(here) != 0) std::fprintf(stderr, "make_demo: cannot return to %s\n", here);
  std::remove(file.c_str());
  rmdir(folder);
  return handle;
}

bool add_sceneplayer_file(demo::DemoC& demo) {
  FileHandleC* cube = import_cube(demo);
  if (!cube || !make_scene::ShowScene(player, cube, demo::kLayoutWidth, demo::kLayoutHeight)) return false;
  ParamC* position = demo::find_param(player, "Transform", "Position");
  return demo::set_vector2(position, Vector2C(kFromX, kPathY), 0, true) &&
         demo::set_vector2(position, Vector2C(kToX, kPathY), demo::ticks(demo::kSeconds), true);
}

}  // namespace

QB_DEMO_SECTION(10, add_sceneplayer_layer);
QB_DEMO_SECTION(1000, add_sceneplayer_file);
