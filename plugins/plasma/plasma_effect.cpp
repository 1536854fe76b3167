/*
 * Builds the effect with its gizmos, copies, shares and saves them, and draws frames from their
 * values. make() hands out an effect only when no gizmo or parameter is missing. For a frame,
 * render() calls place() for the corners, then read_values(), which needs the size place() found;
 * compute_grid turns the values into texture coordinates and draw_grid sends them with the
 * corners. Corners, bounding rectangle and values stay in members, so hit_test and the getters
 * answer for the last rendered time.
 */
#include "plugins/plasma/plasma_effect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/classes/descriptor_base.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "plugins/plasma/plasma_draw.h"

namespace plasma {

namespace {

// Gizmos use this id too; theirs is nested inside the gizmo's own chunk, so the two levels do not
// clash.
constexpr uint32_t kBaseChunk = 0x1000;
constexpr float kPi = 3.14159265358979323846f;
// Linear filtering; coordinates repeat, so a tile above 1 repeats the image.
constexpr uint32_t kImageTextureFlags = 0x28;

const Vector2C kZero(0, 0);
const Vector2C kOnes(1, 1);
const Vector2C kThirties(30, 30);
const Vector2C kHundreds(100, 100);
const Vector2C kMinusHundreds(-100, -100);

// Index of each parameter and its chunk, in the order written.
constexpr ParamChunkS kTransformChunks[] = {{0, 0x2000}, {1, 0x3000}, {2, 0x4000}, {3, 0x5000}};
// File order differs from place order here: Color (place 1) is written first and Size (place 0)
// last. Changing an index or an id makes saved files load into the wrong parameter.
constexpr ParamChunkS kAttributesChunks[] = {{1, 0x2000}, {4, 0x4000}, {2, 0x3000}, {3, 0x5000}, {0, 0x6000}};
constexpr ParamChunkS kRippleChunks[] = {{0, 0x2000}, {1, 0x3000}, {2, 0x4000}, {3, 0x5000}};
constexpr ParamChunkS kRotationChunks[] = {{0, 0x2000}, {1, 0x3000}, {2, 0x4000}};
constexpr int kTransformCount = 4, kAttributesCount = 5, kRippleCount = 4, kRotationCount = 3;

// Transform, Attributes, Ripple, Warp, Rotation.
constexpr uint32_t kGizmoChunks[PlasmaEffectC::kGizmoCount] = {0x2000, 0x6000, 0x3000, 0x4000, 0x5000};

// The by-value fallback doubles as the output buffer, so a null parameter simply yields the
// fallback.
template <class P, class V>
V value_at(P* param, int t, V fallback) {
  if (param) param->get_value(t, &fallback);
  return fallback;
}

}  // namespace

// MemberGizmoC

MemberGizmoC::MemberGizmoC(const char* name, const ParamChunkS* chunks, int count)
    : params_(true), chunks_(chunks), count_(count) {
  set_name(name);
  // All places exist as nulls first, so the derived constructors can assign by index and a failed
  // allocation stays visible to complete().
  params_.adopt(ChildVectorT<ParamC>(static_cast<size_t>(count), nullptr));
}

// A snapshot starts without parameters and gets them from restore().
MemberGizmoC::MemberGizmoC(EditableC* source, const ParamChunkS* chunks, int count)
    : GizmoC(source), params_(false), chunks_(chunks), count_(count) {}

MemberGizmoC::~MemberGizmoC() {}

ParamC* MemberGizmoC::get_param(int index) { return index < count_ ? params_.at(index) : nullptr; }

bool MemberGizmoC::complete() const {
  return params_.count() == count_ &&
         std::find(params_.items().begin(), params_.items().end(), nullptr) == params_.items().end();
}

// The cast is unchecked: other must be a gizmo of the same class, or the accessors would later
// cast its parameters to wrong types.
void MemberGizmoC::copy(const EditableC* other) {
  const MemberGizmoC& o = *static_cast<const MemberGizmoC*>(other);
  if (&o == this) return;
  GizmoC::copy(other);
  // On failure the parents are left as they are.
  if (!params_.copy_whole(o.params_)) return;
  // The duplicates report to this gizmo, which may outlive the source.
  for (ParamC* param : params_.items())
    if (param) param->set_parent(this);
}

// Unlike copy, this sets no parent, because the parameters are shared and still belong to another
// gizmo.
void MemberGizmoC::restore(const EditableC* other) {
  const MemberGizmoC& o = *static_cast<const MemberGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  params_.restore_fixed(o.params_, is_snapshot());
}

int MemberGizmoC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kBaseChunk, 1);
  // The base class writes through the saver directly, so the writer's state is tested first and
  // the result handed back to it with keep.
  if (out.ok()) out.keep(GizmoC::save(saver));
  out.end();
  for (int k = 0; k < count_; ++k) {
    ParamC* param = params_.at(chunks_[k].index);
    // A missing parameter writes no chunk at all, not an empty one.
    if (!param) continue;
    out.begin(chunks_[k].chunk, 1);
    out.save(param);
    out.end();
  }
  return out.result();
}

