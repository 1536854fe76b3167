#include "plugins/sceneplayer/param_index.h"

#include <algorithm>

namespace {

bool before(const KVOParamIndexC::EntryS& e, int32_t object_id, int32_t param_id) {
  return e.object_id < object_id || (e.object_id == object_id && e.param_id < param_id);
}

}  // namespace

void KVOParamIndexC::clear() {
  buckets_.clear();
  mask_ = 0;
  count_ = 0;
}

void KVOParamIndexC::reserve(int count) {
  uint32_t wanted = 16;
  while (wanted < static_cast<uint32_t>(count) && wanted < (1u << 30)) wanted *= 2;
  if (wanted > buckets_.size()) rehash(wanted);
}

void KVOParamIndexC::rehash(uint32_t bucket_count) {
  std::vector<std::vector<EntryS>> old;
  old.swap(buckets_);
  buckets_.resize(bucket_count);
  mask_ = bucket_count - 1;
  // The buckets only ever grow by powers of two, so the entries of one new
  // bucket all come from one old bucket, in its order.
  for (const std::vector<EntryS>& bucket : old)
    for (const EntryS& e : bucket) buckets_[bucket_of(e.object_id, e.param_id)].push_back(e);
}

void KVOParamIndexC::insert(const EntryS& entry) {
  if (buckets_.empty()) rehash(16);
  std::vector<EntryS>* bucket = &buckets_[bucket_of(entry.object_id, entry.param_id)];
  auto at = std::find_if(bucket->begin(), bucket->end(),
                         [&](const EntryS& e) { return !before(e, entry.object_id, entry.param_id); });
  if (at != bucket->end() && at->object_id == entry.object_id && at->param_id == entry.param_id) {
    *at = entry;
    return;
  }
  bucket->insert(at, entry);
  // One entry per bucket on average keeps the look-ups short.
  if (++count_ > static_cast<int>(buckets_.size()) && buckets_.size() < (1u << 30))
    rehash(static_cast<uint32_t>(buckets_.size()) * 2);
}
