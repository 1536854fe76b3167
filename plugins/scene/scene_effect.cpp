/*
 * Each render builds a matrix from Position and Scale, places the corners of the nested layout
 * with it and takes their bounding rectangle. hit_test and get_bbox answer from these stored
 * results, so they describe the last render. draw_nested then changes the outer viewport's two
 * rectangles so that the bounding rectangle spans the nested layout, plays the layers and puts the
 * rectangles back. Parameters are looked up by id and type on every use, and render falls back to
 * defaults where one is missing.
 */
#include "plugins/scene/scene_effect.h"

#include <cmath>
#include <new>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/gizmo.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "plugins/scene/nested_play.h"
#include "plugins/scene/scene_import.h"

namespace {

constexpr uint32_t kEffectChunk = 0x1000;
constexpr uint32_t kTransformChunk = 0x2000;
constexpr uint32_t kAttributesChunk = 0x3000;

enum : int { kTransformGizmo = 0, kAttributesGizmo = 1 };
enum : int { kPositionParam = 0, kScaleParam = 1 };
enum : int { kSceneParam = 0, kClearParam = 1 };

// Half the side of the square drawn for an effect without a composition.
constexpr float kEmptyHalfSide = 25.0f;

// The type number is checked before the cast and has to match P: 1 for ParamIntC, 3 for
// ParamVector2C, 7 for ParamFileC. A missing gizmo, a missing parameter and a parameter of another
// type all give null.
template <class P, int kType>
P* param_of(ParamGizmoC* gizmo, int id) {
  ParamC* param = gizmo ? gizmo->find_param(id) : nullptr;
  return param && param->get_type() == kType ? static_cast<P*>(param) : nullptr;
}

ParamVector2C* vector_param(ParamGizmoC* gizmo, int id) { return param_of<ParamVector2C, 3>(gizmo, id); }

Vector2C vector_at(ParamGizmoC* gizmo, int id, int time, const Vector2C& fallback) {
  Vector2C value = fallback;
  if (ParamVector2C* param = vector_param(gizmo, id)) param->get_value(time, &value);
  return value;
}

// Shifts by origin first, then scales by k, which takes outer units to nested ones. With origin
// (100, 50) and k (4, 4) the point (300, 150) becomes (800, 400).
RectC mapped(const RectC& r, const Vector2C& origin, const Vector2C& k) {
  return RectC(Vector2C((r.min.x - origin.x) * k.x, (r.min.y - origin.y) * k.y),
               Vector2C((r.max.x - origin.x) * k.x, (r.max.y - origin.y) * k.y));
}

}  // namespace

SceneEffectC::SceneEffectC() { build_gizmos(); }

// Passing false marks the gizmo list as not owned, which is what copy and load test before they
// build gizmos for this object.
SceneEffectC::SceneEffectC(EditableC* source) : EffectC(source), gizmos_(false) {}

SceneEffectC::~SceneEffectC() {}

void SceneEffectC::build_gizmos() {
  // The order fixes the indices: transform_gizmo reads slot 0 and attributes_gizmo slot 1, and
  // get_gizmo hands out the same slots.
  gizmos_.adopt({new_param_gizmo(this, "Transform", kTransformGizmo),
                 new_param_gizmo(this, "Attributes", kAttributesGizmo)});
  ParamGizmoC* transform = transform_gizmo();
  ParamGizmoC* attributes = attributes_gizmo();
  if (transform) {
    const Vector2C origin(0, 0), one(1, 1);
    transform->add_param(
        new_param_vector2(transform, "Position", &origin, kPositionParam, 0x81, true, &origin, &origin, 0.1f));
    transform->add_param(new_param_vector2(transform, "Scale", &one, kScaleParam, 0x21, true, &origin, &origin, 0.01f));
  }
  if (attributes) {
    attributes->add_param(
        new_param_file(attributes, "Scene", SuperClassIdC(0), CLASS_SCENE_IMPORT, kSceneParam, 8, true));
    if (ParamIntC* clear = new_param_int(attributes, "Clear Layout", 1, kClearParam, 2, true, 0, 1, 1)) {
      clear->add_label(1, "On");
      clear->add_label(0, "Off");
      attributes->add_param(clear);
    }
  }
}

