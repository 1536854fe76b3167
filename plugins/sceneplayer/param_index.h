// Where each parameter mirrored from a scene lives in the scene player's
// parameter set: (scene object ID, parameter ID) -> (group key, parameter
// index). A pair (i, j) hashes to bucket (i + j) & mask, and the entries of
// a bucket are kept ordered by i, then j, which is also the order in which
// the set stores them.
#pragma once
#include <cstdint>
#include <vector>

class KVOParamGizmoC;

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
  // Room for count entries without rehashing.
  void reserve(int count);
  // Records the pair, or points an existing record elsewhere.
  void insert(const EntryS& entry);
  // The record of the pair, or null.
  const EntryS* find(int32_t object_id, int32_t param_id) const {
    if (count_ == 0) return nullptr;
    for (const EntryS& e : buckets_[bucket_of(object_id, param_id)]) {
      if (e.object_id == object_id && e.param_id == param_id) return &e;
      if (e.object_id > object_id || (e.object_id == object_id && e.param_id > param_id)) break;
    }
    return nullptr;
  }
  // Every record, bucket by bucket.
  template <class Visit>
  void for_each(Visit visit) const {
    for (const std::vector<EntryS>& bucket : buckets_)
      for (const EntryS& e : bucket) visit(e);
  }
  // Points every record's group at what lookup(gizmo key) answers now.
  template <class Lookup>
  void relink(Lookup lookup) {
    for (std::vector<EntryS>& bucket : buckets_)
      for (EntryS& e : bucket) e.group = lookup(e.gizmo_key);
  }

 private:
  uint32_t bucket_of(int32_t object_id, int32_t param_id) const {
    return (static_cast<uint32_t>(object_id) + static_cast<uint32_t>(param_id)) & mask_;
  }
  void rehash(uint32_t bucket_count);

  std::vector<std::vector<EntryS>> buckets_;
  uint32_t mask_ = 0;
  int count_ = 0;
};
