// The scene plug-ins: from 2 s to 14 s a nested composition, with a plasma
// of its own (turning, over the plasma's picture) on a dark blue layout, is played through a Scene Effect in the
// lower right corner, growing slowly. The player registers the scene classes
// in its init, which this writer does not run, so the section does.
#include "engine/classes/class_family.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/model/effect.h"
#include "engine/model/file_list.h"
#include "engine/model/scene.h"
#include "engine/model/scene_file.h"
#include "plugins/scene/scene_plugins.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_scene.h"

namespace {

using namespace demo_scene;

// A "Scene" file of the demo's tempo and the section's length; null on failure.
FileHandleC* add_scene_file(demo::DemoC& demo, SceneC** nested) {
  DataBlockC* object = create_of_family(demo.registry(), CLASS_SCENE_IMPORT, ClassFamilyE::file);
  auto* file = static_cast<ImportableC*>(object);
  *nested = scene_of(file);
  if (!*nested) {
    if (object) object->release();
    return nullptr;
  }
  file->create_new(nullptr);
  (*nested)->set_name("Nested view");
  (*nested)->set_tempo(120, 4, 2, 4);
  (*nested)->set_length(demo::ticks(kEnd - kStart));
  (*nested)->set_layout_size(kNestedWidth, kNestedHeight);
  (*nested)->set_layout_color(ColorC(kNestedColor[0], kNestedColor[1], kNestedColor[2], 1.0f));
  return demo.files()->add_file(file, 0);
}

bool add_nested_plasma(demo::DemoC& nested) {
  // Without the plasma module the nested composition shows its colour alone.
  if (!nested.registry()->find_desc(CLASS_PLASMA_EFFECT)) return true;
  // The picture made for the plasma, one entry shared with the plasma section.
  FileHandleC* picture = nested.files()->find_by_name(QB_DEMO_PLASMA_PICTURE);
  if (!picture) picture = demo::import_picture(nested, QB_DEMO_PLASMA_PICTURE);
  LayerC* layer = nested.add_layer("Nested plasma", 0, kEnd - kStart);
  EffectC* plasma = nested.add_effect(layer, CLASS_PLASMA_EFFECT, 0, kEnd - kStart);
  const int32_t last = demo::ticks(kEnd - kStart);
  return plasma && demo::set_file(demo::find_param(plasma, "Attributes", "Image"), picture) &&
         demo::set_vector2(demo::find_param(plasma, "Transform", "Position"),
                           Vector2C(kNestedWidth / 2.0f, kNestedHeight / 2.0f)) &&
         demo::set_vector2(demo::find_param(plasma, "Attributes", "Size"), Vector2C(400, 300)) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), 0, 0, true) &&
         demo::set_float(demo::find_param(plasma, "Transform", "Rotation"), -180, last, true);
}

bool add_scene(demo::DemoC& demo) {
  if (!demo.registry()->find_desc(CLASS_SCENE_EFFECT)) scene_plugins::register_classes(demo.registry());
  SceneC* nested = nullptr;
  FileHandleC* file = add_scene_file(demo, &nested);
  demo::DemoC inside(demo.registry(), nested, demo.files());
  if (!file || !add_nested_plasma(inside)) return false;
  LayerC* layer = demo.add_layer("Nested view", kStart, kEnd);
  EffectC* view = demo.add_effect(layer, CLASS_SCENE_EFFECT, 0, kEnd - kStart);
  if (!view) return false;
  view->set_default_file(0, file);
  const int32_t last = demo::ticks(kEnd - kStart);
  return demo::set_vector2(demo::find_param(view, "Transform", "Position"), Vector2C(kCentreX, kCentreY)) &&
         demo::set_vector2(demo::find_param(view, "Transform", "Scale"), Vector2C(kScaleFrom, kScaleFrom), 0, true) &&
         demo::set_vector2(demo::find_param(view, "Transform", "Scale"), Vector2C(kScaleTo, kScaleTo), last, true);
}

}  // namespace

QB_DEMO_SECTION(150, add_scene);
