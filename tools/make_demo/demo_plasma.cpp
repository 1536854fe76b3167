// The plasma module's effect: a quad turning and changing colour from 1 s to
// 15 s in the middle of the layout, below the image sections. Without an
// image the plasma draws its grid in the colour alone.
#include "engine/classes/class_ids.h"
#include "tools/make_demo/demo.h"

namespace {

constexpr double kStart = 1.0;
constexpr double kEnd = 15.0;

bool add_plasma(demo::DemoC& demo) {
  LayerC* layer = demo.add_layer("Plasma", kStart, kEnd);
  EffectC* plasma = demo.add_effect(layer, CLASS_PLASMA_EFFECT, 0, kEnd - kStart);
  if (!plasma) return false;
  const int32_t last = demo::ticks(kEnd - kStart);
  // Half its diagonal (300 units) keeps every turn clear of the free corner.
  return demo::set_vector2(demo::find_param(plasma, "Transform", "Position"),
                           Vector2C(demo::kLayoutWidth / 2.0f, demo::kLayoutHeight / 2.0f)) &&
         demo::set_vector2(demo::find_param(plasma, "Attributes", "Size"), Vector2C(480, 360)) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), 0, 0, true) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), 90, last, true) &&
         demo::set_color(demo::find_param(plasma, "Attributes", "Color"), ColorC(1, 0.5f, 0, 1), 0, true) &&
         demo::set_color(demo::find_param(plasma, "Attributes", "Color"), ColorC(0.8f, 0, 0.8f, 1), last, true);
}

}  // namespace

QB_DEMO_SECTION(200, add_plasma);
