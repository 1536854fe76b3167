// The animation act: alone over the whole layout, a fourth scene player
// shows the animated scene a row at a time, each row through a camera of its
// own: first the timeline tracks (a lit cube changing colour and hiding, a
// bar turned by a rotation track, a square morphing, a quad on position and
// Euler tracks), then the deformers (a skinned strip, a joint chain reaching
// for a target on a position track, a point set moving a mesh's corner),
// then the effects (billboards growing, spikes turning, a trail behind a
// circling billboard, metaballs merging, flares fading along their thread,
// a curve morphing, a picture's relief rising and the picture scrolling).
// The composition re-keys some of the tracks the scene published. Its
// picture and scene join the file list after every other section's files.
#include "tools/make_demo/demo_animation.h"

#include <string>

#include "scenegraph/scene/node.h"
#include "tools/make_demo/demo.h"
#include "tools/make_scene/scene_composition.h"

namespace {

constexpr const char* kSceneName = "animation.kvo";

EffectC* player = nullptr;

bool add_animation_layer(demo::DemoC& demo) {
  player = demo::add_act_player(demo, demo::ActE::animation, "Animation");
  return player != nullptr;
}

// The effects row's picture, which the relief and the scrolled quad show,
// joins the list before the scene, so that the scene's images bind to it.
bool import_picture(demo::DemoC& demo) {
  using namespace make_scene;
  auto write = [](const std::string& folder) {
    return WriteTexelsPicture((folder + kEffectsPictureFile).c_str(), kEffectsPictureTexels);
  };
  auto import = [&demo] { return ImportPicture(demo.files(), kEffectsPictureFile); };
  return demo::import_from_scratch({kEffectsPictureFile}, write, import) != nullptr;
}

bool rekey(ParamC* param, const demo_animation::FloatKeyS (&keys)[2]) {
  bool ok = true;
  for (const demo_animation::FloatKeyS& key : keys) ok = ok && demo::set_float(param, key.value, demo::ticks(key.seconds), true);
  return ok;
}

bool add_animation_files(demo::DemoC& demo) {
  using namespace demo_animation;
  CountedRef<Node> root = make_scene::AnimationScene();
  if (!import_picture(demo) || !demo::show_scene(demo, player, kSceneName, root.Get())) return false;
  // Integer keys hold their value up to the next key: cuts.
  ParamC* camera = demo::find_param(player, "Attributes", "Camera");
  bool ok = true;
  for (int row = 0; row < kRows; ++row) ok = ok && demo::set_int(camera, row, demo::ticks(row * kRowSeconds), true);
  ParamC* colour = demo::find_param(player, make_scene::kTimelineMaterialName, make_scene::kTimelineColourTrack);
  for (const ColourKeyS& key : kCubeColours) ok = ok && demo::set_color(colour, key.color, demo::ticks(key.seconds), true);
  for (const char* track : {make_scene::kEffectsBillboardSizeTrack, make_scene::kEffectsBillboardHeightTrack})
    ok = ok && rekey(demo::find_param(player, make_scene::kEffectsBillboardsName, track), kBillboardSizes);
  ok = ok && rekey(demo::find_param(player, make_scene::kEffectsReliefName, make_scene::kEffectsReliefHeightTrack),
                   kReliefHeights);
  return ok && rekey(demo::find_param(player, make_scene::kEffectsScrollName, make_scene::kEffectsScrollTrack),
                     kScrollKeys);
}

}  // namespace

QB_DEMO_SECTION(7, add_animation_layer);
QB_DEMO_SECTION(1030, add_animation_files);
