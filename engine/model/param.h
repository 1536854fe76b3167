// The base of every parameter: one named, animatable value of an effect,
// kept in a parameter gizmo. A parameter owns its controller (the key track)
// unless it is a snapshot, and reports changes to its parent gizmo. The
// kinds derive from it. The order of the virtual operations is the binary
// interface with plug-in modules; add nothing in between.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>

#include "engine/model/controller.h"
#include "engine/model/editable.h"
#include "engine/io/file_loader.h"

class FileSaverC;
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
  // The old controller is not released; the new one is owned unless this
  // parameter is a snapshot.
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
  // Releases the controller this parameter owns.
  ~ParamC() override;
  // The base part of copy and restore: id, style, flags, int property,
  // parent and name; not the controller.
  void copy_base(const ParamC& other);
  // The base part and the controller part of copy (deep) and restore.
  void assign_base(const ParamC& other, bool deep) {
    copy_base(other);
    if (deep) copy_controller(other);
    else share_controller(other);
  }
  // Makes a controller of that type and owns it; used by the constructors.
  void create_controller(int type);
  // The controller part of copy: the other's keys are duplicated into this
  // parameter's own controller; a snapshot gets a controller of its own
  // rather than writing into the one it shares.
  void copy_controller(const ParamC& other);
  // The controller part of restore: in a snapshot the other's controller,
  // shared and never owned; a live parameter copies it instead.
  void share_controller(const ParamC& other);

  // The flags as get_flags answers them, read straight from the field when
  // this object is exactly of Kind (whose get_flags is ParamC's): the
  // per-frame reads skip the virtual call while a class overriding
  // get_flags is still asked.
  template <class Kind>
  uint32_t flags_of_kind() {
    return &typeid(*this) == &typeid(Kind) ? flags_ : get_flags();
  }
  // The controller while the animated flag is set and it is a track of that
  // value type. A stored controller of another type is kept, for its keys
  // may hold file patches, but never used.
  ControllerC* animated_track(int value_type);
  // The same, and only while it has keys: what get_value evaluates.
  ControllerC* keyed_track(int value_type) { return keyed_track(value_type, get_flags()); }
  // keyed_track under flags already asked (flags_of_kind), inline for the
  // value kinds' get_value.
  ControllerC* keyed_track(int value_type, uint32_t flags) const {
    return (flags & kParamAnimated) && controller_ && controller_->type() == value_type &&
                   controller_->has_keys()
               ? controller_
               : nullptr;
  }
  // Runs edit on the key at that time, added when missing, inside the
  // controller's and the key's undo pairs; then the tangents follow.
  template <class Edit>
  void edit_key(ControllerC* track, int time, Edit edit);
  // The four floats of a float key for a value; zeros past its channels.
  void store_key_values(int value_type, int time, const float values[FloatKeyC::kMaxChannels]);
  // The parent gizmo's notify_changed(id, time); 0 without a parent.
  int report_change(int time);

  // Chunk 0x1000: flags, int property and, when with_controller, the
  // controller's own chunks nested inside.
  int save_header(FileSaverC* saver, bool with_controller);
  // The fields of chunk 0x1000; then, for value_type other than
  // CONTROLLER_NONE, the controller's chunks into a controller this
  // parameter owns (made when missing).
  int load_header(FileLoaderC* loader, int value_type);
  // Reads the controller's chunks into a controller this parameter owns.
  int load_controller(FileLoaderC* loader, int value_type);
  // The load loop of every kind: each chunk of version 1 goes to
  // read_chunk(id), which answers a result; other chunks are skipped. The
  // end of the enclosing chunk counts as success.
  template <class ReadChunk>
  int load_chunks(FileLoaderC* loader, ReadChunk read_chunk);

  int32_t id_ = 0;
  int32_t style_ = 0;
  uint32_t flags_ = kParamDefault;
  int32_t int_property_ = 60;
  ControllerC* controller_ = nullptr;
  std::string name_;
  GizmoC* parent_ = nullptr;
  bool owns_controller_ = false;
};

// A factory's result: a parameter whose controller could not be made counts
// as a failed allocation.
template <class P>
P* with_controller(P* param) {
  if (param && !param->get_controller()) {
    param->release();
    return nullptr;
  }
  return param;
}

template <class Edit>
void ParamC::edit_key(ControllerC* track, int time, Edit edit) {
  KeyC* key = track->find_key(time);
  UndoC* previous = track->begin_edit(get_undo());
  if (!key) key = track->add_key(time);
  if (key) {
    UndoC* previous_key = key->begin_edit(get_undo());
    edit(key);
    key->set_undo(previous_key);
    track->compute_tangents();
  }
  track->set_undo(previous);
}

template <class ReadChunk>
int ParamC::load_chunks(FileLoaderC* loader, ReadChunk read_chunk) {
  return for_each_version1_chunk(loader, read_chunk);
}
