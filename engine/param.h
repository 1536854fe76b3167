// The base of every parameter: one named, animatable value of an effect,
// kept in a parameter gizmo. A parameter owns its controller (the key track)
// unless it is a snapshot, and reports changes to its parent gizmo. The
// kinds derive from it. The order of the virtual operations is the binary
// interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <string>

#include "engine/editable.h"

class ControllerC;
class GizmoC;

// Parameter flag bits.
inline constexpr uint32_t kParamDefault = 0x80;     // set by every constructor
inline constexpr uint32_t kParamAnimated = 0x100;   // get_value evaluates the controller
inline constexpr uint32_t kParamAnimatable = 0x200;
inline constexpr uint32_t kParamClamp = 0x400;
inline constexpr uint32_t kParamFile = 0x800;
inline constexpr uint32_t kParamHidden = 0x1000;

class ParamC : public EditableC {
 public:
  ParamC();
  explicit ParamC(EditableC* source);
  // The named constructor shared by the kinds; no controller yet.
  ParamC(GizmoC* parent, const char* name, int id, int style, bool animatable);

  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t flags);
  virtual void remove_flags(uint32_t flags);
  virtual void toggle_flags(uint32_t flags);
  virtual uint32_t get_flags();
  // Values below 1 are stored as 1.
  virtual void set_int_property(int value);
  virtual int get_int_property();
  // The kind: 1 int, 2 float, 3 two-vector, 4 three-vector, 5 colour, 6 text, 7 file.
  virtual int get_type() = 0;
  virtual void set_name(const char* name);
  virtual const char* get_name();
  // The old controller is not released.
  virtual void set_controller(ControllerC* controller);
  virtual ControllerC* get_controller();
  virtual void set_increment(float increment) = 0;
  virtual float get_increment() = 0;
  // Writes the range and answers whether clamping is on.
  virtual bool get_range(float* min, float* max) = 0;
  virtual void set_id(int id);
  virtual int get_id();
  virtual void set_style(int style);
  virtual int get_style();
  virtual void set_parent(GizmoC* parent);
  virtual GizmoC* get_parent();

 protected:
  // Releases the controller unless this is a snapshot.
  ~ParamC() override;
  // The base part of copy and restore: id, style, flags, int property,
  // parent and name; not the controller.
  void copy_base(const ParamC& other);

  int32_t id_ = 0;
  int32_t style_ = 0;
  uint32_t flags_ = kParamDefault;
  int32_t int_property_ = 60;
  ControllerC* controller_ = nullptr;
  std::string name_;
  GizmoC* parent_ = nullptr;
};
