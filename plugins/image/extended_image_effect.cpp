/*
 * Builds, stores and draws an image effect made of five gizmos held in one list. render lets the
 * render, border and blur gizmos cache their values, evaluates the image, and turns each blur pass
 * into a quad for the image and one for its outline. The bounds of these quads set the
 * orthographic view, and draw then sends them to OpenGL. Copies, box, placement matrix and
 * selection stay in members, so hit_test, get_bbox and get_corners answer from the last render.
 */
#include "plugins/image/extended_image_effect.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <new>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "platform/random.h"
#include "plugins/image/simple_image_parts.h"

constexpr PluginClass::ClassInfoS ExtendedImageDescC::info{
    PluginClass::CLASS_TYPE_EFFECT,
    plugin_class_id(0x11),
    SuperClassIdC(class_ids::kSuperEffect),
    "ZRK Extended Image",
    "ZRK Extended Image Effect",
    "res://ExtendedImageHelp.html",
    nullptr,
    0,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {

// Built at compile time, so its address can be handed out even while other static objects are
// still being constructed.
constinit ExtendedImageDescC extended_image_descriptor;

constexpr uint32_t kEffectChunk = 0x1000;
// Gizmo g is stored in chunk 0x2000 + g x 0x1000.
constexpr uint32_t kFirstGizmoChunk = 0x2000;
constexpr uint32_t kGizmoChunkStep = 0x1000;
constexpr uint32_t kImageFlags = kTextureLinear | kTextureClamp;

// The border pushes each corner outward along both axes.
constexpr float kOutward[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// Names follow the order of the ids, clockwise from upper-left: k = 2 gives "BR Shift" with id 4 +
// 2 = 6. On false some shifts may already be in the gizmo; own_gizmos then releases the whole
// gizmo.
bool add_corner_shifts(ParamGizmoC* transform) {
  static constexpr const char* kNames[] = {"UL Shift", "UR Shift", "BR Shift", "BL Shift"};
  const Vector2C zero;
  for (int k = 0; k < 4; ++k) {
    ParamVector2C* shift = new_param_vector2(transform, kNames[k], &zero, IMAGE_UL_SHIFT + k, 1, true, &zero, &zero, 1.0f);
    if (!shift) return false;
    transform->add_param(shift);
  }
  return true;
}

// Checks the type code before the cast, since find_param returns the base type. A missing gizmo or
// parameter, or one of another type, gives a default vector, which means no shift.
Vector2C vector_at(ParamGizmoC* gizmo, int id, int time) {
  Vector2C value;
  ParamC* param = gizmo ? gizmo->find_param(id) : nullptr;
  if (param && param->get_type() == 3) static_cast<ParamVector2C*>(param)->get_value(time, &value);
  return value;
}

void set_color(const ColorC& c) { glColor4f(c.r, c.g, c.b, c.a); }

}  // namespace

DataBlockC* ExtendedImageDescC::create() { return new (std::nothrow) ExtendedImageEffectC; }
PluginClass::ClassDescC* extended_image_desc() { return &extended_image_descriptor; }

ExtendedImageAttributesGizmoC* ExtendedImageAttributesGizmoC::create() {
  return new (std::nothrow) ExtendedImageAttributesGizmoC;
}

ExtendedImageAttributesGizmoC* ExtendedImageAttributesGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) ExtendedImageAttributesGizmoC(source);
}

int ExtendedImageAttributesGizmoC::notify_changed(int param_id, int time) {
  return notify_image_attributes_changed(this, param_id, time);
}

ExtendedImageEffectC::ExtendedImageEffectC() { own_gizmos(); }

ExtendedImageEffectC::ExtendedImageEffectC(EditableC* source) : EffectC(source), gizmos_(false) {}

ExtendedImageEffectC::~ExtendedImageEffectC() {}

