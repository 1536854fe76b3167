// Walking a composition-shaped container (64 file chunks of 256 KiB, each
// taken with one read, and 10,000 parameter chunks of 16 to 40 bytes read
// field by field) against copying the same bytes in one go: memcpy for the
// memory reader, one fread of the whole file for the file reader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/player/document.h"

namespace {

// The saver and both loaders use this same magic and length.
constexpr const char* kMagic = kCompositionMagic;
constexpr int kMagicLength = kCompositionMagicLength;
constexpr int kFileCount = 64;
// With 64 such chunks the payload comes to 16 MiB, far more than the parameter chunks add.
constexpr uint32_t kFileBytes = 256 * 1024;
constexpr int kParamCount = 10000;

// The container exists twice with equal bytes, in memory and in a temporary file, so all four
// benchmarks handle the same data.
struct Composition {
  std::vector<uint8_t> bytes;
  std::string path;

  Composition() {
    MemorySaverC saver;
    saver.open_memory(kMagic, kMagicLength);
    std::vector<uint8_t> payload(kFileBytes);
    for (uint32_t i = 0; i < kFileBytes; ++i) payload[i] = uint8_t(i * 7);
    for (int f = 0; f < kFileCount; ++f) {
      saver.begin_chunk(document_chunk::kFileEntry, 1);
      saver.write(payload.data(), kFileBytes);
      saver.end_chunk();
    }
    // This chunk stays open while the parameter chunks are written, which nests them one level
    // down; walk mirrors that with its inner loop.
    saver.begin_chunk(document_chunk::kComposition, 1);
    for (int p = 0; p < kParamCount; ++p) {
      // 1 to 7 fields of 4 bytes: chunks of 16 to 40 bytes.
      uint32_t fields = 1 + uint32_t(p % 7);
      // Ids cycle from 0x10 to 0x14. With p = 6 there are 7 fields, 28 bytes of payload and 12
      // more for the chunk's header.
      saver.begin_chunk(0x10 + uint32_t(p % 5), 1);
      for (uint32_t k = 0; k < fields; ++k) saver.write(&k, 4);
      saver.end_chunk();
    }
    saver.end_chunk();
    saver.close();
    // Copied after close, because the saver and its buffer end with the constructor.
    bytes.assign(saver.get_data(), saver.get_data() + saver.get_size());

    // An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps runs at the
    // same time apart.
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/qb_chunk_bench_" +
           std::to_string(getpid()) + ".dmo";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // If the file can't be created the constructor carries on; the file benchmarks then fail to
    // open it and report an error.
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~Composition() { unlink(path.c_str()); }
};

// Built on the first call and shared from then on; the file is removed when the static object is
// destroyed at exit.
Composition& composition() {
  static Composition c;
  return c;
}

// Reads every field; the file payloads land side by side in out.
int walk(FileLoaderC& r, uint8_t* out) {
  int code;
  // open_chunk gives 0 for an opened chunk and 1 at the end of the current level; other codes are
  // errors and are passed to the caller.
  while ((code = r.open_chunk()) == 0) {
    if (r.get_chunk_id() == document_chunk::kFileEntry) {
      // The caller's block must have room for all the payloads together, as out moves on by the
      // chunk's size each time.
      if (int c = r.read(out, r.get_chunk_size())) return c;
      out += r.get_chunk_size();
    } else if (r.get_chunk_id() == document_chunk::kComposition) {
      int inner;
      while ((inner = r.open_chunk()) == 0) {
        uint32_t value;
        // The field count comes from the chunk size: 28 bytes make 7 reads. The fields overwrite
        // each other, and only the last is handed on.
        for (uint32_t n = r.get_chunk_size() / 4; n > 0; --n)
          if (int c = r.read(&value, 4)) return c;
        benchmark::DoNotOptimize(value);
        r.close_chunk();
      }
      // Only 1 means that the nested level ended normally. The composition chunk itself is then
      // closed below, like a file chunk.
      if (inner != 1) return inner;
    }
    r.close_chunk();
  }
  // Reaching the end of the container is success, so 1 becomes 0.
  return code == 1 ? 0 : code;
}

// Runs body (composition, output block) per iteration; false marks a failure.
template <class Body>
void measure(benchmark::State& state, Body body) {
  // The first call builds the container here, outside the timed loop.
  Composition& c = composition();
  // As large as the whole container: an exact fit for the plain copies and more than the walk
  // needs.
  std::vector<uint8_t> out(c.bytes.size());
  for (auto _ : state) {
    if (!body(c, out.data())) state.SkipWithError("reading failed");
    benchmark::ClobberMemory();
  }
  // All four count the full container, headers included, so their byte rates can be compared
  // directly.
  state.SetBytesProcessed(int64_t(c.bytes.size()) * int64_t(state.iterations()));
}

void BM_MemcpyBlock(benchmark::State& state) {
  measure(state, [](Composition& c, uint8_t* out) {
    std::memcpy(out, c.bytes.data(), c.bytes.size());
    return true;
  });
}
BENCHMARK(BM_MemcpyBlock)->Unit(benchmark::kMillisecond);

void BM_MemoryLoaderWalk(benchmark::State& state) {
  measure(state, [](Composition& c, uint8_t* out) {
    // A new loader per iteration starts again from the first chunk; opening it is part of the
    // measured time.
    MemoryLoaderC r(nullptr);
    return r.open_memory(c.bytes.data(), int64_t(c.bytes.size()), kMagic, kMagicLength) == 0 &&
           walk(r, out) == 0;
  });
}
BENCHMARK(BM_MemoryLoaderWalk)->Unit(benchmark::kMillisecond);

void BM_FreadFile(benchmark::State& state) {
  measure(state, [](Composition& c, uint8_t* out) {
    // Opening and closing are timed here too, as in the loader's version. A short read counts as a
    // failure.
    std::FILE* f = std::fopen(c.path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fread(out, 1, c.bytes.size(), f) == c.bytes.size();
    std::fclose(f);
    return ok;
  });
}
BENCHMARK(BM_FreadFile)->Unit(benchmark::kMillisecond);

void BM_FileLoaderWalk(benchmark::State& state) {
  measure(state, [](Composition& c, uint8_t* out) {
    FileLoaderC r(nullptr);
    return r.open(c.path.c_str(), kMagic, kMagicLength) == 0 && walk(r, out) == 0;
  });
}
BENCHMARK(BM_FileLoaderWalk)->Unit(benchmark::kMillisecond);

}  // namespace
