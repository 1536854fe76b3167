/*
 * Keeps an ordered parameter list for the Render State effect, filled by add_param from the
 * effect's code or from a file. The list is either owned or, in a snapshot, shared with the
 * source, and that decides who releases a removed parameter. Changes come in through
 * notify_changed, which passes them to the parent effect; the effect may then add or drop
 * parameters of this same gizmo.
 */
#include "plugins/renderstate/render_state_gizmo.h"

#include <new>

#include "engine/classes/class_ids.h"
#include "engine/model/described_params.h"
#include "engine/model/param.h"
#include "plugins/renderstate/render_state_effect.h"

RenderStateGizmoC::RenderStateGizmoC() : params_(true) {}
RenderStateGizmoC::RenderStateGizmoC(EditableC* source) : GizmoC(source), params_(false) {}
RenderStateGizmoC::RenderStateGizmoC(EffectC* parent, const char* name, int id)
    : GizmoC(parent, id), params_(true) {
  set_name(name);
}
RenderStateGizmoC::~RenderStateGizmoC() {}

RenderStateGizmoC* RenderStateGizmoC::create() { return new (std::nothrow) RenderStateGizmoC; }
RenderStateGizmoC* RenderStateGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) RenderStateGizmoC(source);
}

void RenderStateGizmoC::copy(const EditableC* other) {
  const RenderStateGizmoC& o = *static_cast<const RenderStateGizmoC*>(other);
  if (&o == this) return;
  GizmoC::copy(other);
  params_.copy_from(o.params_);
  // The duplicates report to this gizmo, which may outlive the source.
  for (ParamC* param : params_.items()) param->set_parent(this);
}

void RenderStateGizmoC::restore(const EditableC* other) {
  const RenderStateGizmoC& o = *static_cast<const RenderStateGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  params_.share(o.params_, is_snapshot());
}

int RenderStateGizmoC::save(FileSaverC* saver) { return save_described_gizmo(saver, this, params_.items()); }

// Appends to what is already in the list, so a caller that wants just the stored parameters
// empties it first, as the effect does for "Commands".
int RenderStateGizmoC::load(FileLoaderC* loader) {
  // A count beyond the chunks present ends at the end of the list chunk.
  return load_described_gizmo(loader, this, DescribedCount::kEndsAtChunkEnd, [](GizmoC* gizmo, ParamC* param) {
    static_cast<RenderStateGizmoC*>(gizmo)->add_param(param);
  });
}

int RenderStateGizmoC::get_param_count() { return params_.count(); }
ParamC* RenderStateGizmoC::get_param(int index) { return params_.at(index); }

int RenderStateGizmoC::notify_changed(int param_id, int time) {
  EffectC* parent = get_parent();
  // The class check makes the downcast below valid, since a gizmo can have a parent of another
  // class.
  if (!parent || get_id() != 0 || parent->get_class_id() != CLASS_RENDER_STATE_EFFECT) return 0;
  static_cast<RenderStateEffectC*>(parent)->on_commands_changed(param_id, time);
  return 1;
}

void RenderStateGizmoC::add_param(ParamC* param) {
  if (param) params_.append(param);
}

void RenderStateGizmoC::remove_param(int index) { params_.remove(index); }

// Searches by id because positions can differ: in "Commands" a switch has id kind + 1.
ParamC* RenderStateGizmoC::find_param(int id) {
  for (ParamC* param : params_.items())
    if (param->get_id() == id) return param;
  return nullptr;
}

void RenderStateGizmoC::drop_params_from(int first) {
  // Works from the back, so the earlier positions stay put. With "Command" and 15 switches, first
  // = 1 takes 15 passes. The test for a negative first is needed because even an empty list has a
  // count above -1, and the loop would not end.
  while (params_.count() > first && first >= 0) {
    ParamC* param = params_.remove(params_.count() - 1);
    // An installed undo receiver holds a snapshot that shares the parameter.
    if (get_undo()) record_change(param, kUndoRemoved);
    else if (params_.owned()) param->release();
  }
}
