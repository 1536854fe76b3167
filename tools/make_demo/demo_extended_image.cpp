// The Extended Image effect: a bordered, turning square in the lower left
// with a fading echo trailing behind it, for the first act. It shows no
// file, so it draws its 50 x 50 quad in the fill colour, scaled up. It lies
// above the cube's layer: its border writes no depth, so a floor drawn after
// it would cover the border wherever the two meet.
#include "engine/classes/class_ids.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "plugins/image/blur_gizmo.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_extended_image.h"

namespace {

constexpr int kLinear = BlurGizmoC::LINEAR;

bool add_extended_image(demo::DemoC& demo) {
  const demo::ActSpanS act = demo::act(demo::ActE::first);
  LayerC* layer = demo.add_layer("Echo", act.start, act.end);
  EffectC* e = demo.add_effect(layer, CLASS_EXTENDED_IMAGE_EFFECT, 0, act.end - act.start);
  if (!e) return false;
  auto param = [e](const char* gizmo, const char* name) { return demo::find_param(e, gizmo, name); };
  const double end = demo::ticks(act.end - act.start);
  bool ok = demo::set_vector2(param("Transform", "Position"), Vector2C(demo_extended_image::kCentreX, demo_extended_image::kCentreY)) &&
            demo::set_vector2(param("Transform", "Scale"), Vector2C(1.6f, 1.6f)) &&
            demo::set_float(param("Transform", "Rotation"), 0, 0, true) &&
            demo::set_float(param("Transform", "Rotation"), 360, int32_t(end), true) &&
            demo::set_vector2(param("Transform", "UL Shift"), Vector2C(-10, 0)) &&
            demo::set_color(param("Attributes", "Fill Color"), ColorC(1.0f, 0.6f, 0.1f, 1));
  // Counter-clockwise copies show only with "Culling" 0; blending lets the echo fade.
  ok = ok && demo::set_int(param("Render", "Culling"), 0) && demo::set_int(param("Render", "Blending"), 1) &&
       demo::set_int(param("Border", "Border"), 1) && demo::set_int(param("Border", "Size"), 3) &&
       demo::set_color(param("Border", "Color"), ColorC(1, 1, 1, 1));
  // The "Blur" members share names across groups: they are set by id.
  GizmoC* blur = e->get_gizmo(4);
  const int rotation = BlurGizmoC::group_id(BlurGizmoC::ROTATION);
  ok = ok && blur && demo::set_int(blur->get_param(BlurGizmoC::ENABLED), 1) &&
       demo::set_int(blur->get_param(rotation), 1) && demo::set_int(blur->get_param(rotation + 1), 5) &&
       demo::set_float(blur->get_param(rotation + 2), 0) && demo::set_float(blur->get_param(rotation + 3), -60) &&
       demo::set_int(blur->get_param(rotation + 4), kLinear) &&
       demo::set_float(blur->get_param(rotation + 5), 0.18f) && demo::set_int(blur->get_param(rotation + 6), kLinear);
  return ok;
}

}  // namespace

QB_DEMO_SECTION(8, add_extended_image);
