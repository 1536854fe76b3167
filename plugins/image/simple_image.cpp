/*
 * Draws one textured or plainly coloured quad as an effect with two gizmos, one for placement and
 * one for image, colour and region. render evaluates both gizmos and stores the placement,
 * corners, box, selection and colour in the effect; hit_test, get_bbox and get_corners answer from
 * that stored state. The two gizmos sit at fixed places in gizmos_, 0 for the transform and 1 for
 * the attributes, and the typed accessors cast on that basis. An effect either owns its pair, made
 * by own_gizmos, or shares a source's through restore. The geometry and parameter work is left to
 * the helpers of simple_image_parts.
 */
#include "plugins/image/simple_image.h"

#include <new>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"

constexpr PluginClass::ClassInfoS SimpleImageDescC::info{
    PluginClass::CLASS_TYPE_EFFECT,
    plugin_class_id(0),
    SuperClassIdC(class_ids::kSuperEffect),
    "ZRK Simple Image",
    "ZRK Simple Image Effect",
    "res://SimpleImageHelp.html",
    nullptr,
    0,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {

// constinit has the descriptor built at compile time, so simple_image_desc can be called during
// static initialisation elsewhere without depending on its order.
constinit SimpleImageDescC simple_image_descriptor;

// The chunk ids are part of the file format. save and load both use these constants, so changing
// one cuts off what was stored under the old id.
constexpr uint32_t kEffectChunk = 0x1000;
constexpr uint32_t kTransformChunk = 0x2000;
constexpr uint32_t kAttributesChunk = 0x3000;
constexpr uint32_t kImageFlags = kTextureLinear | kTextureClamp;

}  // namespace

DataBlockC* SimpleImageDescC::create() { return new (std::nothrow) SimpleImageEffectC; }
PluginClass::ClassDescC* simple_image_desc() { return &simple_image_descriptor; }

SimpleImageAttributesGizmoC* SimpleImageAttributesGizmoC::create() {
  return new (std::nothrow) SimpleImageAttributesGizmoC;
}

SimpleImageAttributesGizmoC* SimpleImageAttributesGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) SimpleImageAttributesGizmoC(source);
}

// Passes itself to the shared helper, which forwards to GizmoC directly and so does not come back
// to this override.
int SimpleImageAttributesGizmoC::notify_changed(int param_id, int time) {
  return notify_image_attributes_changed(this, param_id, time);
}

// The result is not checked here. If the gizmos could not be made, a later copy or load tries
// again.
SimpleImageEffectC::SimpleImageEffectC() { own_gizmos(); }

// The list starts as one that does not own its gizmos, and none are created here.
SimpleImageEffectC::SimpleImageEffectC(EditableC* source) : EffectC(source), gizmos_(false) {}

SimpleImageEffectC::~SimpleImageEffectC() {}

// Builds both gizmos completely before gizmos_ is touched, so a failure leaves the list as it was.
// An effect that already owns its pair keeps it, which makes repeated calls harmless to existing
// parameter values.
bool SimpleImageEffectC::own_gizmos() {
  if (gizmos_.owned() && gizmos_.count() == 2) return true;
  ParamGizmoC* transform = new_param_gizmo(this, "Transform", 0);
  auto* attributes = new (std::nothrow) SimpleImageAttributesGizmoC(this, "Attributes", 1);
  // The null tests come first, so the parameter helpers run only with both gizmos present.
  if (!transform || !attributes || !add_image_transform_params(transform) ||
      !add_image_attribute_params(attributes)) {
    if (transform) transform->release();
    if (attributes) attributes->release();
    return false;
  }
  // The order matters: transform_gizmo() reads place 0 and attributes_gizmo() place 1, and both
  // cast without a check. The ids given above, 0 and 1, agree with these places.
  gizmos_.adopt({transform, attributes});
  return true;
}

SimpleImageEffectC* SimpleImageEffectC::create() { return new (std::nothrow) SimpleImageEffectC; }

SimpleImageEffectC* SimpleImageEffectC::create_from(EditableC* source) {
  return new (std::nothrow) SimpleImageEffectC(source);
}

void SimpleImageEffectC::copy(const EditableC* other) {
  // The cast is unchecked, so the caller must pass another SimpleImageEffectC.
  const SimpleImageEffectC& o = *static_cast<const SimpleImageEffectC*>(other);
  if (&o == this) return;
  EffectC::copy(other);
  // A snapshot copies into gizmos of its own, never into the ones it shares.
  if (own_gizmos()) gizmos_.copy_each(o.gizmos_);
}

void SimpleImageEffectC::restore(const EditableC* other) {
  const SimpleImageEffectC& o = *static_cast<const SimpleImageEffectC*>(other);
  if (&o == this) return;
  EffectC::restore(other);
  gizmos_.restore_fixed(o.gizmos_, is_snapshot());
}

