// What the image effects share: the "Transform" and "Attributes" parameter
// sets, the placement matrix, the quad's corners and hit test, the "Selection"
// rebuild from an image map, the texture coordinates of the selected region,
// and the viewport set-up that draws a quad in layout units.
#pragma once
#include <cstdint>
#include <typeinfo>

#include "engine/model/importable.h"
#include "engine/model/param_kinds.h"
#include "engine/model/value_types.h"

class DeviceContextC;
class DeviceInterfaceC;
class FileHandleC;
class GizmoC;
class ParamFileC;
class ParamGizmoC;
class ParamC;
class ParamIntC;
class TimeContextC;
class UndoC;
class ViewportInterfaceC;

// An importable of super-class 0x2020305 names regions of an image. No class
// of the system has that family; modules supply them. Its three operations
// stand in the table where ImageImportableC has get_width, get_height and
// get_data_width; add nothing in between.
class ImageMapImportableC : public ImportableC {
 public:
  ImageMapImportableC() {}
  explicit ImageMapImportableC(EditableC* source) : ImportableC(source) {}

  virtual uint16_t get_region_count() = 0;
  virtual const char* get_region_name(uint16_t index) = 0;
  // The region's corners in image pixels, y from the top row:
  // x0, y0, x1, y1, x2, y2, x3, y3 in the quad's corner order.
  virtual void get_region_corners(uint16_t index, uint16_t corners[8]) = 0;

 protected:
  ~ImageMapImportableC() override {}
};

// Parameter ids of the two shared gizmos.
enum ImageTransformParamE : int {
  IMAGE_POSITION = 0,
  IMAGE_PIVOT = 1,
  IMAGE_ROTATION = 2,
  IMAGE_SCALE = 3,
};
enum ImageAttributeParamE : int {
  IMAGE_FILL_COLOR = 0,
  IMAGE_SOURCE = 1,
  IMAGE_MAPS = 2,
  IMAGE_SELECTION = 3,
};

// get_value of a parameter of kind P (whose get_type answers kType) into
// value, which keeps what it holds for a missing parameter or one of
// another kind. A parameter of exactly class P is of that kind and is read
// with a direct call; any other is asked through its table.
template <class P, int kType, class V>
void read_param(ParamC* param, int time, V* value) {
  if (!param) return;
  if (&typeid(*param) == &typeid(P)) static_cast<P*>(param)->P::get_value(time, value);
  else if (param->get_type() == kType) static_cast<P*>(param)->get_value(time, value);
}

// The parameters of one of the two shared gizmos by id, 0 .. 3 (each the
// first with that id, as find_param answers), found in one pass; null where
// the gizmo is null or has none.
struct ImageParamsS {
  ParamC* by_id[4];
};
ImageParamsS image_params(ParamGizmoC* gizmo);

// The four "Transform" parameters, in their order; false when one could not be made.
bool add_image_transform_params(ParamGizmoC* transform);
// The four "Attributes" parameters, in their order; false when one could not be made.
bool add_image_attribute_params(ParamGizmoC* attributes);

// translation(pivot) x rotation(degrees) x scale x translation(position): a
// point moves by the pivot, turns, is scaled per layout axis, then moves by
// the position.
Matrix2C image_placement(const Vector2C& position, const Vector2C& pivot, float degrees,
                         const Vector2C& scale);
// The same from the "Transform" parameters at that time; missing ones keep
// their defaults.
Matrix2C image_placement(ParamGizmoC* transform, int time);
Matrix2C image_placement(const ImageParamsS& transform, int time);

// The base corners (-hw, -hh), (+hw, -hh), (+hw, +hh), (-hw, +hh): lower-left,
// lower-right, upper-right, upper-left.
void image_base_corners(const Vector2C& half_size, Vector2C corners[4]);
// The axis-aligned box around the points.
RectC bounds_of(const Vector2C* points, int count);
// The base corners of half_size carried by the placement (each corner *=
// placement) and the box around them (bounds_of the four), to the bit, in
// plain floats: the corners, their table pointers and the box are written
// once and never read back.
void place_image_quad(const Matrix2C& placement, const Vector2C& half_size, Vector2C corners[4], RectC* box);
// Even-odd crossing over the four corners, half-open in y: a point on the
// lower edge is inside, one on the upper edge outside.
bool quad_hit_test(const Vector2C corners[4], const Vector2C& point);

// The image "Image Source" yields at that time, after its prepare_frame with
// the file-local time; null without one. half_size becomes half the image's
// own size, or (25, 25) without an image.
ImageImportableC* evaluate_image_source(ParamGizmoC* attributes, int time, DeviceContextC* devices,
                                        TimeContextC* time_context, Vector2C* half_size);
ImageImportableC* evaluate_image_source(const ImageParamsS& attributes, int time, DeviceContextC* devices,
                                        TimeContextC* time_context, Vector2C* half_size);
// The map "Image Maps" yields at that time, or null.
ImageMapImportableC* image_map_at(ParamGizmoC* attributes, int time);

// Empties "Selection" (no keys, not animated, value -1, the one label
// "whole image") and, when "Image Maps" at that time holds a map, opens its
// range to -1 .. regions - 1 with one label per region.
void rebuild_selection(ParamGizmoC* attributes, int time);
// notify_changed of the attributes gizmos: the rebuild for "Image Maps",
// then the change goes to the effect as GizmoC::notify_changed sends it.
// 1 for "Image Maps", 0 for any other parameter.
int notify_image_attributes_changed(ParamGizmoC* attributes, int param_id, int time);
// set_default_file of the image effects: "Image Source" takes the file at that
// time, recorded in the undo receiver when there is one.
void set_image_source(ParamGizmoC* attributes, UndoC* undo, int time, FileHandleC* file);

// (0, 1), (1, 1), (1, 0), (0, 0): the image's first row at the top edge. With
// an image, a map at that time and a selection other than -1, the region's
// corners instead, u = x / image width and v = 1 - y / image height.
void image_texture_coords(ParamGizmoC* attributes, int time, int selection, ImageImportableC* image,
                          Vector2C coords[4]);
void image_texture_coords(const ImageParamsS& attributes, int time, int selection, ImageImportableC* image,
                          Vector2C coords[4]);
// The same as (u, v) pairs of plain floats, for drawing: no objects to make and destroy.
void image_texture_coords(const ImageParamsS& attributes, int time, int selection, ImageImportableC* image,
                          float coords[4][2]);

// The OpenGL device of the context and its viewport; null when either is
// missing (device may then be left null too).
ViewportInterfaceC* image_viewport(DeviceContextC* devices, DeviceInterfaceC** device);
// Projection for drawing in layout units, clipped to the box: the viewport's
// ortho set-up with area box and bounds (min x, max x, max y, min y), -1 .. 1.
void set_image_ortho(ViewportInterfaceC* viewport, const RectC& box);
