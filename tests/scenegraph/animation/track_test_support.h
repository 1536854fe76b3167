// Chunk plumbing of the player-side track tests: a track's chunks written
// inside one enclosing chunk of a memory block, and read back from it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"

namespace track_test {

inline constexpr char kMagic[] = "QBTRAK";
inline constexpr uint32_t kOuterChunk = 0x55;

using Bytes = std::vector<uint8_t>;

// The bytes of a block whose one chunk holds what write writes.
template <class Write>
Bytes Block(Write&& write) {
  MemorySaverC saver;
  EXPECT_EQ(saver.open_memory(kMagic, 6), 0);
  EXPECT_EQ(saver.begin_chunk(kOuterChunk, 1), 0);
  write(saver);
  EXPECT_EQ(saver.end_chunk(), 0);
  EXPECT_EQ(saver.close(), 0);
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// read (loader) inside the block's enclosing chunk; its result.
template <class Read>
int ReadBlock(const Bytes& bytes, Read&& read) {
  MemoryLoaderC loader(nullptr);
  if (loader.open_memory(bytes.data(), static_cast<int64_t>(bytes.size()), kMagic, 6) != 0) return -1;
  if (loader.open_chunk() != 0) return -2;
  return read(loader);
}

// Appends a chunk of raw contents.
inline void RawChunk(FileSaverC& saver, uint32_t id, uint32_t version, const Bytes& contents) {
  saver.begin_chunk(id, version);
  if (!contents.empty()) saver.write(contents.data(), static_cast<uint32_t>(contents.size()));
  saver.end_chunk();
}

template <class T>
void Put(Bytes& bytes, T value) {
  uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

}  // namespace track_test
