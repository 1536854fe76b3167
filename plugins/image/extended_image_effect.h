// "ZRK Extended Image": the Simple Image's textured quad with a shift per
// corner, a coloured border behind it ("Border"), OpenGL state set and
// buffers cleared just before the image ("Render"), and an echo of copies
// offset in time, rotation, position and scale ("Blur"). All copies are
// computed first, then the borders of all copies are drawn, then their
// images. The order of the virtual operations is the binary interface with
// plug-in modules; add nothing in between.
#pragma once
#include <vector>

#include "engine/classes/descriptor_base.h"
#include "engine/model/child_list.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "plugins/image/blur_gizmo.h"
#include "plugins/image/border_gizmo.h"
#include "plugins/image/image_quad.h"
#include "plugins/image/render_gizmo.h"

class DeviceInterfaceC;
class ImageImportableC;

// "Attributes": a change of "Image Maps" rebuilds "Selection", as the Simple Image's does.
class ExtendedImageAttributesGizmoC : public ParamGizmoC {
 public:
  ExtendedImageAttributesGizmoC() {}
  explicit ExtendedImageAttributesGizmoC(EditableC* source) : ParamGizmoC(source) {}
  ExtendedImageAttributesGizmoC(EffectC* parent, const char* name, int id) : ParamGizmoC(parent, name, id) {}

  ExtendedImageAttributesGizmoC* create() override;
  ExtendedImageAttributesGizmoC* create_from(EditableC* source) override;
  // 1 for "Image Maps" (after the rebuild), 0 otherwise; the change goes on
  // to the effect either way.
  int notify_changed(int param_id, int time) override;

 protected:
  ~ExtendedImageAttributesGizmoC() override {}
};

// Ids of the corner shifts in "Transform", after the Simple Image's four.
enum ExtendedTransformParamE : int { IMAGE_UL_SHIFT = 4, IMAGE_UR_SHIFT = 5, IMAGE_BR_SHIFT = 6, IMAGE_BL_SHIFT = 7 };

class ExtendedImageEffectC : public EffectC {
 public:
  enum GizmoE : int { TRANSFORM = 0, ATTRIBUTES = 1, RENDER = 2, BORDER = 3, BLUR = 4, kGizmoCount = 5 };

  // With its five gizmos and all their parameters.
  ExtendedImageEffectC();
  // A snapshot: no gizmos until restore shares its source's.
  explicit ExtendedImageEffectC(EditableC* source);

  ExtendedImageEffectC* create() override;
  ExtendedImageEffectC* create_from(EditableC* source) override;
  // The base, then each gizmo from the other's gizmo of the same role.
  void copy(const EditableC* other) override;
  // The base, and the other's five gizmos, shared.
  void restore(const EditableC* other) override;
  // Chunks 0x1000 (the base), then 0x2000 to 0x6000, one per gizmo.
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;
  int get_gizmo_count() override;
  // 0 "Transform", 1 "Attributes", 2 "Render", 3 "Border", 4 "Blur".
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "Image Source" at that time, inside the undo pair when a receiver is set.
  void set_default_file(int time, FileHandleC* file) override;
  // 1 "Position", 2 "Rotation", 3 "Scale", 4 "Pivot".
  ParamC* get_tool_param(int tool) override;
  int on_param_changed(int gizmo_id, int param_id, int time) override;
  // Inside the border outline of the first copy; false without copies.
  bool hit_test(const Vector2C& point) override;
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // The copies and the box are computed even when there is no device. With
  // no copy to draw the render gizmo still clears and applies.
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  RectC get_bbox() override;
  // The placement matrix of the last pass computed.
  Matrix2C* get_corners() override;

  // Inspection: the copies of the last render in drawing order, and the selection.
  const std::vector<ImageQuadC>& copies() const { return copies_; }
  int selection() const { return selection_; }

 protected:
  ~ExtendedImageEffectC() override;

 private:
  ParamGizmoC* transform() const { return static_cast<ParamGizmoC*>(gizmos_.at(TRANSFORM)); }
  ParamGizmoC* attributes() const { return static_cast<ParamGizmoC*>(gizmos_.at(ATTRIBUTES)); }
  RenderGizmoC* render_gizmo() const { return static_cast<RenderGizmoC*>(gizmos_.at(RENDER)); }
  BorderGizmoC* border() const { return static_cast<BorderGizmoC*>(gizmos_.at(BORDER)); }
  BlurGizmoC* blur() const { return static_cast<BlurGizmoC*>(gizmos_.at(BLUR)); }
  // Gizmos of this effect's own in place of shared ones; false when
  // allocation fails.
  bool own_gizmos();
  // Appends the copy of one pass; false when the blur skips it.
  bool add_copy(int pass, int time, const Vector2C base[4], const ColorC& fill);
  void draw(DeviceInterfaceC* device, ImageImportableC* image, int time);

  // The five gizmos in GizmoE order; shared with the source while a snapshot
  // has none of its own.
  ChildListT<GizmoC> gizmos_{true};
  Matrix2C transform_;
  RectC bbox_;
  int selection_ = -1;
  std::vector<ImageQuadC> copies_;
};

class ExtendedImageDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr ExtendedImageDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

// The one descriptor of the effect.
PluginClass::ClassDescC* extended_image_desc();
