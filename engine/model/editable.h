// The base of every composition object: snapshots linked to a source object,
// deep and shallow copies, the undo hooks an editing host listens on, and
// saving and loading through the chunk writer and reader.
// Snapshot rule: an object made by create_from (and so by clone) shares the
// children of its source and releases none of them; only an object whose
// source is null releases what it holds.
// The order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>

#include "engine/classes/data_block.h"
#include "engine/model/block_pool.h"

class EditableC;
class FileLoaderC;
class FileSaverC;

// Change codes handed to UndoC::record_change.
inline constexpr int kUndoRemoved = 1;
inline constexpr int kUndoAdded = 2;

// Supplied by an editing host; the player installs none. The engine calls
// only take_snapshot and record_change; the three before them hold their
// places in the table.
class UndoC {
 public:
  virtual void unused_0() {}
  virtual void unused_1() {}
  virtual void unused_2() {}
  // A snapshot (made by clone) of an object about to change; the receiver owns it.
  virtual void take_snapshot(EditableC* snapshot) = 0;
  // A child was added to (kUndoAdded) or removed from (kUndoRemoved) a container.
  virtual void record_change(EditableC* object, int code) = 0;

 protected:
  // The engine never destroys a receiver.
  ~UndoC() = default;
};

class EditableC : public DataBlockC {
 public:
  // A composition holds its objects by the thousand: see BlockPoolC.
  QB_POOLED_ALLOCATION(model_blocks)

  EditableC() : source_(nullptr), undo_(nullptr), marker_(1) {}
  // The snapshot constructor: nothing is copied, the source is recorded.
  explicit EditableC(EditableC* source) : source_(source), undo_(nullptr), marker_(1) {}

  EditableC* create() override = 0;
  // A new object of the same class whose source is the given object.
  virtual EditableC* create_from(EditableC* source) = 0;
  // Deep copy: the other object's children are copied into this object's own.
  virtual void copy(const EditableC* other) = 0;
  // Shallow copy: values are copied and child pointers shared.
  virtual void restore(const EditableC* other) = 0;
  // create, then copy(this): an independent deep copy; null when allocation fails.
  virtual EditableC* duplicate();
  // create_from(this), then restore(this): a snapshot sharing this object's children.
  virtual EditableC* clone();
  virtual EditableC* get_source();
  // Installs the receiver and answers the previous one; a non-null receiver
  // first gets a clone of this object through take_snapshot.
  virtual UndoC* begin_edit(UndoC* undo);
  virtual void set_undo(UndoC* undo);
  virtual UndoC* get_undo();
  virtual int save(FileSaverC* saver) = 0;
  virtual int load(FileLoaderC* loader) = 0;

 protected:
  ~EditableC() override;
  bool is_snapshot() const { return source_ != nullptr; }
  // Tells the installed receiver, if any, that a child came or went.
  void record_change(EditableC* object, int code);

 private:
  EditableC* source_;
  UndoC* undo_;
  uint8_t marker_;  // set by both constructors; nothing reads it
};