// Each chunk is looked up by id in the table save() uses, so the order of chunks in the file does
// not matter.
int MemberGizmoC::load(FileLoaderC* loader) {
  return for_each_version1_chunk(loader, [&](uint32_t id) {
    if (id == kBaseChunk) return GizmoC::load(loader);
    for (int k = 0; k < count_; ++k) {
      if (chunks_[k].chunk != id) continue;
      ParamC* param = params_.at(chunks_[k].index);
      return param ? param->load(loader) : 0;
    }
    return 0;
  });
}

// These template bodies can stay out of the header because the gizmo constructors below
// instantiate them in this file.
template <class G>
GizmoC* GizmoT<G>::create() {
  return new (std::nothrow) G;
}

template <class G>
GizmoC* GizmoT<G>::create_from(EditableC* source) {
  return new (std::nothrow) G(source);
}

// The five gizmos. Parameter ids are the module's own; nothing reads them.

TransformGizmoC::TransformGizmoC() : GizmoT("Transform", kTransformChunks, kTransformCount) {
  // The index is a contract with the accessors in the header, which cast without a check: place 2
  // must hold a float parameter and the other three must hold vectors.
  params_.items()[0] = new_param_vector2(this, "Position", &kZero, 1, 0x81, true, &kZero, &kZero, 0.1f);
  params_.items()[1] = new_param_vector2(this, "Pivot", &kZero, 2, 0x301, true, &kZero, &kZero, 0.1f);
  params_.items()[2] = new_param_float(this, "Rotation", 0, 3, 0x41, true, 0, 0, 1.0f);
  params_.items()[3] = new_param_vector2(this, "Scale", &kOnes, 4, 0x21, true, &kZero, &kZero, 0.01f);
}
TransformGizmoC::TransformGizmoC(EditableC* source) : GizmoT(source, kTransformChunks, kTransformCount) {}

AttributesGizmoC::AttributesGizmoC() : GizmoT("Attributes", kAttributesChunks, kAttributesCount) {
  // place() repeats this size as its fallback; keep the two equal.
  const Vector2C size(320, 240);
  const ColorC white(1, 1, 1, 1);
  params_.items()[0] = new_param_vector2(this, "Size", &size, 6, 1, true, &kZero, &kZero, 1.0f);
  params_.items()[1] = new_param_color(this, "Color", &white, 5, 0x10, true);
  ParamIntC* mode = new_param_int(this, "Render mode", RENDER_NORMAL, 7, 2, true, 0, 2, 1);
  if (mode) {
    mode->add_label(RENDER_NORMAL, "Normal");
    mode->add_label(RENDER_ADD, "Add");
    mode->add_label(RENDER_MULT, "Mult");
  }
  // Stored even when null, so that complete() can report the failure.
  params_.items()[2] = mode;
  params_.items()[3] = new_param_vector2(this, "Tile", &kOnes, 6, 1, true, &kZero, &kZero, 0.1f);
  params_.items()[4] = new_param_file(this, "Image", IMAGE_IMPORTABLE_SUPERCLASS_ID, NULL_CLASSID, 9, 8, true);
}
AttributesGizmoC::AttributesGizmoC(EditableC* source) : GizmoT(source, kAttributesChunks, kAttributesCount) {}

