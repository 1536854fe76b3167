// The stored form the player-side key tracks share: a settings chunk (u8
// kind, before and after types) and a keys chunk (u32 count, the records),
// both of version 1, inside the chunk the caller opened.
#pragma once
#include <cstdint>

#include "engine/io/field_io.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"

namespace track_chunks {

inline constexpr uint32_t kSettings = 4096;
inline constexpr uint32_t kKeys = 8192;

// The settings chunk, then the keys chunk with the count and what
// write_keys writes through the writer; the result of the last write.
template <class WriteKeys>
int Save(FileSaverC* saver, int32_t kind, int32_t before, int32_t after, uint32_t count, WriteKeys&& write_keys) {
  FieldWriterC out(saver);
  out.begin(kSettings, 1);
  out.put(static_cast<uint8_t>(kind));
  out.put(static_cast<uint8_t>(before));
  out.put(static_cast<uint8_t>(after));
  out.end();
  out.begin(kKeys, 1);
  out.put(count);
  write_keys(out);
  out.end();
  return out.result();
}

// Reads the sub-chunks: a settings chunk sets kind, before and after;
// for a keys chunk record_bytes() gives the bytes of one key as the track
// stands (0: the track makes no keys, the chunk is skipped), the count is
// checked against the chunk's bytes before anything is made, and read_key()
// runs once per key, answering a reader code. Other ids and versions are
// skipped. 0 at the end of the enclosing chunk, else the failing code.
template <class RecordBytes, class ReadKey>
int Load(FileLoaderC* loader, int32_t& kind, int32_t& before, int32_t& after, RecordBytes&& record_bytes,
         ReadKey&& read_key) {
  return for_each_version1_chunk(loader, [&](uint32_t id) -> int {
    FieldReaderC in(loader);
    if (id == kSettings) {
      const uint8_t stored[3] = {in.get<uint8_t>(), in.get<uint8_t>(), in.get<uint8_t>()};
      if (!in.ok()) return in.result();
      kind = stored[0];
      before = stored[1];
      after = stored[2];
      return 0;
    }
    if (id != kKeys) return 0;
    const uint64_t bytes = record_bytes();
    if (bytes == 0) return 0;
    const uint32_t count = in.get<uint32_t>();
    if (!in.ok()) return in.result();
    const uint64_t room = loader->chunk_size() >= 4 ? loader->chunk_size() - 4 : 0;
    if (count > room / bytes) return 5;
    for (uint32_t i = 0; i < count; ++i) {
      if (const int code = read_key(); code != 0) return code;
    }
    return 0;
  });
}

}  // namespace track_chunks