SceneEffectC* SceneEffectC::create() { return new (std::nothrow) SceneEffectC; }
SceneEffectC* SceneEffectC::create_from(EditableC* source) { return new (std::nothrow) SceneEffectC(source); }

void SceneEffectC::copy(const EditableC* other) {
  const SceneEffectC* o = static_cast<const SceneEffectC*>(other);
  if (o == this) return;
  EffectC::copy(other);
  // A snapshot copies into gizmos of its own, never into the ones it shares.
  if (!gizmos_.owned()) build_gizmos();
  gizmos_.copy_each(o->gizmos_);
}

void SceneEffectC::restore(const EditableC* other) {
  const SceneEffectC* o = static_cast<const SceneEffectC*>(other);
  if (o == this) return;
  EffectC::restore(other);
  gizmos_.restore_fixed(o->gizmos_, is_snapshot());
}

int SceneEffectC::save(FileSaverC* saver) {
  return save_effect_and_gizmos(this, saver, kEffectChunk,
                                {{kTransformChunk, transform_gizmo()}, {kAttributesChunk, attributes_gizmo()}});
}

int SceneEffectC::load(FileLoaderC* loader) {
  // A snapshot loads into gizmos of its own, not into its source's.
  if (!gizmos_.owned()) build_gizmos();
  // The chunks are read into existing gizmos, so if either is still missing after the build,
  // loading ends with 5 before any chunk is read.
  if (!transform_gizmo() || !attributes_gizmo()) return 5;
  return load_effect_and_gizmos(this, loader, kEffectChunk,
                                {{kTransformChunk, transform_gizmo()}, {kAttributesChunk, attributes_gizmo()}});
}

int SceneEffectC::get_gizmo_count() { return 2; }

GizmoC* SceneEffectC::get_gizmo(int index) { return gizmos_.at(index); }

ClassIdC SceneEffectC::get_class_id() { return CLASS_SCENE_EFFECT; }
const char* SceneEffectC::get_class_name() { return "Scene Effect"; }

void SceneEffectC::set_default_file(int time, FileHandleC* file) {
  ParamFileC* scene = param_of<ParamFileC, 7>(attributes_gizmo(), kSceneParam);
  if (!scene) return;
  // The parameter works with the effect's undo for this one change and then gets back the one it
  // had before.
  UndoC* previous = scene->begin_edit(get_undo());
  scene->set_file(time, file);
  scene->set_undo(previous);
}

ParamC* SceneEffectC::get_tool_param(int tool) {
  if (tool == 1) return vector_param(transform_gizmo(), kPositionParam);
  if (tool == 3) return vector_param(transform_gizmo(), kScaleParam);
  return nullptr;
}

bool SceneEffectC::hit_test(const Vector2C& point) { return point_in_quad(corners_, point); }
int SceneEffectC::initialize(int, DeviceContextC*, TimeContextC*) { return 0; }
RectC SceneEffectC::get_bbox() { return bbox_; }
// Hands out the matrix, not the corner points. The pointer leads into this object, and each render
// rewrites what it points to.
Matrix2C* SceneEffectC::get_corners() { return &transform_; }