RippleGizmoC::RippleGizmoC() : GizmoT("Ripple", kRippleChunks, kRippleCount) {
  // read_values scales this to 0.3, so by default the ripple multiplies texture coordinates by 0.7
  // to 1.3.
  params_.items()[0] = new_param_float(this, "Amount", 30, 1, 1, true, 0, 100, 1.0f);
  params_.items()[1] = new_param_vector2(this, "Center", &kZero, 2, 0x501, true, &kZero, &kZero, 0.1f);
  params_.items()[2] = new_param_float(this, "Frequence", 30, 3, 1, true, 0, 100, 1.0f);
  params_.items()[3] = new_param_float(this, "Speed", 30, 4, 1, true, -100, 100, 1.0f);
}
RippleGizmoC::RippleGizmoC(EditableC* source) : GizmoT(source, kRippleChunks, kRippleCount) {}

// The warp's chunks are the ripple's: Amount, Center, Frequence, Speed.
WarpGizmoC::WarpGizmoC() : GizmoT("Warp", kRippleChunks, kRippleCount) {
  // Amount, Frequence and Speed are vectors here, unlike the ripple's floats, so x and y can warp
  // differently.
  params_.items()[0] = new_param_vector2(this, "Amount", &kThirties, 1, 1, true, &kZero, &kHundreds, 1.0f);
  params_.items()[1] = new_param_vector2(this, "Center", &kZero, 2, 0x501, true, &kZero, &kZero, 0.1f);
  params_.items()[2] = new_param_vector2(this, "Frequence", &kThirties, 3, 1, true, &kZero, &kHundreds, 1.0f);
  params_.items()[3] = new_param_vector2(this, "Speed", &kThirties, 4, 1, true, &kMinusHundreds, &kHundreds, 1.0f);
}
WarpGizmoC::WarpGizmoC(EditableC* source) : GizmoT(source, kRippleChunks, kRippleCount) {}

RotationGizmoC::RotationGizmoC() : GizmoT("Rotation", kRotationChunks, kRotationCount) {
  // Scaled by 0.1 in read_values: 30 gives a swing of up to 3 radians either way.
  params_.items()[0] = new_param_float(this, "Amount", 30, 1, 1, true, 0, 100, 1.0f);
  params_.items()[1] = new_param_vector2(this, "Center", &kZero, 2, 0x501, true, &kZero, &kZero, 0.1f);
  params_.items()[2] = new_param_vector2(this, "Speed", &kThirties, 4, 1, true, &kMinusHundreds, &kHundreds, 1.0f);
}
RotationGizmoC::RotationGizmoC(EditableC* source) : GizmoT(source, kRotationChunks, kRotationCount) {}

// PlasmaEffectC

PlasmaEffectC::PlasmaEffectC() {
  // The order must match the accessors' casts and kGizmoChunks. An allocation that fails leaves a
  // null here, which make() detects.
  gizmos_.adopt({new (std::nothrow) TransformGizmoC, new (std::nothrow) AttributesGizmoC,
                 new (std::nothrow) RippleGizmoC, new (std::nothrow) WarpGizmoC, new (std::nothrow) RotationGizmoC});
  transform_.set_identity();
}

PlasmaEffectC::PlasmaEffectC(EditableC* source) : EffectC(source) { transform_.set_identity(); }

PlasmaEffectC::~PlasmaEffectC() {}

// has_gizmos() has to pass before the loop, since the loop dereferences each gizmo. An incomplete
// effect is released and never reaches the caller.
PlasmaEffectC* PlasmaEffectC::make() {
  PlasmaEffectC* effect = new (std::nothrow) PlasmaEffectC;
  if (!effect) return nullptr;
  bool whole = effect->has_gizmos();
  for (int i = 0; whole && i < kGizmoCount; ++i) whole = effect->gizmos_.at(i)->complete();
  if (!whole) {
    effect->release();
    return nullptr;
  }
  return effect;
}

// Guards render(), whose helpers use the gizmos without testing them; a snapshot that has not been
// restored fails here.
bool PlasmaEffectC::has_gizmos() const {
  if (gizmos_.count() != kGizmoCount) return false;
  for (MemberGizmoC* gizmo : gizmos_.items())
    if (!gizmo) return false;
  return true;
}

// Goes through make(), so the caller gets a complete effect or null.
PlasmaEffectC* PlasmaEffectC::create() { return make(); }

