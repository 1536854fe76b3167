/*
 * Shared steps for drawing an image as a placed quad: creating the parameters, evaluating them,
 * computing corners, box and texture coordinates, and setting up the viewport. Most steps take an
 * ImageParamsS, a set of parameter pointers indexed by id, so that one lookup serves a whole
 * frame; the overloads taking a gizmo do the lookup themselves. Corners and texture coordinates
 * share one order, and the code that draws pairs them by index. The remaining functions edit
 * parameters, and a change of the image map rebuilds the selection list before the effect is told.
 * No state is kept here between calls.
 */
#include "plugins/image/simple_image_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/model/file_handle.h"
#include "engine/model/gizmo.h"
#include "engine/model/key.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kNoImageHalfSize = 25.0f;
constexpr uint32_t kSelectionUnanimated = 0x100 | 0x1;

// Checks the type number before the cast and gives null for a missing or different parameter. P
// and kType must belong together, as the compiler cannot compare them.
template <class P, int kType>
P* param_of(ParamC* param) {
  return param && param->get_type() == kType ? static_cast<P*>(param) : nullptr;
}

ParamFileC* file_param(ParamC* param) { return param_of<ParamFileC, 7>(param); }
ParamIntC* int_param(ParamGizmoC* g, int id) { return param_of<ParamIntC, 1>(g ? g->find_param(id) : nullptr); }

// Both file parameters keep their families out by filter; the family is
// checked again before the cast, for a gizmo loaded or patched by others.
ImportableC* importable_at(ParamC* candidate, int time, SuperClassIdC family, int* local_time) {
  // Ends in null for a missing parameter, no file, no importable or the wrong family, so callers
  // need one null test and may then cast to that family's class. get_file_time also fills
  // local_time, the time to use inside the file.
  ParamFileC* param = file_param(candidate);
  if (!param) return nullptr;
  FileHandleC* file = nullptr;
  param->get_file_time(time, &file, local_time);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable || importable->get_super_class_id() != family) return nullptr;
  return importable;
}

// A placement factor or product as plain floats, rows (a, b), (c, d),
// (e, f) as in Matrix2C. The products take Matrix2C's operations in its
// order, so the placement is the same to the bit; Matrix2C temporaries
// carry a table pointer each and live in memory.
struct AffineS {
  float a, b, c, d, e, f;
};

// Points are rows multiplied from the left, so the result applies m first and n second. For that
// reason m's offset passes through n's rotation and scale before n's own offset is added.
[[gnu::always_inline]] inline AffineS product(const AffineS& m, const AffineS& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,  m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, (m.e * n.a + m.f * n.c) + n.e, (m.e * n.b + m.f * n.d) + n.f};
}

// Regions are asked for without a time, so the local time is dropped. The family check in
// importable_at is what permits the cast.
ImageMapImportableC* map_at(ParamC* maps, int time) {
  int local_time = 0;
  return static_cast<ImageMapImportableC*>(importable_at(maps, time, IMAGE_PLUGIN_SUPERCLASS_ID, &local_time));
}

}  // namespace

// Scale starts at 1 and the others at 0, so new parameters place the image unchanged around the
// origin.
bool add_image_transform_params(ParamGizmoC* transform) {
  const Vector2C zero(0, 0), one(1, 1);
  ParamC* params[] = {
      new_param_vector2(transform, "Position", &zero, IMAGE_POSITION, 0x81, true, nullptr, nullptr, 0.1f),
      new_param_vector2(transform, "Pivot", &zero, IMAGE_PIVOT, 0x301, true, nullptr, nullptr, 0.1f),
      new_param_float(transform, "Rotation", 0.0f, IMAGE_ROTATION, 0x41, true, 0, 0, 1.0f),
      new_param_vector2(transform, "Scale", &one, IMAGE_SCALE, 0x21, true, nullptr, nullptr, 0.01f),
  };
  bool made = true;
  for (ParamC* param : params) {
    // One failure makes the result false for good, but the loop still hands on the rest. The gizmo
    // then holds what was made, and own_gizmos releases it as a whole.
    made = made && param;
    transform->add_param(param);
  }
  return made;
}

bool add_image_attribute_params(ParamGizmoC* attributes) {
  const ColorC white(1, 1, 1, 1);
  // Minimum and maximum are both -1, so "whole image" is the only choice until rebuild_selection
  // widens the range for a map.
  ParamIntC* selection =
      new_param_int(attributes, "Selection", -1, IMAGE_SELECTION, 2, true, -1, -1, 1);
  if (selection) selection->add_label(-1, "whole image");
  ParamC* params[] = {
      new_param_color(attributes, "Fill Color", &white, IMAGE_FILL_COLOR, 0x10, true),
      new_param_file(attributes, "Image Source", IMAGE_IMPORTABLE_SUPERCLASS_ID, NULL_CLASSID,
                     IMAGE_SOURCE, 8, true),
      new_param_file(attributes, "Image Maps", IMAGE_PLUGIN_SUPERCLASS_ID, NULL_CLASSID, IMAGE_MAPS,
                     8, true),
      selection,
  };
  bool made = true;
  for (ParamC* param : params) {
    made = made && param;
    attributes->add_param(param);
  }
  return made;
}

