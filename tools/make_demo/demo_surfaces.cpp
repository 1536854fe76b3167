// The surfaces act: alone over the whole layout, a third scene player shows
// the curved surfaces a row at a time, each row through a camera of its own:
// first two vertex-coloured Bezier patches, a quadratic and a cubic one,
// tessellated into one Bezier mesh; then a half tube and a triangular patch;
// then rooms joined by portals; then two continuous-LOD spheres, one at full
// detail and one at a coarse record; then a terrain page seen from above its
// edge. Its scene joins the file list after every other section's files.
#include "tools/make_demo/demo_surfaces.h"

#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"

namespace {

constexpr const char* kSceneName = "surfaces.kvo";

EffectC* player = nullptr;

bool add_surfaces_layer(demo::DemoC& demo) {
  player = demo::add_act_player(demo, demo::ActE::surfaces, "Surfaces");
  return player != nullptr;
}

bool add_surfaces_files(demo::DemoC& demo) {
  CountedRef<Node> root = make_scene::SurfacesScene();
  if (!demo::show_scene(demo, player, kSceneName, root.Get())) return false;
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
