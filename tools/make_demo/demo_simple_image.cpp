// The Simple Image effect: from 0.5 s to 14 s the setup dialog's picture,
// stored in the composition's file list, drifts and turns a little in the
// upper right of the layout, tinted from white to a pale gold.
#include "engine/classes/class_ids.h"
#include "engine/model/effect.h"
#include "tools/make_demo/demo.h"

namespace {

constexpr double kStart = 0.5;
constexpr double kEnd = 14.0;

bool add_simple_image(demo::DemoC& demo) {
  FileHandleC* file = demo::import_picture(demo, QB_DEMO_PICTURE);
  if (!file) return false;
  LayerC* layer = demo.add_layer("Simple Image", kStart, kEnd);
  EffectC* image = demo.add_effect(layer, CLASS_SIMPLE_IMAGE_EFFECT, 0, kEnd - kStart);
  if (!image) return false;
  image->set_default_file(0, file);
  const int32_t last = demo::ticks(kEnd - kStart);
  // The picture (300 x 167) stays inside x 450 .. 790, y 380 .. 580 while it
  // turns, clear of the free corner at the top left.
  return demo::set_vector2(demo::find_param(image, "Transform", "Position"), Vector2C(600, 470), 0, true) &&
         demo::set_vector2(demo::find_param(image, "Transform", "Position"), Vector2C(630, 490), last, true) &&
         demo::set_float(demo::find_param(image, "Transform", "Rotation"), -8, 0, true) &&
         demo::set_float(demo::find_param(image, "Transform", "Rotation"), 8, last, true) &&
         demo::set_color(demo::find_param(image, "Attributes", "Fill Color"), ColorC(1, 1, 1, 1), 0, true) &&
         demo::set_color(demo::find_param(image, "Attributes", "Fill Color"), ColorC(1, 0.9f, 0.6f, 1), last, true);
}

}  // namespace

QB_DEMO_SECTION(100, add_simple_image);
