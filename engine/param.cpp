/*
 * Holds the state common to parameters behind plain getters and setters that report nothing to the
 * parent. The controller pointer is the one member with an ownership rule: the destructor releases
 * it, set_controller replaces it without a release, and copy_base leaves it to the derived kinds.
 */
#include "engine/param.h"

#include "engine/controller.h"

ParamC::ParamC() {}
ParamC::ParamC(EditableC* source) : EditableC(source) {}
ParamC::ParamC(GizmoC* parent, const char* name, int id, int style, bool animatable)
    : id_(id),
      style_(style),
      flags_(kParamDefault | (animatable ? kParamAnimatable : 0)),
      name_(name ? name : ""),
      parent_(parent) {}

ParamC::~ParamC() {
  if (!is_snapshot() && controller_) controller_->release();
}

void ParamC::copy_base(const ParamC& other) {
  id_ = other.id_;
  style_ = other.style_;
  flags_ = other.flags_;
  int_property_ = other.int_property_;
  // The same parent pointer: a copy made for another gizmo needs set_parent afterwards.
  parent_ = other.parent_;
  name_ = other.name_;
}

void ParamC::set_flags(uint32_t flags) { flags_ = flags; }
void ParamC::add_flags(uint32_t flags) { flags_ |= flags; }
void ParamC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void ParamC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t ParamC::get_flags() { return flags_; }
void ParamC::set_int_property(int value) { int_property_ = value < 1 ? 1 : value; }
int ParamC::get_int_property() { return int_property_; }
// Null is stored as an empty name, so get_name never answers null.
void ParamC::set_name(const char* name) { name_ = name ? name : ""; }
const char* ParamC::get_name() { return name_.c_str(); }
void ParamC::set_controller(ControllerC* controller) { controller_ = controller; }
ControllerC* ParamC::get_controller() { return controller_; }
void ParamC::set_id(int id) { id_ = id; }
int ParamC::get_id() { return id_; }
void ParamC::set_style(int style) { style_ = style; }
int ParamC::get_style() { return style_; }
void ParamC::set_parent(GizmoC* parent) { parent_ = parent; }
GizmoC* ParamC::get_parent() { return parent_; }
