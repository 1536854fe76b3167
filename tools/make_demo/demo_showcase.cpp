// The showcase act: alone over the whole layout, a second scene player
// shows the scene graph's effect nodes in a row: a quad bump-mapped over a
// normal map of raised tiles, a glossy one under a patterned gloss map, a planar
// shadow's caster, plane and the caster's print on it, and a discrete level
// of detail whose model follows the camera, cut from a near one to a far one
// that frames the row alike; then a cut to a second row: grids lit by a
// directional and a spot light, each through a light state of its own, a
// billboard turning its quad to face the camera, and a quad a pixel shader
// colours, and a last cut to a camera that sees the billboard from the side.
// Its pictures and scene join the file list after every other section's
// files.
#include <string>

#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_showcase.h"
#include "tools/make_scene/bump_scene.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/showcase_scene.h"

namespace {

constexpr const char* kSceneName = "showcase.kvo";

EffectC* player = nullptr;

bool add_showcase_layer(demo::DemoC& demo) {
  player = demo::add_act_player(demo, demo::ActE::showcase, "Showcase");
  return player != nullptr;
}

// The pictures and the scene, pictures imported first so that the scene's
// images bind to them. The scene's handle, or null.
FileHandleC* import_showcase(demo::DemoC& demo) {
  using namespace make_scene;
  CountedRef<Node> root = ShowcaseScene();
  auto write = [&root](const std::string& folder) {
    return WriteTexelsPicture((folder + kShowcaseNormalMap).c_str(), kShowcaseNormalPicture) &&
           WriteTexelsPicture((folder + kShowcaseGlossMap).c_str(), kShowcaseGlossPicture) &&
           WriteSceneFile((folder + kSceneName).c_str(), {root.Get()});
  };
  auto import = [&demo]() -> FileHandleC* {
    const bool pictured =
        ImportPicture(demo.files(), kShowcaseNormalMap) && ImportPicture(demo.files(), kShowcaseGlossMap);
    return pictured ? ImportScene(demo.files(), kSceneName) : nullptr;
  };
  return demo::import_from_scratch({kShowcaseNormalMap, kShowcaseGlossMap, kSceneName}, write, import);
}

bool add_showcase_files(demo::DemoC& demo) {
  FileHandleC* scene = import_showcase(demo);
  if (!scene || !make_scene::ShowScene(player, scene, demo::kLayoutWidth, demo::kLayoutHeight)) return false;
  // Integer keys hold their value up to the next key: cuts.
  bool ok = true;
  ParamC* camera = demo::find_param(player, "Attributes", "Camera");
  for (const demo_showcase::CutS& cut : demo_showcase::kCuts)
    ok = ok && demo::set_int(camera, cut.camera, demo::ticks(cut.seconds), true);
  return ok;
}

}  // namespace

QB_DEMO_SECTION(5, add_showcase_layer);
QB_DEMO_SECTION(1010, add_showcase_files);
