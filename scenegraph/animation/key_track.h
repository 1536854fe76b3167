// What the player-side tracks share, in their order of virtual operations:
// the owned keys (each carrying its time in player ticks, in time order once
// sorted), the two out-of-range types and the kind. Each track adds its
// Evaluate, kind accessors, chunk form and Release after these.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

template <class Key>
class KeyTrack {
 public:
  KeyTrack(const KeyTrack&) = delete;
  KeyTrack& operator=(const KeyTrack&) = delete;
  // Destroys every key.
  virtual ~KeyTrack() {
    for (Key* key : keys_) delete key;
  }

  virtual int32_t KeyCount() const { return static_cast<int32_t>(keys_.size()); }
  // Null outside the list.
  virtual Key* GetKey(int32_t index) const {
    return index >= 0 && index < KeyCount() ? keys_[static_cast<size_t>(index)] : nullptr;
  }
  // Takes the key out without destroying it; null outside the list.
  virtual Key* RemoveKey(int32_t index) {
    Key* key = GetKey(index);
    if (key) keys_.erase(keys_.begin() + index);
    return key;
  }
  // A zeroed key of the track's kind, appended; null when the kind has none.
  virtual Key* AddKey() = 0;
  virtual void SetORTBefore(int32_t type) { ortBefore_ = type; }
  virtual void SetORTAfter(int32_t type) { ortAfter_ = type; }
  virtual int32_t GetORTBefore() const { return ortBefore_; }
  virtual int32_t GetORTAfter() const { return ortAfter_; }
  // 0 without keys.
  virtual int32_t FirstKeyTime() const { return keys_.empty() ? 0 : keys_.front()->GetTime(); }
  virtual int32_t LastKeyTime() const { return keys_.empty() ? 0 : keys_.back()->GetTime(); }
  // Ascending time; keys on one tick keep their order.
  virtual void SortKeys() {
    std::stable_sort(keys_.begin(), keys_.end(), [](const Key* a, const Key* b) { return a->GetTime() < b->GetTime(); });
  }
  virtual void Prepare() = 0;

 protected:
  explicit KeyTrack(int32_t kind) : kind_(kind) {}
  // Takes the key (null is not added).
  Key* Append(Key* key) {
    if (key) keys_.push_back(key);
    return key;
  }

  std::vector<Key*> keys_;
  // Both 1 after construction.
  int32_t ortBefore_ = 1;
  int32_t ortAfter_ = 1;
  int32_t kind_;
};
