// "ZRK Simple Image": one textured quad per frame, an image of the file list
// placed by position, pivot, rotation and scale and tinted by the fill
// colour, optionally only one region of an image map; a 50 x 50 quad in the
// fill colour without an image. The corners of the last frame answer hit
// tests. The order of the virtual operations is the binary interface with
// plug-in modules; add nothing in between.
#pragma once
#include "engine/classes/descriptor_base.h"
#include "engine/model/child_list.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "plugins/image/simple_image_parts.h"

// "Attributes": a change of "Image Maps" rebuilds "Selection".
class SimpleImageAttributesGizmoC : public ParamGizmoC {
 public:
  SimpleImageAttributesGizmoC() {}
  explicit SimpleImageAttributesGizmoC(EditableC* source) : ParamGizmoC(source) {}
  SimpleImageAttributesGizmoC(EffectC* parent, const char* name, int id) : ParamGizmoC(parent, name, id) {}

  SimpleImageAttributesGizmoC* create() override;
  SimpleImageAttributesGizmoC* create_from(EditableC* source) override;
  // 1 for "Image Maps" (after the rebuild), 0 otherwise; the change goes on
  // to the effect either way.
  int notify_changed(int param_id, int time) override;

 protected:
  ~SimpleImageAttributesGizmoC() override {}
};

class SimpleImageEffectC : public EffectC {
 public:
  // With "Transform" and "Attributes" and all their parameters.
  SimpleImageEffectC();
  // A snapshot: no gizmos until restore shares its source's.
  explicit SimpleImageEffectC(EditableC* source);

  SimpleImageEffectC* create() override;
  SimpleImageEffectC* create_from(EditableC* source) override;
  // The base, then each gizmo from the other's gizmo of the same role.
  void copy(const EditableC* other) override;
  // The base, and the other's two gizmos, shared.
  void restore(const EditableC* other) override;
  // Chunks 0x1000 (the base), 0x2000 ("Transform"), 0x3000 ("Attributes").
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;
  int get_gizmo_count() override;
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "Image Source" at that time, inside the undo pair when a receiver is set.
  void set_default_file(int time, FileHandleC* file) override;
  // 1 "Position", 2 "Rotation", 3 "Scale", 4 "Pivot".
  ParamC* get_tool_param(int tool) override;
  int on_param_changed(int gizmo_id, int param_id, int time) override;
  // Inside the quad last drawn; false before the first render.
  bool hit_test(const Vector2C& point) override;
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // Corners and box are updated even when there is no device to draw on.
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  RectC get_bbox() override;
  // The placement matrix, not the corner points.
  Matrix2C* get_corners() override;

  // Inspection: the corners as last drawn, fill colour and selection.
  const Vector2C* corner_points() const { return corners_; }
  const ColorC& fill_colour() const { return fill_colour_; }
  int selection() const { return selection_; }

 protected:
  ~SimpleImageEffectC() override;

 private:
  // Gizmos of this effect's own in place of shared ones; false when
  // allocation fails.
  bool own_gizmos();
  ParamGizmoC* transform_gizmo() const { return static_cast<ParamGizmoC*>(gizmos_.at(0)); }
  SimpleImageAttributesGizmoC* attributes_gizmo() const {
    return static_cast<SimpleImageAttributesGizmoC*>(gizmos_.at(1));
  }

  // Transform and Attributes; shared with the source while a snapshot has
  // none of its own.
  ChildListT<GizmoC> gizmos_{true};
  Matrix2C transform_;
  RectC bbox_;
  Vector2C corners_[4];
  ColorC fill_colour_{0, 0, 0, 1};
  int selection_ = -1;
};

class SimpleImageDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr SimpleImageDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

PluginClass::ClassDescC* simple_image_desc();
