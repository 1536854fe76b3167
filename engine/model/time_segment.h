// The on/off timeline of a layer or an effect: an offset plus plain keys
// whose times are relative to it, taken in pairs; the owner is active at t
// when some pair (key 2i, key 2i+1) holds t - offset. The order of the
// virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <cstdint>

#include "engine/model/child_list.h"
#include "engine/model/editable.h"
#include "engine/model/key.h"

class TimeSegmentC : public EditableC {
 public:
  TimeSegmentC();
  explicit TimeSegmentC(EditableC* source);

  TimeSegmentC* create() override;
  TimeSegmentC* create_from(EditableC* source) override;
  // Offset and duplicates of the other's keys.
  void copy(const EditableC* other) override;
  // Offset and the other's key pointers, shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual int get_offset();
  // Key times stay relative, so every key moves with the offset.
  virtual void set_offset(int offset);
  virtual int get_key_count();
  // Null for an index out of range.
  virtual KeyC* get_key(int index);
  // Takes the key out (nothing for an index out of range); the caller owns it.
  virtual void remove_key(int index);
  // The key's time plus the offset; 0 for an index out of range.
  virtual int get_key_time(int index);
  // Moves the key to that absolute time and sorts; nothing for an index out of range.
  virtual void set_key_time(int index, int time);
  // The first key at that absolute time, or null.
  virtual KeyC* find_key(int time);
  // A new key at that absolute time, sorted in.
  virtual KeyC* add_key(int time);
  // Stable: keys of equal time keep their order.
  virtual void sort_keys();
  virtual bool is_active(int time);

 protected:
  ~TimeSegmentC() override;

 private:
  int32_t offset_;
  ChildListT<KeyC> keys_;
};

// The segment an effect or a layer holds: its own, or in a snapshot its
// source's, which the holder never writes into nor releases. These keep
// both holders' ownership rules in one place.
//
// copy: the other's segment copied into the holder's own; a holder that
// shares one gets a duplicate of its own instead.
void copy_held_segment(TimeSegmentC** held, bool* owned, TimeSegmentC* other);
// restore: in a snapshot the other's segment, shared; its own segment from an
// earlier copy is released, as nobody else holds it. A live holder releases
// its segment, so it copies instead of sharing.
void share_held_segment(TimeSegmentC** held, bool* owned, TimeSegmentC* other, bool snapshot);
// load: the holder's own segment to load into, made when it shares one;
// null when none can be made.
TimeSegmentC* own_held_segment(TimeSegmentC** held, bool* owned);