int SceneEffectC::render(int local_time, DeviceContextC* devices, TimeContextC* time_context) {
  const Vector2C position = vector_at(transform_gizmo(), kPositionParam, local_time, Vector2C(0, 0));
  const Vector2C scale = vector_at(transform_gizmo(), kScaleParam, local_time, Vector2C(1, 1));
  Matrix2C scaling, moving;
  scaling.set_scale(scale);
  moving.set_translation(position);
  // The factors do not commute: swapping them would move the rectangle whenever Position is not 0
  // and Scale is not 1.
  transform_ = scaling * moving;

  // These values stand if the "Scene" parameter is missing. Otherwise one call fills in both the
  // file and the time at which its composition is played.
  FileHandleC* file = nullptr;
  int nested_time = 0;
  if (ParamFileC* param = param_of<ParamFileC, 7>(attributes_gizmo(), kSceneParam))
    param->get_file_time(local_time, &file, &nested_time);
  SceneC* scene = scene_of(file);
  // The rectangle is centred on the origin before the transform. A 640 x 480 layout has corners at
  // ±320 and ±240, which Scale 0.5 at Position (0, 0) brings to ±160 and ±120.
  const float hw = scene ? scene->get_layout_width() * 0.5f : kEmptyHalfSide;
  const float hh = scene ? scene->get_layout_height() * 0.5f : kEmptyHalfSide;
  const Vector2C unit[4] = {Vector2C(-hw, -hh), Vector2C(hw, -hh), Vector2C(hw, hh), Vector2C(-hw, hh)};
  for (int i = 0; i < 4; ++i) corners_[i] = transform_ * unit[i];
  // Starts from a real corner, so neither the origin nor the last frame's rectangle gets into the
  // result. Taking the minimum and maximum over all four corners keeps min below max even when a
  // negative Scale swaps the sides.
  bbox_ = RectC(corners_[0], corners_[0]);
  for (const Vector2C& c : corners_) {
    bbox_.min = Vector2C(std::fmin(bbox_.min.x, c.x), std::fmin(bbox_.min.y, c.y));
    bbox_.max = Vector2C(std::fmax(bbox_.max.x, c.x), std::fmax(bbox_.max.y, c.y));
  }
  int clear = 1;
  if (ParamIntC* param = param_of<ParamIntC, 1>(attributes_gizmo(), kClearParam)) param->get_value(local_time, &clear);
  // Must follow the bounding rectangle's computation, because draw_nested reads bbox_ for its
  // mapping.
  if (scene) draw_nested(scene, nested_time, clear == 1, devices, time_context);
  return 0;
}

void SceneEffectC::draw_nested(SceneC* scene, int time, bool clear, DeviceContextC* devices,
                               TimeContextC* time_context) {
  GraphicsDeviceC* device = graphics_device_of(devices);
  auto* viewport =
      device ? static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID)) : nullptr;
  if (!viewport) return;
  const float sw = float(scene->get_layout_width());
  const float sh = float(scene->get_layout_height());
  const float bw = std::fabs(bbox_.max.x - bbox_.min.x);
  const float bh = std::fabs(bbox_.max.y - bbox_.min.y);
  // A rectangle of no width or height (Scale 0, an empty layout) would map to infinities.
  if (!(bw > 0 && bh > 0 && sw > 0 && sh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) return;
  // Entered before the viewport is touched, so a refused composition leaves it unchanged. The
  // object has to live until the layers are played, since its destructor takes the composition off
  // the stack.
  NestedPlayC play(scene);
  if (!play.entered()) return;

  // Both rectangles are copied by value, as they are needed for the mapping and again for
  // restoring at the end.
  const RectC layout = *viewport->get_layout_rect();
  const RectC port = *viewport->get_viewport_rect();
  // Nested units per outer unit. A 640 x 480 layout in a bounding rectangle from (240, -120) to
  // (560, 120) gives k (2, 2). An outer viewport from (-400, -300) to (400, 300) then maps to
  // (-1280, -360) to (320, 840), and clipping leaves (0, 0) to (320, 480), the half of the
  // composition that is in view.
  const Vector2C k(sw / bw, sh / bh);
  const RectC whole(Vector2C(0, 0), Vector2C(sw, sh));
  viewport->set_viewport_rect(whole.clipped(mapped(port, bbox_.min, k)));
  // The layout rectangle is mapped but not clipped: the projection comes from it, so cutting it
  // would change the scale of the picture instead of hiding a part.
  viewport->set_layout_rect(mapped(layout, bbox_.min, k));

  auto* gui = clear ? static_cast<GUIDrawInterfaceC*>(device->query_interface(GUIDRAW_SUPERCLASS_ID)) : nullptr;
  if (gui) {
    // begin sets the projection of the mapped layout and the fill covers the
    // clipped viewport rectangle: the paint stays inside the nested area.
    gui->begin();
    gui->fill(scene->get_layout_color());
    gui->end();
  }
  play.play(time, devices, time_context);
  // The outer frame goes on with this same viewport. A return added between the mapping and this
  // point would leave it in nested units for whatever is drawn next.
  viewport->set_viewport_rect(port);
  viewport->set_layout_rect(layout);
}
