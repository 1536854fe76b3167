// The Render State effect: from 6 s to 12 s whatever lies between its two
// layers (order 150: the nested composition's view) is drawn as lines. The state is pushed and
// set before and popped after, so the layers on top keep theirs.
#include "engine/classes/class_ids.h"
#include "plugins/renderstate/render_state_effect.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_scene.h"

namespace {

constexpr double kStart = demo_scene::kLinesFrom;
constexpr double kEnd = demo_scene::kLinesTo;
constexpr int kPolygonModeLine = 1;

EffectC* add_command_layer(demo::DemoC& demo, const char* name, int command) {
  LayerC* layer = demo.add_layer(name, kStart, kEnd);
  EffectC* effect = demo.add_effect(layer, CLASS_RENDER_STATE_EFFECT, 0, kEnd - kStart);
  return demo::set_int(demo::find_param(effect, "Commands", "Command"), command) ? effect : nullptr;
}

bool add_state_push(demo::DemoC& demo) {
  EffectC* effect = add_command_layer(demo, "Lines on", COMMAND_PUSH_SET);
  // Switching the kind on builds its gizmo with the kind's defaults.
  return effect && demo::set_int(demo::find_param(effect, "Commands", "Misc State"), 1) &&
         demo::set_int(demo::find_param(effect, "Misc State", "Render Mode"), kPolygonModeLine);
}

bool add_state_pop(demo::DemoC& demo) { return add_command_layer(demo, "Lines off", COMMAND_POP) != nullptr; }

}  // namespace

QB_DEMO_SECTION(140, add_state_pop);
QB_DEMO_SECTION(160, add_state_push);