PlasmaEffectC* PlasmaEffectC::create_from(EditableC* source) {
  return new (std::nothrow) PlasmaEffectC(source);
}

void PlasmaEffectC::copy(const EditableC* other) {
  const PlasmaEffectC& o = *static_cast<const PlasmaEffectC*>(other);
  if (&o == this) return;
  EffectC::copy(other);
  gizmos_.copy_whole(o.gizmos_);
}

// other must be a PlasmaEffectC; the cast does not check it.
void PlasmaEffectC::restore(const EditableC* other) {
  const PlasmaEffectC& o = *static_cast<const PlasmaEffectC*>(other);
  if (&o == this) return;
  EffectC::restore(other);
  gizmos_.restore_fixed(o.gizmos_, is_snapshot());
}

// Each gizmo writes its own chunks between begin and end, so ids such as 0x2000 can mean Transform
// at this level and a parameter inside it.
int PlasmaEffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kBaseChunk, 1);
  if (out.ok()) out.keep(EffectC::save(saver));
  out.end();
  for (int i = 0; i < kGizmoCount; ++i) {
    MemberGizmoC* gizmo = gizmos_.at(i);
    if (!gizmo) continue;
    out.begin(kGizmoChunks[i], 1);
    out.save(gizmo);
    out.end();
  }
  return out.result();
}

// The id is searched for rather than computed, because the ids do not follow the places: 0x6000
// leads to place 1, Attributes. Unknown ids and missing gizmos return 0, so loading goes on.
int PlasmaEffectC::load(FileLoaderC* loader) {
  return for_each_version1_chunk(loader, [&](uint32_t id) {
    if (id == kBaseChunk) return EffectC::load(loader);
    for (int i = 0; i < kGizmoCount; ++i)
      if (kGizmoChunks[i] == id) return gizmos_.at(i) ? gizmos_.at(i)->load(loader) : 0;
    return 0;
  });
}

GizmoC* PlasmaEffectC::get_gizmo(int index) {
  return gizmos_.at(index);
}

ClassIdC PlasmaEffectC::get_class_id() { return CLASS_PLASMA_EFFECT; }
const char* PlasmaEffectC::get_class_name() { return "Plasma Effect"; }

void PlasmaEffectC::set_default_file(int time, FileHandleC* file) {
  AttributesGizmoC* attributes = attributes_gizmo();
  if (!attributes || !attributes->image()) return;
  ParamFileC* image = attributes->image();
  // The parameter works with the effect's undo object only during this change; its previous one is
  // put back right after.
  UndoC* previous = image->begin_edit(get_undo());
  image->set_file(time, file);
  image->set_undo(previous);
}

// Tool numbers are not places: tool 4 is the pivot, which sits in place 1. Other numbers give
// null.
ParamC* PlasmaEffectC::get_tool_param(int tool) {
  TransformGizmoC* transform = transform_gizmo();
  if (!transform) return nullptr;
  switch (tool) {
    case 1: return transform->position();
    case 2: return transform->rotation();
    case 3: return transform->scale();
    case 4: return transform->pivot();
    default: return nullptr;
  }
}

// Uses the corners of the last place() call, so the answer belongs to the time last rendered, not
// to the current parameter values.
bool PlasmaEffectC::hit_test(const Vector2C& point) { return point_in_quad(corners_, point); }

// Nothing is prepared ahead; render() works everything out per frame.
int PlasmaEffectC::initialize(int, DeviceContextC*, TimeContextC*) { return 0; }

