// Image bombs: headers that claim a large image over a body of a few hundred
// bytes. Each import runs in a child process and must fail as any broken file
// does, with its resident memory peaking below 100 MiB. An address-space limit
// keeps a decoder that does blow up from taking the machine with it; it sits
// above the peak allowed, so that a blow-up shows as a peak instead of hiding
// behind a failed allocation.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "image_fixtures.h"
#include "image_test_support.h"
#include "platform/debug.h"
#include "platform/image_limits.h"
#include "plugins/image/image_importers.h"
#include "tests/support/process_status.h"

using namespace image_test;
namespace fx = image_fixtures;
using test_support::status_field;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kPeakAllowed = 100 * kMiB;
constexpr uint64_t kAddressSpaceAllowed = 1024 * kMiB;

uint32_t be16(const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }

// Position of the marker FF code in a JPEG, from the start of the file.
size_t jpeg_marker(const Bytes& jpeg, uint8_t code) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  return 0;
}

// A JPEG whose frame header claims width x height, cut body bytes into its
// first scan.
Bytes jpeg_bomb(const char* file, uint8_t frame, uint16_t width, uint16_t height, size_t body) {
  Bytes jpeg = fx::read(file);
  const size_t sof = jpeg_marker(jpeg, frame);
  const size_t sos = jpeg_marker(jpeg, 0xDA);
  if (sof == 0 || sos == 0) return {};
  fx::put_be16(jpeg, sof + 5, height);
  fx::put_be16(jpeg, sof + 7, width);
  jpeg.resize(std::min(jpeg.size(), sos + 2 + be16(jpeg, sos + 2) + body));
  return jpeg;
}

// The same, ended by an end-of-image marker after the cut body, as a file
// that was written whole would be.
Bytes jpeg_ended_bomb(const char* file, uint8_t frame, uint16_t width, uint16_t height, size_t body) {
  Bytes jpeg = jpeg_bomb(file, frame, width, height, body);
  if (jpeg.empty()) return jpeg;
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  return jpeg;
}