// The value initialisation leaves all entries null, which is also the result for a missing gizmo.
// The pointers are borrowed from the gizmo and must not outlive its parameters.
ImageParamsS image_params(ParamGizmoC* gizmo) {
  ImageParamsS params = {};
  if (gizmo) gizmo->find_params(0, params.by_id);
  return params;
}

// Applies pivot, rotation, scale and position in that order, so scale acts on the pivot but not on
// the position. With pivot (2, 0), 90 degrees, scale 1 and position (10, 0), the point (1, 0)
// moves to (3, 0), turns to (0, 3) and ends at (10, 3). The local point opposite the pivot, here
// (-2, 0), lands exactly on the position and stays there whatever the angle or scale.
Matrix2C image_placement(const Vector2C& position, const Vector2C& pivot, float degrees,
                         const Vector2C& scale) {
  const float angle = degrees * kDegreesToRadians;
  const float cosine = std::cos(angle), sine = std::sin(angle);
  const AffineS to_pivot{1, 0, 0, 1, pivot.x, pivot.y};
  const AffineS rotation{cosine, sine, -sine, cosine, 0, 0};
  const AffineS scaling{scale.x, 0, 0, scale.y, 0, 0};
  const AffineS to_position{1, 0, 0, 1, position.x, position.y};
  // The product is not commutative: another nesting would, for example, scale the position or turn
  // it about the origin.
  const AffineS m = product(product(product(to_pivot, rotation), scaling), to_position);
  Matrix2C placement;
  placement.rows[0] = Vector2C(m.a, m.b);
  placement.rows[1] = Vector2C(m.c, m.d);
  placement.rows[2] = Vector2C(m.e, m.f);
  return placement;
}

// The starting values describe an unmoved, unscaled image, so a scale of 0 is not the starting
// point.
Matrix2C image_placement(const ImageParamsS& transform, int time) {
  Vector2C position(0, 0), pivot(0, 0), scale(1, 1);
  // Read into values kept here: a Vector2C passed or answered by value is a
  // copy with its table pointer, through memory.
  read_param<ParamVector2C, 3>(transform.by_id[IMAGE_POSITION], time, &position);
  read_param<ParamVector2C, 3>(transform.by_id[IMAGE_PIVOT], time, &pivot);
  float degrees = 0.0f;
  read_param<ParamFloatC, 2>(transform.by_id[IMAGE_ROTATION], time, &degrees);
  read_param<ParamVector2C, 3>(transform.by_id[IMAGE_SCALE], time, &scale);
  return image_placement(position, pivot, degrees, scale);
}

Matrix2C image_placement(ParamGizmoC* transform, int time) {
  return image_placement(image_params(transform), time);
}

// Goes round the rectangle from (-x, -y), so neighbours in the array share an edge, which GL_QUADS
// and quad_hit_test both need. place_image_quad repeats this order and has to change with it.
void image_base_corners(const Vector2C& h, Vector2C corners[4]) {
  corners[0] = Vector2C(-h.x, -h.y);
  corners[1] = Vector2C(+h.x, -h.y);
  corners[2] = Vector2C(+h.x, +h.y);
  corners[3] = Vector2C(-h.x, +h.y);
}

// The first point seeds both limits, so boxes that lie wholly on one side of the origin come out
// right. An empty list gives a default RectC, and points is not read.
RectC bounds_of(const Vector2C* points, int count) {
  if (count <= 0) return RectC();
  // In plain floats: the members of a RectC go through memory.
  float min_x = points[0].x, min_y = points[0].y, max_x = min_x, max_y = min_y;
  for (int i = 1; i < count; ++i) {
    min_x = std::min(min_x, points[i].x);
    min_y = std::min(min_y, points[i].y);
    max_x = std::max(max_x, points[i].x);
    max_y = std::max(max_y, points[i].y);
  }
  return RectC(Vector2C(min_x, min_y), Vector2C(max_x, max_y));
}

