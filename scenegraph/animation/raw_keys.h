// The raw keys of a timeline controller as the scene stream brought them,
// taken in time order: count records of one size, the size set by the key type they were
// read with (which the container keeps, so that a later key-type change
// never reads a record as a larger kind). Every record starts with its time,
// a float in seconds.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "scenegraph/core/controller.h"

class ObjectStream;

// Record sizes by key type (hold, linear, TCB, Bezier).
using RawKeySizes = std::array<int32_t, 4>;

class RawKeys {
 public:
  // count zeroed records of the size the key type gives; the key type must
  // lie in 0 to 3.
  RawKeys(int32_t key_type, const RawKeySizes& sizes, int32_t count);

  int32_t Count() const { return count_; }
  int32_t KeyType() const { return keyType_; }
  int32_t RecordBytes() const { return recordBytes_; }
  int32_t TotalBytes() const { return static_cast<int32_t>(bytes_.size()); }

  // Record i as R, which must be the record of the container's size.
  template <class R>
  R Get(int32_t i) const {
    static_assert(std::is_trivially_copyable_v<R>);
    R record;
    std::memcpy(&record, At(i), sizeof record);
    return record;
  }
  template <class R>
  void Set(int32_t i, const R& record) {
    static_assert(std::is_trivially_copyable_v<R>);
    std::memcpy(At(i), &record, sizeof record);
  }
  float TimeAt(int32_t i) const { return Get<float>(i); }
  RawKeyTimes Times() const { return RawKeyTimes{bytes_.data(), count_, recordBytes_}; }

  // Puts the records in time order, whole (the handles of a Bezier key move
  // with it), keys of equal time in their stored order and any time that is
  // no number last. A track's keys are sorted, and its Bezier handles are
  // found by key position.
  void SortByTime();

  // Stream form: has-raw byte, then, when set, the count and the records.
  // A non-zero has-raw byte counts as 1; a key type outside 0 to 3 or a count
  // negative or beyond the bytes left fails the stream before any allocation.
  // keys is left null without raw keys and on failure; the keys read are
  // sorted by time.
  static void Read(ObjectStream& stream, int32_t key_type, const RawKeySizes& sizes, std::unique_ptr<RawKeys>& keys);
  static void Write(ObjectStream& stream, const RawKeys* keys);
  static int32_t StreamBytes(const RawKeys* keys) { return keys ? 5 + keys->TotalBytes() : 1; }

 private:
  uint8_t* At(int32_t i) { return bytes_.data() + static_cast<size_t>(i) * static_cast<size_t>(recordBytes_); }
  const uint8_t* At(int32_t i) const {
    return bytes_.data() + static_cast<size_t>(i) * static_cast<size_t>(recordBytes_);
  }

  int32_t keyType_;
  int32_t recordBytes_;
  int32_t count_;
  std::vector<uint8_t> bytes_;
};