// A PNG whose header claims width x height over the fixture's own image data.
Bytes png_bomb(uint32_t width, uint32_t height) {
  Bytes png = fx::read("rgb.png");
  fx::put_be32(png, 16, width);
  fx::put_be32(png, 20, height);
  uint32_t crc = 0xFFFFFFFFu;  // the chunk's CRC over its type and data
  for (size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  fx::put_be32(png, 29, ~crc);
  return png;
}

// A PNG whose last chunk before IEND is a text chunk claiming length bytes,
// of which the file holds a few.
Bytes png_text_bomb(uint32_t length) {
  Bytes png = fx::read("rgb.png");
  const Bytes text = {0, 0, 0, 0, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', 'b', 'c'};
  png.insert(png.end() - 12, text.begin(), text.end());
  fx::put_be32(png, png.size() - 12 - text.size(), length);
  return png;
}

// A code stream whose SIZ claims one width x height tile, cut to body bytes.
Bytes j2k_bomb(uint32_t width, uint32_t height, size_t body) {
  Bytes j2k = fx::read("rgb.j2k");
  fx::put_be32(j2k, 8, width);
  fx::put_be32(j2k, 12, height);
  fx::put_be32(j2k, 24, width);
  fx::put_be32(j2k, 28, height);
  j2k.resize(std::min(j2k.size(), body));
  return j2k;
}

// A whole code stream whose SIZ claims width x height in tiles of tile_width x
// tile_height; its tile parts and end marker stay as written.
Bytes j2k_tiled_bomb(const char* file, uint32_t width, uint32_t height, uint32_t tile_width,
                     uint32_t tile_height) {
  Bytes j2k = fx::read(file);
  fx::put_be32(j2k, 8, width);
  fx::put_be32(j2k, 12, height);
  fx::put_be32(j2k, 24, tile_width);
  fx::put_be32(j2k, 28, tile_height);
  return j2k;
}

struct ChildResult {
  bool exited = false;  // ended normally rather than by a signal
  bool imported = true;
  bool reported_failure = false;  // not loaded and "error loading file"
  uint64_t peak_growth = ~uint64_t(0);
};

// Imports the file in a child process whose address space may grow by no
// more than kAddressSpaceAllowed, and measures how far its resident memory peaked
// above where it started.
ChildResult import_bounded(bool png, const std::string& path) {
  int out[2];
  ChildResult result;
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    test_support::reset_resident_peak();
    const uint64_t resident = status_field("VmRSS");
    const rlimit limit = {status_field("VmSize") + kAddressSpaceAllowed, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    ChildResult child;
    {
      platform::DebugCapture quiet;
      Released<ImageFileImporterC> importer(static_cast<ImageFileImporterC*>(
          (png ? png_image_desc() : jpg_image_desc())->create()));
      child.imported = importer->import_file(path.c_str(), nullptr);
      child.reported_failure =
          !importer->is_loaded() && std::strcmp(importer->info_text(), "error loading file") == 0;
    }
    const uint64_t peak = status_field("VmHWM");
    child.peak_growth = peak > resident ? peak - resident : 0;
    child.exited = true;
    ssize_t written = write(out[1], &child, sizeof child);
    _exit(written == ssize_t(sizeof child) ? 0 : 1);
  }
  close(out[1]);
  ChildResult child;
  const bool read_all = pid > 0 && read(out[0], &child, sizeof child) == ssize_t(sizeof child);
  close(out[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0) result = child;
  return result;
}

TEST(ImageBombs, ForgedSizesFailTheImportWithinBoundedMemory) {
  // 9000 x 9000 RGB is just under the decoded-byte limit, 9500 x 9500 over it.
  static_assert(9000ull * 9000 * 3 <= platform::kMaxDecodedImageBytes);
  static_assert(9500ull * 9500 * 3 > platform::kMaxDecodedImageBytes);
  static_assert(platform::decoded_image_allowed(32767, 2048, 4));
  static_assert(!platform::decoded_image_allowed(32768, 1, 1));
  static_assert(!platform::decoded_image_allowed(1, 1, 0));
  const struct {
    const char* what;
    bool png;
    Bytes bytes;
    bool imports = false;  // under the limits and readable: only its cost is bounded
  } rows[] = {
      {"baseline JPEG just under the limit", false, jpeg_bomb("colour.jpg", 0xC0, 9000, 9000, 300)},
      {"baseline JPEG over the limit", false, jpeg_bomb("colour.jpg", 0xC0, 9500, 9500, 300)},
      {"progressive JPEG just under the limit", false,
       jpeg_bomb("progressive.jpg", 0xC2, 9000, 9000, 300)},
      {"progressive JPEG at the largest sides", false,
       jpeg_bomb("progressive.jpg", 0xC2, 32767, 32767, 300)},
      {"grey JPEG just under the limit", false, jpeg_bomb("grey.jpg", 0xC0, 16000, 16000, 300)},
      {"PNG just under the limit", true, png_bomb(9000, 7000)},
      {"PNG over the limit", true, png_bomb(9500, 9500)},
      {"PNG at the largest sides", true, png_bomb(32767, 32767)},
      {"PNG text chunk claiming 512 MiB", true, png_text_bomb(512 * kMiB)},
      {"code stream just under the limit", false, j2k_bomb(9000, 9000, 400)},
      {"code stream over the limit", false, j2k_bomb(9500, 9500, 400)},
      {"code stream whole body under the limit", false, j2k_bomb(9000, 9000, ~size_t(0))},
      // Files that end as written files do, in an end-of-image marker or with
      // whole tiles. Grey is stored as three bytes a pixel, the decoder's
      // samples as four bytes each.
      {"grey JPEG 16384 x 16384 ended", false, jpeg_ended_bomb("grey.jpg", 0xC0, 16384, 16384, 300)},
      {"grey JPEG over the stored limit, ended", false,
       jpeg_ended_bomb("grey.jpg", 0xC0, 9460, 9460, 300)},
      {"grey JPEG just under the stored limit, ended", false,
       jpeg_ended_bomb("grey.jpg", 0xC0, 9400, 9400, 300)},
      {"colour JPEG just under the limit, ended", false,
       jpeg_ended_bomb("colour.jpg", 0xC0, 9000, 9000, 300)},
      {"colour JPEG over the limit, ended", false,
       jpeg_ended_bomb("colour.jpg", 0xC0, 9500, 9500, 300)},
      {"progressive JPEG under the limit, ended", false,
       jpeg_ended_bomb("progressive.jpg", 0xC2, 6000, 6000, 300)},
      {"code stream of one 32767 x 8192 tile", false, j2k_tiled_bomb("grey12.j2k", 32767, 8192, 32767, 8192)},
      {"code stream of one tile over the decoder's limit", false,
       j2k_tiled_bomb("rgb.j2k", 4096, 4096, 4096, 4096)},
      {"code stream of many tiles over the decoder's limit", false,
       j2k_tiled_bomb("rgb.j2k", 8192, 8192, 256, 256)},
      // The tiles the stream lacks decode as empty ones.
      {"code stream of many tiles under the decoder's limit", false,
       j2k_tiled_bomb("rgb.j2k", 1024, 1024, 128, 128), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_GT(r.bytes.size(), 100u);
    char name[] = "/tmp/qb_image_bomb_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r.bytes.data(), r.bytes.size()), ssize_t(r.bytes.size()));
    close(fd);
    const ChildResult child = import_bounded(r.png, name);
    unlink(name);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.imported, r.imports);
    EXPECT_EQ(child.reported_failure, !r.imports);
    EXPECT_LT(child.peak_growth, kPeakAllowed) << child.peak_growth / kMiB << " MiB";
  }
}

}  // namespace