// Returns at once when the list already owns a full set, so copy and load can call it freely. A
// list that is shared or empty is replaced by five new gizmos with default parameters.
bool ExtendedImageEffectC::own_gizmos() {
  if (gizmos_.owned() && gizmos_.count() == kGizmoCount) return true;
  ParamGizmoC* transform = new_param_gizmo(this, "Transform", 0);
  auto* attributes = new (std::nothrow) ExtendedImageAttributesGizmoC(this, "Attributes", 1);
  auto* render = new (std::nothrow) RenderGizmoC(this);
  auto* border = new (std::nothrow) BorderGizmoC(this);
  auto* blur = new (std::nothrow) BlurGizmoC(this);
  // The order must be that of GizmoE: the accessors cast the gizmo at each index to its concrete
  // class without a check.
  GizmoC* made[kGizmoCount] = {transform, attributes, render, border, blur};
  // The null tests come first because the && chain stops at the first false, so no later call goes
  // through a null pointer.
  const bool complete = transform && attributes && render && border && blur && add_image_transform_params(transform) &&
                        add_corner_shifts(transform) && add_image_attribute_params(attributes) &&
                        render->complete() && border->complete() && blur->complete();
  if (!complete) {
    // The list has not adopted the gizmos yet, so those that were made must be released here.
    for (GizmoC* gizmo : made)
      if (gizmo) gizmo->release();
    return false;
  }
  gizmos_.adopt(ChildVectorT<GizmoC>(std::begin(made), std::end(made)));
  return true;
}

ExtendedImageEffectC* ExtendedImageEffectC::create() { return new (std::nothrow) ExtendedImageEffectC; }

ExtendedImageEffectC* ExtendedImageEffectC::create_from(EditableC* source) {
  return new (std::nothrow) ExtendedImageEffectC(source);
}

void ExtendedImageEffectC::copy(const EditableC* other) {
  const ExtendedImageEffectC& o = *static_cast<const ExtendedImageEffectC*>(other);
  if (&o == this) return;
  EffectC::copy(other);
  // A snapshot copies into gizmos of its own, never into the ones it shares.
  if (own_gizmos()) gizmos_.copy_each(o.gizmos_);
}

void ExtendedImageEffectC::restore(const EditableC* other) {
  const ExtendedImageEffectC& o = *static_cast<const ExtendedImageEffectC*>(other);
  if (&o == this) return;
  EffectC::restore(other);
  gizmos_.restore_fixed(o.gizmos_, is_snapshot());
}

int ExtendedImageEffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kEffectChunk, 1);
  if (out.ok()) out.keep(EffectC::save(saver));
  out.end();
  // A missing gizmo still gets its begin and end, leaving a chunk without contents instead of
  // leaving the chunk out.
  for (int i = 0; i < kGizmoCount; ++i) {
    out.begin(kFirstGizmoChunk + kGizmoChunkStep * static_cast<uint32_t>(i), 1);
    if (GizmoC* gizmo = gizmos_.at(i)) out.save(gizmo);
    out.end();
  }
  return out.result();
}

int ExtendedImageEffectC::load(FileLoaderC* loader) {
  // Comes before reading so that a snapshot fills gizmos of its own and leaves those it shared
  // unchanged. It also ensures that the index lookup below finds a gizmo.
  if (!own_gizmos()) return 5;
  const int code = for_each_chunk(loader, [&] {
    const uint32_t id = loader->get_chunk_id();
    int result = 0;
    if (loader->get_chunk_version() == 1) {
      if (id == kEffectChunk) {
        result = EffectC::load(loader);
      } else if (id >= kFirstGizmoChunk && (id - kFirstGizmoChunk) % kGizmoChunkStep == 0) {
        // For id 0x4000 this is (0x4000 - 0x2000) / 0x1000 = 2, the render gizmo; 0x7000 gives 5
        // and is passed over with result 0. The test of id above keeps the unsigned subtraction
        // from wrapping.
        const uint32_t index = (id - kFirstGizmoChunk) / kGizmoChunkStep;
        if (index < static_cast<uint32_t>(kGizmoCount)) result = gizmos_.at(int(index))->load(loader);
      }
    }
    return result;
  });
  if (code != 0) return code;
  return 0;
}

int ExtendedImageEffectC::get_gizmo_count() { return kGizmoCount; }

GizmoC* ExtendedImageEffectC::get_gizmo(int index) {
  return gizmos_.at(index);
}

