// Where each parameter mirrored from a scene lives in the scene player's
// parameter set: (scene object ID, parameter ID) -> (group key, parameter
// index). Every animated controller asks it each frame, so the records sit
// in one flat table (linear probing, at most seven eighths full, a byte of
// hash per slot so that most probes touch no record), and each keeps the
// parameter it found beside its pair: a repeated look-up reads one slot.
//
// The stored order is that of a table of (i + j) & mask buckets, each kept
// ordered by i, then j, whose bucket count grows from 16 by doubling once
// there are more records than buckets; for_each visits the records so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class KVOParamGizmoC;
class ParamC;

class KVOParamIndexC {
 public:
  struct EntryS {
    int32_t object_id;
    int32_t param_id;
    int32_t gizmo_key;
    int32_t param_index;
    // The group under gizmo_key when the entry was made, or null when there
    // was none; groups leave a set only together with its whole index.
    KVOParamGizmoC* group;
  };

  int count() const { return count_; }
  void clear();
  // Room for count entries without growing.
  void reserve(int count);
  // Records the pair, or points an existing record elsewhere; param is the
  // parameter the record names now (or null), found under layout.
  void insert(const EntryS& entry, ParamC* param = nullptr, uint64_t layout = 0);
  // The parameter of the pair, null for an absent pair. A parameter found
  // before is answered while layout is the one it was found under (callers
  // count the changes that may move parameters); otherwise resolve(record)
  // finds it, and it is kept under layout.
  template <class Resolve>
  ParamC* find(int32_t object_id, int32_t param_id, uint64_t layout, Resolve&& resolve) {
    if (count_ == 0) return nullptr;
    const uint64_t hash = hash_of(object_id, param_id);
    const uint8_t tag = tag_of(hash);
    for (size_t i = home_of(hash);; i = (i + 1) & mask_) {
      const uint8_t c = tags_[i];
      if (c == 0) return nullptr;
      SlotS& slot = slots_[i];
      if (c != tag || slot.object_id != object_id || slot.param_id != param_id) continue;
      if (slot.param && slot.layout == layout) return slot.param;
      slot.param = resolve(entry_at(i));
      slot.layout = layout;
      return slot.param;
    }
  }
  // Every record in the stored order.
  template <class Visit>
  void for_each(Visit visit) const {
    for (size_t i : in_stored_order()) visit(entry_at(i));
  }
  // update(record) may point every record elsewhere; its pair stays, and
  // the parameters found before are forgotten.
  template <class Update>
  void repoint(Update update) {
    for (size_t i = 0; i < tags_.size(); ++i) {
      if (!tags_[i]) continue;
      EntryS e = entry_at(i);
      update(e);
      places_[i] = {e.gizmo_key, e.param_index, e.group};
      slots_[i].param = nullptr;
    }
  }

 private:
  // What a look-up reads, apart from where the record points, which only
  // the first look-up and the stored order need.
  struct SlotS {
    int32_t object_id;
    int32_t param_id;
    ParamC* param;
    uint64_t layout;
  };
  struct PlaceS {
    int32_t gizmo_key;
    int32_t param_index;
    KVOParamGizmoC* group;
  };

  // Fibonacci hashing of the pair as one 64-bit word: the top bits, which
  // choose the slot and the tag, depend on every bit of both IDs.
  static uint64_t hash_of(int32_t object_id, int32_t param_id) {
    const uint64_t key = uint64_t(uint32_t(object_id)) << 32 | uint32_t(param_id);
    return key * 0x9E3779B97F4A7C15ull;
  }
  size_t home_of(uint64_t hash) const { return size_t(hash >> shift_); }
  // Seven bits below those of the slot, and the top bit, so 0 stays "empty".
  uint8_t tag_of(uint64_t hash) const { return uint8_t(0x80 | ((hash >> (shift_ - 7)) & 0x7F)); }
  EntryS entry_at(size_t i) const {
    return {slots_[i].object_id, slots_[i].param_id, places_[i].gizmo_key, places_[i].param_index, places_[i].group};
  }
  void rehash(size_t capacity);
  // The slot where an entry of the pair goes: its own, or an empty one.
  size_t slot_for(int32_t object_id, int32_t param_id, uint64_t hash, uint8_t tag) const;
  // The full slots in the stored order.
  std::vector<size_t> in_stored_order() const;

  std::vector<uint8_t> tags_;  // 0 for an empty slot
  std::vector<SlotS> slots_;
  std::vector<PlaceS> places_;
  size_t mask_ = 0;
  uint32_t shift_ = 64;
  int count_ = 0;
  // The bucket count of the stored order: 0, or a power of two from 16.
  uint32_t buckets_ = 0;
};
