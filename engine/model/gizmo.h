// Gizmos: named, numbered groups of parameters that belong to an effect.
// A parameter reports a change to its gizmo, which passes it on to the
// effect as (gizmo id, parameter id, time). ParamGizmoC owns its list of
// parameters (unless it is a snapshot) and saves and loads them by id. The
// order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/model/child_list.h"
#include "engine/model/editable.h"
#include "engine/model/param.h"

class EffectC;
class ParamC;

inline constexpr uint32_t kGizmoDefaultFlags = 0x40;

class GizmoC : public EditableC {
 public:
  GizmoC();
  explicit GizmoC(EditableC* source);
  GizmoC(EffectC* parent, int id);

  // Name, flags and id; the parent stays.
  void copy(const EditableC* other) override;
  // Name, flags, id and parent.
  void restore(const EditableC* other) override;
  // Name (at most 255 characters) and flags, no chunk of its own.
  int save(FileSaverC* saver) override;
  // A stored name of 256 characters or more ends the load with 5.
  int load(FileLoaderC* loader) override;

  virtual const char* get_name();
  virtual void set_name(const char* name);
  virtual int get_param_count() = 0;
  virtual ParamC* get_param(int index) = 0;
  // The parent's on_param_changed(this gizmo's id, param_id, time); 0 without a parent.
  virtual int notify_changed(int param_id, int time);
  virtual int get_id();
  virtual void set_id(int id);
  virtual EffectC* get_parent();
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t flags);
  virtual void remove_flags(uint32_t flags);
  virtual void toggle_flags(uint32_t flags);
  virtual uint32_t get_flags();

  // For groups an effect takes over from another owner (the scene player's
  // track groups); not part of the table.
  void set_parent(EffectC* parent) { parent_ = parent; }

 protected:
  ~GizmoC() override;
  void copy_fields(const GizmoC& other);

 private:
  std::string name_;
  uint32_t flags_ = kGizmoDefaultFlags;
  int32_t id_ = 0;
  EffectC* parent_ = nullptr;
};

class ParamGizmoC : public GizmoC {
 public:
  ParamGizmoC();
  explicit ParamGizmoC(EditableC* source);
  ParamGizmoC(EffectC* parent, const char* name, int id);

  ParamGizmoC* create() override;
  ParamGizmoC* create_from(EditableC* source) override;
  // GizmoC::copy, then duplicates of the other's parameters, whose parent
  // becomes this gizmo; the parameters held before are released. Plug-ins
  // find their parameters through the gizmo afterwards.
  void copy(const EditableC* other) override;
  // GizmoC::restore, then the other's parameter pointers, shared.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 with the gizmo's fields, then chunk 0x2000 + id with the
  // type and the parameter's own chunks for every parameter; the first
  // failing write's code.
  int save(FileSaverC* saver) override;
  // Stored parameters are matched by id and kind; others are skipped.
  int load(FileLoaderC* loader) override;
  int get_param_count() override;
  // Null for an index out of range.
  ParamC* get_param(int index) override;

  // Takes ownership; a null pointer is ignored.
  virtual void add_param(ParamC* param);
  // Takes the parameter out (nothing for an index out of range); the caller owns it.
  virtual void remove_param(int index);
  // The first parameter with that id, or null.
  virtual ParamC* find_param(int id);
  // What find_param answers for each of the ids first_id .. first_id +
  // kCount - 1, into found, in one pass over the parameters (each asked for
  // its id once) instead of one pass per id.
  template <int kCount>
  void find_params(int first_id, ParamC* (&found)[kCount]);
  // Starts fetching these groups and their lists of parameters, ahead of
  // the lookup above; null groups are skipped. The parameters' tracks and
  // keys are not fetched: a frame over a thousand image layers took about
  // 3 % longer with their fetches than with the reads alone.
  static void prefetch_lists(std::initializer_list<const ParamGizmoC*> gizmos);

 protected:
  ~ParamGizmoC() override;

 private:
  ChildListT<ParamC> params_;
};

template <int kCount>
void ParamGizmoC::find_params(int first_id, ParamC* (&found)[kCount]) {
  for (ParamC*& slot : found) slot = nullptr;
  int missing = kCount;
  for (ParamC* param : params_.items()) {
    // Unsigned, so that an id below first_id is out of range too.
    const unsigned slot = static_cast<unsigned>(param->get_id()) - static_cast<unsigned>(first_id);
    if (slot < unsigned(kCount) && !found[slot]) {
      found[slot] = param;
      if (--missing == 0) return;
    }
  }
}

// A gizmo with that parent, name and id and no parameters; null when
// allocation fails.
ParamGizmoC* new_param_gizmo(EffectC* parent, const char* name, int id);
