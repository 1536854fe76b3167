// Byte-level helpers for stream tests: save, find records, patch fields.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "scenegraph/core/object_stream.h"

using Bytes = std::vector<uint8_t>;

inline Bytes SaveBytes(const std::vector<Object*>& top_level) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size));
  return buffer ? Bytes(buffer.get(), buffer.get() + size) : Bytes{};
}

// Start of each record (after its marker), in registration order.
inline std::vector<size_t> RecordStarts(const std::vector<Object*>& top_level) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  stream.RegisterAll();
  std::vector<size_t> starts;
  size_t at = 0;
  for (Object* object : stream.Registered()) {
    if (stream.IsTopLevel(object)) at += 13;
    starts.push_back(at);
    at += static_cast<size_t>(object->StreamBytes());
  }
  stream.ClearRegistry();
  return starts;
}

// Where whole records end: 0, the end of each record and the end of the data.
// A cut anywhere else leaves a record short.
inline std::set<size_t> RecordBoundaries(const std::vector<Object*>& top_level) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  stream.RegisterAll();
  std::set<size_t> boundaries = {0};
  size_t at = 0;
  for (Object* object : stream.Registered()) {
    at += (stream.IsTopLevel(object) ? 13 : 0) + static_cast<size_t>(object->StreamBytes());
    boundaries.insert(at);
  }
  stream.ClearRegistry();
  return boundaries;
}

// The same records (a top-level one with its marker) in the opposite order:
// every link the writer made to a later record then leads to an earlier one.
inline Bytes RecordsReversed(const std::vector<Object*>& top_level) {
  const Bytes bytes = SaveBytes(top_level);
  const std::set<size_t> boundaries = RecordBoundaries(top_level);
  Bytes reversed;
  for (auto end = boundaries.rbegin(); std::next(end) != boundaries.rend(); ++end) {
    reversed.insert(reversed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(*std::next(end)),
                    bytes.begin() + static_cast<std::ptrdiff_t>(*end));
  }
  return reversed;
}

inline void Patch32(Bytes& bytes, size_t at, uint32_t value) {
  ASSERT_LE(at + 4, bytes.size());
  std::memcpy(bytes.data() + at, &value, 4);
}

// Field offsets inside an unnamed TestNode record.
constexpr size_t kLinkAt = 15, kControllerAt = 28, kCountAt = 68;
constexpr size_t ChildAt(int32_t i) { return 72 + 4 * static_cast<size_t>(i); }

// Loads a copy of exactly the given bytes, so that any read past them trips
// the address sanitizer.
inline bool LoadExact(ObjectStream& stream, const Bytes& bytes, size_t length) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
  if (length) std::memcpy(copy.get(), bytes.data(), length);
  return stream.LoadFromMemory(0, static_cast<int32_t>(length), copy.get());
}

// Loads every cut of the saved objects' bytes: a cut between whole records
// may load (links to the records cut off name nothing), any other fails;
// none leaves an object behind.
inline void ExpectEveryCutFailsOrEndsAtARecord(const std::vector<Object*>& top_level) {
  const Bytes bytes = SaveBytes(top_level);
  const std::set<size_t> boundaries = RecordBoundaries(top_level);
  const int32_t live = Object::LiveCount();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    bool ok = false;
    {
      ObjectStream stream;
      ok = LoadExact(stream, bytes, cut);
    }
    if (!boundaries.count(cut)) {
      EXPECT_FALSE(ok) << cut;
    }
    ASSERT_EQ(Object::LiveCount(), live) << cut;
  }
}