// Writes the transformed corners and their bounding box in one pass. With h = (25, 25) and a
// matrix that only moves by (100, 50), the corners are (75, 25), (125, 25), (125, 75) and (75,
// 75), and the box runs from (75, 25) to (125, 75).
void place_image_quad(const Matrix2C& m, const Vector2C& h, Vector2C corners[4], RectC* box) {
  // Read before the corners are written, which may lie next to the matrix.
  const float a = m.rows[0].x, b = m.rows[0].y, c = m.rows[1].x, d = m.rows[1].y, e = m.rows[2].x,
              f = m.rows[2].y;
  // image_base_corners' order; operator* of a matrix and a point, term by term.
  const float base_x[4] = {-h.x, +h.x, +h.x, -h.x}, base_y[4] = {-h.y, -h.y, +h.y, +h.y};
  float x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = a * base_x[k] + c * base_y[k] + e;
    y[k] = b * base_x[k] + d * base_y[k] + f;
  }
  // All four corners are compared, because under a rotation or a negative scale any of them can
  // hold an extreme.
  float min_x = x[0], min_y = y[0], max_x = min_x, max_y = min_y;
  for (int k = 1; k < 4; ++k) {
    min_x = std::min(min_x, x[k]);
    min_y = std::min(min_y, y[k]);
    max_x = std::max(max_x, x[k]);
    max_y = std::max(max_y, y[k]);
  }
  for (int k = 0; k < 4; ++k) {
    corners[k].x = x[k];
    corners[k].y = y[k];
  }
  box->min.x = min_x;
  box->min.y = min_y;
  box->max.x = max_x;
  box->max.y = max_y;
}

