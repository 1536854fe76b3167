// "Scene Effect": plays a "Scene" file's composition inside a rectangle of
// the outer layout, moved by "Position" and scaled by "Scale", optionally
// painted in the nested composition's layout colour first. It draws through
// the outer frame's viewport, whose rectangles it maps into the nested
// composition's units and restores afterwards. The order of the virtual
// operations is the binary interface with plug-in modules; add nothing in
// between.
#pragma once
#include "engine/model/child_list.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"

class SceneC;

class SceneEffectC : public EffectC {
 public:
  // With "Transform" (Position, Scale) and "Attributes" (Scene, Clear Layout).
  SceneEffectC();
  // A snapshot: no gizmos until restore shares its source's.
  explicit SceneEffectC(EditableC* source);

  SceneEffectC* create() override;
  SceneEffectC* create_from(EditableC* source) override;
  // The base, then each gizmo copied from the other's.
  void copy(const EditableC* other) override;
  // The base, then the other's gizmos, shared.
  void restore(const EditableC* other) override;
  // Chunks 0x1000 (the base), 0x2000 ("Transform"), 0x3000 ("Attributes").
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;
  int get_gizmo_count() override;
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // The "Scene" parameter's file at that time.
  void set_default_file(int time, FileHandleC* file) override;
  // 1 "Position", 3 "Scale".
  ParamC* get_tool_param(int tool) override;
  // Inside the quadrilateral of the corners the last render computed.
  bool hit_test(const Vector2C& point) override;
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // Always computes the transform, the corners and the bounding rectangle;
  // draws only with a composition, a graphics device with a viewport, a
  // bounding rectangle of some width and height, and while the composition
  // is not already being played.
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  RectC get_bbox() override;
  Matrix2C* get_corners() override;

  const Vector2C& corner(int index) const { return corners_[index & 3]; }

 protected:
  ~SceneEffectC() override;

 private:
  void build_gizmos();
  // The nested composition's layers through the viewport mapped onto B.
  void draw_nested(SceneC* scene, int time, bool clear, DeviceContextC* devices, TimeContextC* time_context);

  ParamGizmoC* transform_gizmo() const { return static_cast<ParamGizmoC*>(gizmos_.at(0)); }
  ParamGizmoC* attributes_gizmo() const { return static_cast<ParamGizmoC*>(gizmos_.at(1)); }

  // Transform and Attributes; shared with the source while a snapshot has
  // none of its own.
  ChildListT<GizmoC> gizmos_{true};
  Matrix2C transform_;
  RectC bbox_;
  Vector2C corners_[4];
};
