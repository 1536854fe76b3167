/*
 * Builds deep copies and snapshots from the virtual create, copy and restore operations, and
 * passes changes on to whichever undo receiver is installed.
 */
#include "engine/model/editable.h"

EditableC::~EditableC() {}

EditableC* EditableC::duplicate() {
  EditableC* copy_of = create();
  if (copy_of) copy_of->copy(this);
  return copy_of;
}

EditableC* EditableC::clone() {
  EditableC* snapshot = create_from(this);
  if (snapshot) snapshot->restore(this);
  return snapshot;
}

EditableC* EditableC::get_source() { return source_; }

UndoC* EditableC::begin_edit(UndoC* undo) {
  UndoC* previous = undo_;
  undo_ = undo;
  // Callers change the object only after this call; otherwise the snapshot already shows the new
  // state.
  if (undo) undo->take_snapshot(clone());
  return previous;
}

void EditableC::set_undo(UndoC* undo) { undo_ = undo; }

UndoC* EditableC::get_undo() { return undo_; }

void EditableC::record_change(EditableC* object, int code) {
  if (undo_) undo_->record_change(object, code);
}
