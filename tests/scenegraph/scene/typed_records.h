// Stream records typed field by field from the stored layouts, so that a
// test pins a class's bytes without our own writer making them: load the
// typed bytes, check the members, save back and compare byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/object_stream.h"

class TypedRecords {
 public:
  // The marker before a top-level record.
  TypedRecords& TopLevel() { return Text(kTopLevelMarker); }
  // A record's opening: its type name and the Object part (own link ID,
  // name, player-link byte, ID, first-controller link).
  TypedRecords& Record(const char* type, uint32_t link, const char* name = nullptr, int32_t id = 0,
                       uint8_t player_link = 0, uint32_t controller = 0) {
    Text(type).U32(link);
    Text(name ? name : "").U8(player_link).I32(id);
    return U32(controller);
  }
  // An int32 length and the characters, no terminator.
  TypedRecords& Text(const char* text) {
    const size_t length = std::strlen(text);
    I32(static_cast<int32_t>(length));
    bytes_.insert(bytes_.end(), text, text + length);
    return *this;
  }
  TypedRecords& I32(int32_t value) { return Raw(&value, 4); }
  TypedRecords& U32(uint32_t value) { return Raw(&value, 4); }
  TypedRecords& I16(int16_t value) { return Raw(&value, 2); }
  TypedRecords& U16(uint16_t value) { return Raw(&value, 2); }
  TypedRecords& U8(uint8_t value) { return Raw(&value, 1); }
  TypedRecords& Bool(bool value) { return U8(value ? 1 : 0); }
  // A link field: the running number of its target, 0 for none.
  TypedRecords& Link(uint32_t id) { return U32(id); }
  TypedRecords& F32(float value) { return Raw(&value, 4); }
  // Consecutive floats: a vector, colour, quaternion (w first), matrix rows.
  TypedRecords& F32s(std::initializer_list<float> values) {
    for (float value : values) F32(value);
    return *this;
  }
  TypedRecords& I32s(std::initializer_list<int32_t> values) {
    for (int32_t value : values) I32(value);
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  TypedRecords& Raw(const void* data, size_t count) {
    const auto* at = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), at, at + count);
    return *this;
  }

  std::vector<uint8_t> bytes_;
};

// Loads exactly the typed bytes (a read past them trips the address
// sanitizer) and gives top-level object 0 as T, or null with a failure.
template <class T>
T* LoadTypedRecords(ObjectStream& stream, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  const bool ok = stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), copy.get());
  EXPECT_TRUE(ok) << "load error kind " << stream.LoadError().kind << " at " << stream.LoadError().offset;
  if (!ok || stream.TopLevelCount() == 0) return nullptr;
  T* object = ObjectCast<T>(stream.TopLevelAt(0));
  EXPECT_NE(object, nullptr) << "top-level object 0 is of another class";
  return object;
}

// Saves the stream's top-level objects again and expects the typed bytes,
// reporting the first byte that differs.
inline void ExpectSavesBackTo(ObjectStream& stream, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  ASSERT_TRUE(stream.SaveToMemory(buffer, size));
  const std::vector<uint8_t> saved(buffer.get(), buffer.get() + size);
  size_t first = 0;
  while (first < saved.size() && first < bytes.size() && saved[first] == bytes[first]) ++first;
  EXPECT_EQ(saved.size(), bytes.size());
  EXPECT_EQ(first, std::min(saved.size(), bytes.size())) << "first differing byte at " << first;
}
