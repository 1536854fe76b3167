/*
 * Moves packed key records between the scene stream and memory and keeps them in time order. Read
 * fills a fresh container, sorts it and only then hands it to the caller; Write puts out the
 * has-raw byte, the count and the bytes as they lie. Records are moved whole and by size alone, so
 * nothing here needs to know their layout beyond the leading time.
 */
#include "scenegraph/animation/raw_keys.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "scenegraph/core/object_stream.h"

RawKeys::RawKeys(int32_t key_type, const RawKeySizes& sizes, int32_t count)
    : keyType_(key_type),
      recordBytes_(sizes[static_cast<size_t>(key_type)]),
      count_(count),
      bytes_(static_cast<size_t>(count) * static_cast<size_t>(recordBytes_)) {}

void RawKeys::Read(ObjectStream& stream, int32_t key_type, const RawKeySizes& sizes, std::unique_ptr<RawKeys>& keys) {
  uint8_t has = 0;
  if (!stream.ReadByte(has) || has == 0) return;
  // Without a known key type there is no record size to read by.
  if (key_type < VindController::HOLD || key_type > VindController::BEZIER) {
    stream.Fail();
    return;
  }
  int32_t count = 0;
  if (!stream.ReadCount(count, sizes[static_cast<size_t>(key_type)])) return;
  auto read = std::make_unique<RawKeys>(key_type, sizes, count);
  if (!stream.ReadBytes(read->bytes_.data(), read->TotalBytes())) return;
  read->SortByTime();
  // Handed over only here, so an early return above leaves the caller's pointer as it was; the
  // StreamIn methods reset theirs before the call.
  keys = std::move(read);
}

void RawKeys::Write(ObjectStream& stream, const RawKeys* keys) {
  stream.WriteByte(keys ? 1 : 0);
  if (keys == nullptr) return;
  stream.WriteInt32(keys->count_);
  stream.WriteBytes(keys->bytes_.data(), keys->TotalBytes());
}

void RawKeys::SortByTime() {
  // NaN counts as later than any number and equal to another NaN, which keeps the strict ordering
  // stable_sort requires; a bare a < b would not. Times 2, NaN, 1 come out as 1, 2, NaN.
  const auto before = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
  bool sorted = true;
  for (int32_t i = 1; i < count_ && sorted; ++i) sorted = !before(TimeAt(i), TimeAt(i - 1));
  if (sorted) return;
  std::vector<int32_t> order(static_cast<size_t>(count_));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return before(TimeAt(a), TimeAt(b)); });
  std::vector<uint8_t> sorted_bytes(bytes_.size());
  const size_t record = static_cast<size_t>(recordBytes_);
  for (size_t i = 0; i < order.size(); ++i) std::memcpy(&sorted_bytes[i * record], At(order[i]), record);
  bytes_ = std::move(sorted_bytes);
}