void PlasmaEffectC::place(int t, Vector2C* size) {
  TransformGizmoC* g = transform_gizmo();
  const Vector2C position = value_at(g->position(), t, kZero);
  const Vector2C pivot = value_at(g->pivot(), t, kZero);
  const float degrees = value_at(g->rotation(), t, 0.0f);
  const Vector2C scale = value_at(g->scale(), t, kOnes);
  Matrix2C move_pivot, rotate, scaling, move;
  move_pivot.set_translation(pivot);
  // Degrees to radians: 90 becomes about 1.571.
  rotate.set_rotation(degrees * kPi / 180.0f);
  scaling.set_scale(scale);
  move.set_translation(position);
  // Matrix products do not commute, so reordering the factors would change where a rotated or
  // scaled quad lands.
  transform_ = move_pivot * rotate * scaling * move;

  *size = value_at(attributes_gizmo()->size(), t, Vector2C(320, 240));
  // The quad is centred on the local origin: 320 x 240 runs from (-160, -120) to (160, 120).
  // Corners go round the edge, 0 to 1 along x and 1 to 2 along y, as draw_grid expects.
  const float hw = size->x * 0.5f, hh = size->y * 0.5f;
  const Vector2C local[4] = {Vector2C(-hw, -hh), Vector2C(hw, -hh), Vector2C(hw, hh), Vector2C(-hw, hh)};
  for (int i = 0; i < 4; ++i) corners_[i] = transform_ * local[i];
  // Starting from a corner rather than an empty rectangle keeps the origin out of the box when the
  // quad does not cover it.
  bbox_ = RectC(corners_[0], corners_[0]);
  for (const Vector2C& c : corners_) {
    bbox_.min.x = std::min(bbox_.min.x, c.x);
    bbox_.min.y = std::min(bbox_.min.y, c.y);
    bbox_.max.x = std::max(bbox_.max.x, c.x);
    bbox_.max.y = std::max(bbox_.max.y, c.y);
  }
}

void PlasmaEffectC::read_values(int t, const Vector2C& size) {
  AttributesGizmoC* attributes = attributes_gizmo();
  RippleGizmoC* ripple = ripple_gizmo();
  WarpGizmoC* warp = warp_gizmo();
  RotationGizmoC* rotation = rotation_gizmo();
  // A centre in layout units about the quad's middle, as texture units; a
  // side of 0 keeps the centre in the middle.
  auto to_texture = [&](ParamVector2C* centre, float* x, float* y) {
    // With a width of 320, a centre at x = 80 becomes 80 / 320 + 0.5 = 0.75.
    const Vector2C c = value_at(centre, t, kZero);
    *x = size.x != 0 ? c.x / size.x + 0.5f : 0.5f;
    *y = size.y != 0 ? c.y / size.y + 0.5f : 0.5f;
  };

  values_.color = value_at(attributes->color(), t, ColorC(1, 1, 1, 1));
  values_.render_mode = value_at(attributes->render_mode(), t, static_cast<int>(RENDER_NORMAL));
  DistortionS& d = values_.distortion;
  const Vector2C tile = value_at(attributes->tile(), t, kOnes);
  d.tile_x = tile.x;
  d.tile_y = tile.y;

  // Percent to fraction. The fallback is 0, not the constructor's 30, so a missing amount means no
  // ripple.
  d.ripple_amount = value_at(ripple->amount(), t, 0.0f) * 0.01f;
  to_texture(ripple->center(), &d.ripple_cx, &d.ripple_cy);
  d.ripple_frequency = value_at(ripple->frequency(), t, 0.0f);
  d.ripple_speed = value_at(ripple->speed(), t, 0.0f) * 0.01f;

  const Vector2C warp_amount = value_at(warp->amount(), t, kZero);
  const Vector2C warp_frequency = value_at(warp->frequency(), t, kZero);
  const Vector2C warp_speed = value_at(warp->speed(), t, kZero);
  d.warp_ax = warp_amount.x * 0.01f;
  d.warp_ay = warp_amount.y * 0.01f;
  to_texture(warp->center(), &d.warp_cx, &d.warp_cy);
  // A frequency of 30 becomes 7.5 radians of phase per texture unit; the ripple's frequency above
  // is used unscaled.
  d.warp_fx = warp_frequency.x * 0.25f;
  d.warp_fy = warp_frequency.y * 0.25f;
  d.warp_sx = warp_speed.x * 0.01f;
  d.warp_sy = warp_speed.y * 0.01f;

  // The result is an angle in radians, the peak of the swing, so the full 100 allows 10 radians.
  d.rotation_amount = value_at(rotation->amount(), t, 0.0f) * 0.1f;
  to_texture(rotation->center(), &d.rotation_cx, &d.rotation_cy);
  const Vector2C rotation_speed = value_at(rotation->speed(), t, kZero);
  d.rotation_sx = rotation_speed.x * 0.01f;
  d.rotation_sy = rotation_speed.y * 0.01f;
}