ClassIdC ExtendedImageEffectC::get_class_id() { return CLASS_EXTENDED_IMAGE_EFFECT; }
const char* ExtendedImageEffectC::get_class_name() { return "ZRK Extended Image"; }

void ExtendedImageEffectC::set_default_file(int time, FileHandleC* file) {
  set_image_source(attributes(), get_undo(), time, file);
}

ParamC* ExtendedImageEffectC::get_tool_param(int tool) {
  static constexpr int kToolParams[] = {IMAGE_POSITION, IMAGE_ROTATION, IMAGE_SCALE, IMAGE_PIVOT};
  if (!transform() || tool < 1 || tool > 4) return nullptr;
  return transform()->find_param(kToolParams[tool - 1]);
}

int ExtendedImageEffectC::on_param_changed(int gizmo_id, int param_id, int time) {
  return EffectC::on_param_changed(gizmo_id, param_id, time);
}

// The front copy comes from the highest pass that was drawn, because render counts passes down.
// With the border off its outline equals the image quad, so the test still works.
bool ExtendedImageEffectC::hit_test(const Vector2C& point) {
  return !copies_.empty() && quad_hit_test(copies_.front().corners + ImageQuadC::kBorder, point);
}

int ExtendedImageEffectC::initialize(int, DeviceContextC*, TimeContextC*) { return 0; }

// Computes the corners of one pass and appends them. The transform and corner shifts are read at
// the pass's own time, whereas the border uses the values cached for the render time. The colour
// starts as the fill, so what setup_pass leaves alone keeps the fill's value.
bool ExtendedImageEffectC::add_copy(int pass, int time, const Vector2C base[4], const ColorC& fill) {
  Matrix2C pass_matrix;
  ImageQuadC copy;
  copy.color = fill;
  int pass_time = time;
  if (!blur()->setup_pass(pass, &pass_matrix, &copy.color, &pass_time)) return false;
  transform_ = image_placement(transform(), pass_time);
  // The left factor acts on a corner first, so the blur's matrix works on the untransformed image
  // and the placement follows. Swapping them would apply the echo steps after the placement.
  const Matrix2C full = pass_matrix * transform_;
  // In corner order: lower-left, lower-right, upper-right, upper-left.
  const Vector2C shifts[4] = {vector_at(transform(), IMAGE_BL_SHIFT, pass_time),
                              vector_at(transform(), IMAGE_BR_SHIFT, pass_time),
                              vector_at(transform(), IMAGE_UR_SHIFT, pass_time),
                              vector_at(transform(), IMAGE_UL_SHIFT, pass_time)};
  BorderGizmoC* frame = border();
  const float size = static_cast<float>(frame->size());
  for (int k = 0; k < 4; ++k) {
    Vector2C& image = copy.corners[ImageQuadC::kImage + k];
    Vector2C& outline = copy.corners[ImageQuadC::kBorder + k];
    image = base[k] + shifts[k];
    // The push outward happens before the matrix, so the border's width scales and turns with the
    // image. With size 2 and no shifts, a lower-left base corner (-50, -30) becomes (-52, -32).
    // The image's own corner shift is added too, so the outline follows a distorted image.
    outline = frame->enabled()
                  ? base[k] + frame->shift(k) + shifts[k] + Vector2C(kOutward[k][0], kOutward[k][1]) * size
                  : image;
    image *= full;
    outline *= full;
  }
  copies_.push_back(copy);
  return true;
}

