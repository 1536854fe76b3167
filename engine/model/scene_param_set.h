// The parameter groups a 3D scene exports its animatable values into, as
// the scene graph reaches them: groups under integer keys (track groups from
// 1000 up), found by name, and parameters found again by the pair (scene
// object ID, parameter ID). The scene player's set implements it. The order
// of the virtual operations is the binary interface with plug-in modules;
// add nothing in between.
#pragma once

#include "engine/model/editable.h"

class GizmoC;
class ParamC;

class SceneParamSetC : public EditableC {
 public:
  SceneParamSetC() = default;
  explicit SceneParamSetC(EditableC* source) : EditableC(source) {}

  // The group under the key, or a new one with that name; null when none can be made.
  virtual GizmoC* find_or_add_gizmo(int key, const char* name) = 0;
  // The key of the track group with exactly that name, or of a new one; -1
  // when none can be made.
  virtual int find_or_add_track(const char* name) = 0;
  virtual int get_gizmo_count() = 0;
  // Null for a missing key.
  virtual GizmoC* find_gizmo(int key) = 0;
  // The group at that position of the display order, or null.
  virtual GizmoC* get_gizmo(int index) = 0;
  // Appends the parameter to the group under the key, which then owns it,
  // and records the pair; the parameter's index there. -1, the parameter
  // staying the caller's, without such a group or for a null parameter.
  virtual int add_parameter(int object_id, int param_id, int gizmo_key, ParamC* param, bool exposed) = 0;
  // Null for a missing group or index.
  virtual ParamC* find_parameter_at(int gizmo_key, int index) = 0;
  // The parameter recorded for the pair, or null.
  virtual ParamC* find_parameter(int object_id, int param_id) = 0;
  virtual void clear() = 0;
  virtual void sort() = 0;
  virtual void update_hidden_flags() = 0;

 protected:
  ~SceneParamSetC() override = default;
};
