#include "scenegraph/animation/raw_keys.h"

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
  keys = std::move(read);
}

void RawKeys::Write(ObjectStream& stream, const RawKeys* keys) {
  stream.WriteByte(keys ? 1 : 0);
  if (keys == nullptr) return;
  stream.WriteInt32(keys->count_);
  stream.WriteBytes(keys->bytes_.data(), keys->TotalBytes());
}