int ExtendedImageEffectC::render(int local_time, DeviceContextC* devices, TimeContextC* time_context) {
  // Cleared before the early return, so a render without gizmos leaves no old copies for hit_test
  // to find.
  copies_.clear();
  if (!gizmos_.at(0)) return 0;
  // These updates must precede the pass loop: get_pass_count, setup_pass and the border accessors
  // take no render time and rely on what was cached here.
  render_gizmo()->update(local_time);
  border()->update(local_time);
  blur()->update(local_time);
  Vector2C half_size;
  ImageImportableC* image = evaluate_image_source(attributes(), local_time, devices, time_context, &half_size);
  Vector2C base[4];
  image_base_corners(half_size, base);

  ColorC fill(1, 1, 1, 1);
  // White stays in place when the parameter is missing or not a colour, which leaves the texture's
  // colours unchanged.
  if (ParamC* param = attributes()->find_param(IMAGE_FILL_COLOR))
    if (param->get_type() == 5) static_cast<ParamColorC*>(param)->get_value(local_time, &fill);
  // Unlike the fill, the selection is a member and keeps its former value when the parameter is
  // missing or not an integer.
  if (ParamC* param = attributes()->find_param(IMAGE_SELECTION))
    if (param->get_type() == 1) static_cast<ParamIntC*>(param)->get_value(local_time, &selection_);
  // The same local time gives the same random blur on every run.
  platform::seed(static_cast<uint32_t>(local_time));

  // Starts inverted so that the first copy's bounds replace both corners; a start at zero would
  // force the origin into the box.
  bbox_ = RectC(Vector2C(FLT_MAX, FLT_MAX), Vector2C(-FLT_MAX, -FLT_MAX));
  // Counts down so that pass 0 is appended last and its image is drawn over the other copies. A
  // pass count of 0 skips the loop.
  for (int pass = blur()->get_pass_count() - 1; pass >= 0; --pass) {
    if (!add_copy(pass, local_time, base, fill)) continue;
    // Eight corners are the image's four and the outline's four, so the view also takes in the
    // border.
    const RectC box = bounds_of(copies_.back().corners, 8);
    bbox_.min = Vector2C(std::min(bbox_.min.x, box.min.x), std::min(bbox_.min.y, box.min.y));
    bbox_.max = Vector2C(std::max(bbox_.max.x, box.max.x), std::max(bbox_.max.y, box.max.y));
  }

  DeviceInterfaceC* device = nullptr;
  ViewportInterfaceC* viewport = image_viewport(devices, &device);
  if (!viewport) return 0;
  if (copies_.empty()) {
    // The inverted empty box would make a projection of infinite planes.
    render_gizmo()->clear_buffers();
    render_gizmo()->apply();
    return 0;
  }
  set_image_ortho(viewport, bbox_);
  draw(device, image, local_time);
  return 0;
}

void ExtendedImageEffectC::draw(DeviceInterfaceC* device, ImageImportableC* image, int time) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The borders of all copies are drawn before the render gizmo clears buffers and applies its
  // state, so what it sets here acts on the images and not on these borders.
  if (border()->enabled()) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    // The quads all lie at z = 0. If the borders wrote depth, a depth test for strictly nearer
    // values would reject the images drawn over them.
    glDepthMask(GL_FALSE);
    glBegin(GL_QUADS);
    // One colour serves all borders; the alpha that the blur gives each copy affects its image
    // only.
    set_color(border()->color());
    for (const ImageQuadC& copy : copies_)
      for (int k = 0; k < 4; ++k)
        glVertex2f(copy.corners[ImageQuadC::kBorder + k].x, copy.corners[ImageQuadC::kBorder + k].y);
    glEnd();
  }
  render_gizmo()->clear_buffers();
  render_gizmo()->apply();
  if (image) {
    glEnable(GL_TEXTURE_2D);
    image->bind_texture_with_flags(device, kImageFlags);
  } else {
    // Without an image the quads are still drawn, in plain fill colour.
    glDisable(GL_TEXTURE_2D);
  }
  Vector2C coords[4];
  // Computed once at the render time, since all copies show the same part of the same texture;
  // coords[k] belongs to corner k.
  image_texture_coords(attributes(), time, selection_, image, coords);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glBegin(GL_QUADS);
  for (const ImageQuadC& copy : copies_) {
    set_color(copy.color);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2f(coords[k].x, coords[k].y);
      glVertex2f(copy.corners[ImageQuadC::kImage + k].x, copy.corners[ImageQuadC::kImage + k].y);
    }
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

RectC ExtendedImageEffectC::get_bbox() { return bbox_; }
// Points into the effect itself, so the next pass computed by add_copy overwrites what the caller
// sees.
Matrix2C* ExtendedImageEffectC::get_corners() { return &transform_; }
