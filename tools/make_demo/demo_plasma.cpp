// The plasma module's effect: from 1 s to 15 s a rippling, warping field of
// colour (the picture made for it, stored in the composition's file list) in
// the upper left of the layout, swaying a little, clear of the free corner
// and of the other sections.
#include "engine/classes/class_ids.h"
#include "engine/model/file_list.h"
#include "tools/make_demo/demo.h"

namespace {

constexpr double kStart = 1.0;
constexpr double kEnd = 15.0;

bool add_plasma(demo::DemoC& demo) {
  // The nested composition's plasma may have stored the picture already.
  FileHandleC* picture = demo.files()->find_by_name(QB_DEMO_PLASMA_PICTURE);
  if (!picture) picture = demo::import_picture(demo, QB_DEMO_PLASMA_PICTURE);
  if (!picture) return false;
  LayerC* layer = demo.add_layer("Plasma", kStart, kEnd);
  EffectC* plasma = demo.add_effect(layer, CLASS_PLASMA_EFFECT, 0, kEnd - kStart);
  if (!plasma || !demo::set_file(demo::find_param(plasma, "Attributes", "Image"), picture)) return false;
  const int32_t last = demo::ticks(kEnd - kStart);
  // 330 x 250 turning by 5 degrees either way stays inside x 80 .. 430,
  // y 240 .. 520.
  return demo::set_vector2(demo::find_param(plasma, "Transform", "Position"), Vector2C(255, 380)) &&
         demo::set_vector2(demo::find_param(plasma, "Attributes", "Size"), Vector2C(330, 250)) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), -5, 0, true) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), 5, last, true);
}

}  // namespace

QB_DEMO_SECTION(200, add_plasma);