// Counts how many edges a ray from p towards larger x crosses; an odd number means inside. The
// winding direction does not matter, so mirrored quads work too. For the square from (0, 0) to
// (10, 10) and p = (5, 5), only the edge at x = 10 is crossed, and the result is true.
bool quad_hit_test(const Vector2C c[4], const Vector2C& p) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2C& a = c[i];
    const Vector2C& b = c[j];
    // Each edge includes its lower end and excludes its upper one, so a ray through a shared
    // corner is not counted twice. Horizontal edges fail both tests, which keeps the division
    // below from having a zero divisor.
    if (((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) &&
        p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// Gives the image for this time and half its size, 320 by 240 for a 640 by 480 image. half_size is
// written on both paths, so a caller can place a quad even when the result is null.
ImageImportableC* evaluate_image_source(const ImageParamsS& attributes, int time, DeviceContextC* devices,
                                        TimeContextC* time_context, Vector2C* half_size) {
  int local_time = 0;
  auto* image = static_cast<ImageImportableC*>(
      importable_at(attributes.by_id[IMAGE_SOURCE], time, IMAGE_IMPORTABLE_SUPERCLASS_ID, &local_time));
  if (!image) {
    *half_size = Vector2C(kNoImageHalfSize, kNoImageHalfSize);
    return nullptr;
  }
  // Uses the time inside the file, not the effect's time, and runs before the size is read.
  image->prepare_frame(local_time, devices, time_context);
  *half_size = Vector2C(image->get_width() * 0.5f, image->get_height() * 0.5f);
  return image;
}

ImageImportableC* evaluate_image_source(ParamGizmoC* attributes, int time, DeviceContextC* devices,
                                        TimeContextC* time_context, Vector2C* half_size) {
  ParamC* source = attributes ? attributes->find_param(IMAGE_SOURCE) : nullptr;
  // Only the source entry is filled, since the overload called below reads no other.
  ImageParamsS params = {};
  params.by_id[IMAGE_SOURCE] = source;
  return evaluate_image_source(params, time, devices, time_context, half_size);
}

ImageMapImportableC* image_map_at(ParamGizmoC* attributes, int time) {
  return map_at(attributes ? attributes->find_param(IMAGE_MAPS) : nullptr, time);
}

// Brings "Selection" in line with the map at this time. Old keys and labels may refer to regions
// of another map, so they are cleared and the value goes back to -1 before the new names are
// added. Without a map, "whole image" is the only label left.
void rebuild_selection(ParamGizmoC* attributes, int time) {
  ParamIntC* selection = int_param(attributes, IMAGE_SELECTION);
  if (!selection) return;
  selection->remove_flags(kSelectionUnanimated);
  if (ControllerC* keys = selection->get_controller()) {
    // A removed key belongs to the caller unless an undo receiver took it.
    const bool kept = keys->get_undo() != nullptr;
    // Runs from the last key down, because removing one would shift the indices of those after it.
    for (int i = keys->get_key_count() - 1; i >= 0; --i) {
      // The pointer is fetched before the removal, after which the index no longer leads to this
      // key.
      KeyC* key = keys->get_key(i);
      keys->remove_key(i);
      if (!kept && key) key->release();
    }
  }
  const int whole = -1;
  selection->set_value(0, &whole);
  selection->clear_labels();
  selection->add_label(-1, "whole image");
  ImageMapImportableC* map = image_map_at(attributes, time);
  if (!map) return;
  const int count = map->get_region_count();
  // Regions count from 0 and -1 stays allowed, so three regions give the range -1 to 2, and an
  // empty map gives -1 to -1.
  selection->set_min_max(-1, count - 1);
  for (int i = 0; i < count; ++i) {
    const char* name = map->get_region_name(uint16_t(i));
    // A region without a name still gets a label, so that there is one for each index in the
    // range.
    selection->add_label(i, name ? name : "");
  }
}

void set_image_source(ParamGizmoC* attributes, UndoC* undo, int time, FileHandleC* file) {
  ParamFileC* source = file_param(attributes ? attributes->find_param(IMAGE_SOURCE) : nullptr);
  if (!source) return;
  // begin_edit hands back the receiver that was set before, and the last line puts it back, so the
  // given one is in place only for this one change. Without undo the parameter's own receiver
  // stays as it is.
  UndoC* previous = undo ? source->begin_edit(undo) : nullptr;
  source->set_file(time, file);
  if (undo) source->set_undo(previous);
}

int notify_image_attributes_changed(ParamGizmoC* attributes, int param_id, int time) {
  const bool maps = param_id == IMAGE_MAPS;
  // Done before the change is passed on, so that the effect finds the new selection list when it
  // reacts.
  if (maps) rebuild_selection(attributes, time);
  // The qualified name bypasses the virtual call. A plain call would reach
  // SimpleImageAttributesGizmoC's override, which calls this function, and recurse without end.
  // attributes must not be null here.
  attributes->GizmoC::notify_changed(param_id, time);
  return maps ? 1 : 0;
}

// Fills in the whole image first and replaces it only when an image, a selection and a map are all
// present, so coords is complete on each return.
void image_texture_coords(const ImageParamsS& attributes, int time, int selection, ImageImportableC* image,
                          float coords[4][2]) {
  // In the order of image_base_corners: the corner with the smallest x and y gets u = 0 and v = 1,
  // so v falls as y grows.
  static constexpr float kWholeImage[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  std::memcpy(coords, kWholeImage, sizeof kWholeImage);
  if (!image || selection == -1) return;
  ImageMapImportableC* map = map_at(attributes.by_id[IMAGE_MAPS], time);
  if (!map) return;
  // Eight numbers are four x, y pairs in pixels, with corner k at 2k and 2k + 1.
  uint16_t corners[8] = {};
  map->get_region_corners(uint16_t(selection), corners);
  const float width = image->get_width();
  const float height = image->get_height();
  for (int k = 0; k < 4; ++k) {
    coords[k][0] = float(corners[2 * k]) / width;
    // Turned over to match kWholeImage, where y = 0 has v = 1. In a 100 by 200 image the region
    // corner (10, 20) becomes u = 0.1 and v = 0.9.
    coords[k][1] = 1.0f - float(corners[2 * k + 1]) / height;
  }
}

void image_texture_coords(const ImageParamsS& attributes, int time, int selection, ImageImportableC* image,
                          Vector2C coords[4]) {
  float uv[4][2];
  image_texture_coords(attributes, time, selection, image, uv);
  for (int k = 0; k < 4; ++k) coords[k] = Vector2C(uv[k][0], uv[k][1]);
}

void image_texture_coords(ParamGizmoC* attributes, int time, int selection, ImageImportableC* image,
                          Vector2C coords[4]) {
  ImageParamsS params = {};
  // Only looked up where the coordinates need it, as before.
  if (image && selection != -1 && attributes) params.by_id[IMAGE_MAPS] = attributes->find_param(IMAGE_MAPS);
  image_texture_coords(params, time, selection, image, coords);
}

// device may be null if the caller does not want it; otherwise it is set even on failure, to null
// when no OpenGL device is found. A null result means there is nothing to draw on, and callers
// must stop before any GL call.
ViewportInterfaceC* image_viewport(DeviceContextC* devices, DeviceInterfaceC** device) {
  DeviceInterfaceC* found = devices ? devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER) : nullptr;
  if (device) *device = found;
  if (!found) return nullptr;
  return static_cast<ViewportInterfaceC*>(found->query_interface(VIEWPORT_SUPERCLASS_ID));
}

void set_image_ortho(ViewportInterfaceC* viewport, const RectC& box) {
  // The y limits go in with the maximum first, the reverse of the x pair. The depth range -1 to 1
  // contains z = 0, where glVertex2f puts its points.
  viewport->set_ortho(&box, box.min.x, box.max.x, box.max.y, box.min.y, -1.0f, 1.0f);
}