int SimpleImageEffectC::save(FileSaverC* saver) {
  return save_effect_and_gizmos(this, saver, kEffectChunk,
                                {{kTransformChunk, transform_gizmo()}, {kAttributesChunk, attributes_gizmo()}});
}

int SimpleImageEffectC::load(FileLoaderC* loader) {
  // The chunks are read into existing gizmos, so these are made first. Without them load returns 5
  // before reading anything, which also keeps a snapshot from loading into shared gizmos.
  if (!own_gizmos()) return 5;
  return load_effect_and_gizmos(this, loader, kEffectChunk,
                                {{kTransformChunk, transform_gizmo()}, {kAttributesChunk, attributes_gizmo()}});
}

// The number is fixed and does not follow the list, which is still empty in a new snapshot.
int SimpleImageEffectC::get_gizmo_count() { return 2; }

GizmoC* SimpleImageEffectC::get_gizmo(int index) { return gizmos_.at(index); }

ClassIdC SimpleImageEffectC::get_class_id() { return CLASS_SIMPLE_IMAGE_EFFECT; }
const char* SimpleImageEffectC::get_class_name() { return "ZRK Simple Image"; }

void SimpleImageEffectC::set_default_file(int time, FileHandleC* file) {
  set_image_source(attributes_gizmo(), get_undo(), time, file);
}

ParamC* SimpleImageEffectC::get_tool_param(int tool) {
  // A snapshot may have no gizmos yet, and then there is no parameter to offer.
  if (!transform_gizmo()) return nullptr;
  switch (tool) {
    case 1: return transform_gizmo()->find_param(IMAGE_POSITION);
    case 2: return transform_gizmo()->find_param(IMAGE_ROTATION);
    case 3: return transform_gizmo()->find_param(IMAGE_SCALE);
    case 4: return transform_gizmo()->find_param(IMAGE_PIVOT);
  }
  return nullptr;
}

int SimpleImageEffectC::on_param_changed(int gizmo_id, int param_id, int time) {
  return EffectC::on_param_changed(gizmo_id, param_id, time);
}

bool SimpleImageEffectC::hit_test(const Vector2C& point) { return quad_hit_test(corners_, point); }

int SimpleImageEffectC::initialize(int, DeviceContextC*, TimeContextC*) { return 0; }

// The order of steps matters. The image comes before the quad, because its size sets the corners,
// and the stored state is complete before the device is looked for, so hit tests and the box
// follow the frame even without a viewport.
int SimpleImageEffectC::render(int local_time, DeviceContextC* devices, TimeContextC* time_context) {
  ParamGizmoC::prefetch_lists({transform_gizmo(), attributes_gizmo()});
  // Each gizmo's parameters looked up once, for all the evaluations below.
  const ImageParamsS transform = image_params(transform_gizmo());
  const ImageParamsS attributes = image_params(attributes_gizmo());
  transform_ = image_placement(transform, local_time);
  read_param<ParamIntC, 1>(attributes.by_id[IMAGE_SELECTION], local_time, &selection_);
  Vector2C half_size;
  ImageImportableC* image = evaluate_image_source(attributes, local_time, devices, time_context, &half_size);
  // Without an image half_size is (25, 25), which still yields a quad.
  place_image_quad(transform_, half_size, corners_, &bbox_);
  read_param<ParamColorC, 5>(attributes.by_id[IMAGE_FILL_COLOR], local_time, &fill_colour_);

  DeviceInterfaceC* device = nullptr;
  ViewportInterfaceC* viewport = image_viewport(devices, &device);
  if (!viewport) return 0;
  // The projection is fitted to the quad's own bounding box, so the box just computed is needed
  // here.
  set_image_ortho(viewport, bbox_);
  if (image) {
    image->bind_texture_with_flags(device, kImageFlags);
    glEnable(GL_TEXTURE_2D);
  } else {
    // Texturing may still be on from earlier drawing, and the quad would then sample a texture
    // that is not its own.
    glDisable(GL_TEXTURE_2D);
  }
  float coords[4][2];
  // Worked out before glBegin, since only vertex-related GL calls are allowed between glBegin and
  // glEnd.
  image_texture_coords(attributes, local_time, selection_, image, coords);
  // glColor4fv reads four consecutive floats, so the components are put in a plain array.
  const float colour[4] = {fill_colour_.r, fill_colour_.g, fill_colour_.b, fill_colour_.a};
  glColor4fv(colour);
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    // The texture coordinate must precede its vertex, because glVertex2f takes the current one.
    // Index k pairs both arrays, which share one corner order.
    glTexCoord2f(coords[k][0], coords[k][1]);
    glVertex2f(corners_[k].x, corners_[k].y);
  }
  glEnd();
  return 0;
}

RectC SimpleImageEffectC::get_bbox() { return bbox_; }
Matrix2C* SimpleImageEffectC::get_corners() { return &transform_; }
