// A gizmo that owns its parameter list and stores each parameter with its
// kind, name and style, so its parameter set is rebuilt from the file alone.
// The Render State effect keeps its "Commands" and one of these per state
// kind. The order of the virtual operations is the binary interface with
// plug-in modules; add nothing in between.
#pragma once
#include "engine/model/child_list.h"
#include "engine/model/described_params.h"
#include "engine/model/gizmo.h"

class RenderStateGizmoC : public GizmoC {
 public:
  RenderStateGizmoC();
  explicit RenderStateGizmoC(EditableC* source);
  RenderStateGizmoC(EffectC* parent, const char* name, int id);

  RenderStateGizmoC* create() override;
  RenderStateGizmoC* create_from(EditableC* source) override;
  // GizmoC::copy, then fresh parameters of the other's kinds, names, ids and
  // styles, copied from the other's and reporting to this gizmo.
  void copy(const EditableC* other) override;
  // GizmoC::restore, then the other's parameter pointers, shared.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 with the gizmo's fields and its flags again, then chunk
  // 0x1500 with every parameter in chunk 0x2000 + id; the first failing code.
  int save(FileSaverC* saver) override;
  // Appends the stored parameters to the list; those of an unknown kind are
  // skipped. 0 at the end of the enclosing chunk.
  int load(FileLoaderC* loader) override;
  int get_param_count() override;
  // Null for an index out of range.
  ParamC* get_param(int index) override;
  // The "Commands" gizmo (id 0) of a Render State effect rebuilds its
  // switches and the effect's states; others answer 0.
  int notify_changed(int param_id, int time) override;

  // Takes ownership; null is ignored.
  virtual void add_param(ParamC* param);
  // Takes the parameter out without releasing it; nothing for an index out of range.
  virtual void remove_param(int index);
  // The first parameter with that id, or null.
  virtual ParamC* find_param(int id);

  // Takes out every parameter from index first on: released when this gizmo
  // owns them and no undo receiver is installed, else handed to the receiver.
  void drop_params_from(int first);

 protected:
  ~RenderStateGizmoC() override;

 private:
  ChildListT<ParamC> params_;
};
