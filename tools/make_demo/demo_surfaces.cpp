// The surfaces act: alone over the whole layout, a third scene player shows
// the curved surfaces a row at a time, each row through a camera of its own:
// first two vertex-coloured Bezier patches, a quadratic and a cubic one,
// tessellated into one Bezier mesh; then a half tube and a triangular patch;
// then rooms joined by portals; then two continuous-LOD spheres, one at full
// detail and one at a coarse record; then a terrain page seen from above its
// edge. Its scene joins the file list after every other section's files.
#include "tools/make_demo/demo_surfaces.h"

#include "engine/classes/class_ids.h"
#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"
#include "tools/make_scene/scene_composition.h"

namespace {

constexpr const char* kSceneName = "surfaces.kvo";

EffectC* player = nullptr;

bool add_surfaces_layer(demo::DemoC& demo) {
  const demo::ActSpanS act = demo::act(demo::ActE::surfaces);
  LayerC* layer = demo.add_layer("Surfaces", act.start, act.end);
  player = demo.add_effect(layer, CLASS_KVO_PLAYER_EFFECT, 0, act.end - act.start);
  return player != nullptr;
}

bool add_surfaces_files(demo::DemoC& demo) {
  CountedRef<Node> root = make_scene::SurfacesScene();
  FileHandleC* scene = demo::import_from_scratch(
      {kSceneName},
      [&root](const std::string& folder) {
        return make_scene::WriteSceneFile((folder + kSceneName).c_str(), {root.Get()});
      },
      [&demo] { return make_scene::ImportScene(demo.files(), kSceneName); });
  if (!scene || !make_scene::ShowScene(player, scene, demo::kLayoutWidth, demo::kLayoutHeight)) return false;
  // Integer keys hold their value up to the next key: cuts.
  const demo::ActSpanS act = demo::act(demo::ActE::surfaces);
  ParamC* camera = demo::find_param(player, "Attributes", "Camera");
  bool ok = true;
  int cut = 0;
  for (double at = 0; at < act.end - act.start; at += demo_surfaces::kRowSeconds, ++cut) {
    ok = ok && demo::set_int(camera, cut % demo_surfaces::kRows, demo::ticks(at), true);
  }
  return ok;
}

}  // namespace

QB_DEMO_SECTION(6, add_surfaces_layer);
QB_DEMO_SECTION(1020, add_surfaces_files);