// file stays null when the parameter supplies none, and the caller then draws a plain coloured
// quad.
ImageImportableC* PlasmaEffectC::image_at(int t, int* file_time) {
  FileHandleC* file = nullptr;
  *file_time = 0;
  attributes_gizmo()->image()->get_file_time(t, &file, file_time);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  // Only an importable of the texture family has the texture operations.
  if (!importable || importable->get_super_class_id() != IMAGE_IMPORTABLE_SUPERCLASS_ID) return nullptr;
  return static_cast<ImageImportableC*>(importable);
}

int PlasmaEffectC::render(int t, DeviceContextC* devices, TimeContextC* time_context) {
  if (!has_gizmos()) return 0;
  Vector2C size;
  // Done before the device checks, so hit testing and the bounding rectangle are up to date even
  // when nothing gets drawn.
  place(t, &size);
  read_values(t, size);

  DeviceInterfaceC* device = devices ? devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER) : nullptr;
  DeviceInterfaceC* found = device ? device->query_interface(VIEWPORT_SUPERCLASS_ID) : nullptr;
  // The super class id is what justifies the downcast below. Without a viewport the frame is
  // skipped and 0 returned.
  if (!found || found->get_super_class_id() != VIEWPORT_SUPERCLASS_ID) return 0;
  ViewportInterfaceC* viewport = static_cast<ViewportInterfaceC*>(found);
  // A quad without area, or one placed at infinity, covers no pixel.
  const float bw = bbox_.max.x - bbox_.min.x, bh = bbox_.max.y - bbox_.min.y;
  // Written as !(bw > 0) rather than bw <= 0 so that NaN, for which every ordering comparison is
  // false, is refused as well.
  if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) return 0;

  viewport->set_ortho(&bbox_, bbox_.min.x, bbox_.max.x, bbox_.max.y, bbox_.min.y, -1, 1);
  // A picture made per frame (a nested composition) draws into a buffer of
  // its own; making the window current again re-applies this projection.
  int file_time = 0;
  ImageImportableC* image = image_at(t, &file_time);
  // Stays outside the glPushAttrib pair, so glPopAttrib does not undo state set while the picture
  // is made.
  if (image) image->prepare_frame(file_time, devices, time_context);

  GridS grid;  // fixed size, on the stack: no allocation per frame
  compute_grid(values_.distortion, t, &grid);

  // Later layers expect the state they set themselves, or none.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
  if (image) {
    // Bound after glPushAttrib, whose GL_TEXTURE_BIT lets glPopAttrib bring back the earlier
    // binding.
    image->bind_texture_with_flags(device, kImageTextureFlags);
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // The quad leaves the depth buffer untouched; the mask is restored through GL_DEPTH_BUFFER_BIT.
  glDepthMask(GL_FALSE);
  const ColorC& c = values_.color;
  switch (values_.render_mode) {
    case RENDER_ADD: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case RENDER_MULT: glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
    default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  }
  // Multiplying by alpha makes MULT fade properly: without an image the result is dst * (c * a + 1
  // - a). Alpha 0 leaves the background alone, alpha 1 gives dst * c, and c = 0.5 with a = 0.5
  // gives 0.75 dst.
  if (values_.render_mode == RENDER_MULT) glColor4f(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
  else glColor4f(c.r, c.g, c.b, c.a);
  draw_grid(corners_, grid);
  glPopAttrib();
  return 0;
}

namespace {

class PlasmaDescC : public PluginClass::StaticClassDescC {
 public:
  using StaticClassDescC::StaticClassDescC;
  // Replaces the inherited creation so that the host also receives null instead of a partly built
  // effect.
  DataBlockC* create() override { return PlasmaEffectC::make(); }
};

// constinit makes the compiler reject any run-time initialisation, so the descriptor is ready
// before dynamic initialisers run.
constinit PlasmaDescC g_descriptor({PluginClass::CLASS_TYPE_EFFECT, CLASS_PLASMA_EFFECT, EFFECT_SUPERCLASS_ID,
                                    "Plasma", "Image warper plasma effect", "res://help.html", nullptr, 0,
                                    &PluginClass::kOpenGLDeviceClassId});

}  // namespace

// Points to a static object; the caller must not delete it.
PluginClass::ClassDescC* plasma_descriptor() { return &g_descriptor; }

}  // namespace plasma
