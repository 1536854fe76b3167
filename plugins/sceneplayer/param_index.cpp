/*
 * Keeps records for ID pairs in an open-addressed table of three parallel arrays: tags, look-up
 * data and places. Insertion grows the table first, then finds the pair's own slot or an empty one
 * through slot_for, which rehash uses too. The bucket count is tracked apart from the capacity and
 * affects only the order in which records are visited.
 */
#include "plugins/sceneplayer/param_index.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace {

constexpr size_t kFewestSlots = 16;
constexpr uint32_t kFewestBuckets = 16;
constexpr uint32_t kMostBuckets = 1u << 30;

// True when count entries overfill capacity slots.
bool overfull(size_t count, size_t capacity) { return count * 8 > capacity * 7; }

}  // namespace

void KVOParamIndexC::clear() {
  tags_.clear();
  slots_.clear();
  places_.clear();
  mask_ = 0;
  // Shifting a 64-bit word by 64 is undefined, so nothing may be hashed until rehash sets a real
  // shift; find stops earlier, at a zero count.
  shift_ = 64;
  count_ = 0;
  buckets_ = 0;
}

// For 100 entries both loops end at 128: 64 slots would be overfull (800 > 448), 128 are not (800
// <= 896).
void KVOParamIndexC::reserve(int count) {
  uint32_t wanted = kFewestBuckets;
  while (wanted < static_cast<uint32_t>(count) && wanted < kMostBuckets) wanted *= 2;
  buckets_ = std::max(buckets_, wanted);
  size_t capacity = std::max(tags_.size(), kFewestSlots);
  while (overfull(static_cast<size_t>(std::max(count, 0)), capacity)) capacity *= 2;
  if (capacity > tags_.size()) rehash(capacity);
}

size_t KVOParamIndexC::slot_for(int32_t object_id, int32_t param_id, uint64_t hash, uint8_t tag) const {
  size_t i = home_of(hash);
  // Ends only because the table keeps at least one empty slot, which the growth in insert ensures.
  while (tags_[i] != 0 && !(tags_[i] == tag && slots_[i].object_id == object_id && slots_[i].param_id == param_id))
    i = (i + 1) & mask_;
  return i;
}

// The capacity must be a power of two for mask and shift to work: 16 slots give a shift of 60, so
// the top four bits choose the slot. The tag is worked out again because its bits lie just below
// those and move with the shift.
void KVOParamIndexC::rehash(size_t capacity) {
  std::vector<uint8_t> old_tags(capacity, 0);
  std::vector<SlotS> old_slots(capacity, SlotS{});
  std::vector<PlaceS> old_places(capacity, PlaceS{});
  // The new, empty arrays go in; the old ones come out to be walked.
  old_tags.swap(tags_);
  old_slots.swap(slots_);
  old_places.swap(places_);
  mask_ = capacity - 1;
  shift_ = static_cast<uint32_t>(64 - std::countr_zero(capacity));
  for (size_t i = 0; i < old_tags.size(); ++i) {
    if (old_tags[i] == 0) continue;
    const SlotS& e = old_slots[i];
    const uint64_t hash = hash_of(e.object_id, e.param_id);
    const uint8_t tag = tag_of(hash);
    const size_t at = slot_for(e.object_id, e.param_id, hash, tag);
    tags_[at] = tag;
    slots_[at] = e;
    places_[at] = old_places[i];
  }
}

void KVOParamIndexC::insert(const EntryS& entry, ParamC* param, uint64_t layout) {
  if (buckets_ == 0) buckets_ = kFewestBuckets;
  // Growth comes before the slot is chosen, since it moves every record. With 16 slots the 15th
  // entry triggers it: 120 > 112.
  if (tags_.empty() || overfull(static_cast<size_t>(count_) + 1, tags_.size()))
    rehash(tags_.empty() ? kFewestSlots : tags_.size() * 2);
  const uint64_t hash = hash_of(entry.object_id, entry.param_id);
  const uint8_t tag = tag_of(hash);
  const size_t at = slot_for(entry.object_id, entry.param_id, hash, tag);
  const bool fresh = tags_[at] == 0;
  tags_[at] = tag;
  slots_[at] = {entry.object_id, entry.param_id, param, layout};
  places_[at] = {entry.gizmo_key, entry.param_index, entry.group};
  if (!fresh) return;
  // The stored order keeps about one entry per bucket.
  if (++count_ > static_cast<int>(buckets_) && buckets_ < kMostBuckets) buckets_ *= 2;
}

std::vector<size_t> KVOParamIndexC::in_stored_order() const {
  std::vector<size_t> order;
  order.reserve(static_cast<size_t>(count_));
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i]) order.push_back(i);
  const uint32_t mask = buckets_ - 1;
  auto key = [&](size_t i) {
    const SlotS& e = slots_[i];
    // Added unsigned so that large IDs wrap. With 16 buckets, (3, 14) falls in bucket 1 and comes
    // before (1, 1) in bucket 2.
    return std::make_tuple((static_cast<uint32_t>(e.object_id) + static_cast<uint32_t>(e.param_id)) & mask, e.object_id,
                           e.param_id);
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  return order;
}
