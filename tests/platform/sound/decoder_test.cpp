/*
 * Runs the MP3 decoder over good, damaged and non-MP3 data, from memory and from file descriptors.
 * Most cases open a decoder, then drain it through one loop that counts frames and notes peak,
 * mono and end state, which are compared with the length the data should have. Opening alone must
 * refuse data without audio and report failing reads. The last test covers a byte range inside a
 * file and seeking, including back from the end and past it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/fsound.h"
#include "platform/sound/mp3_decoder.h"
#include "tests/platform/sound/support.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::sound::Mp3Decoder;
using sound_test::fixture;
using sound_test::read_file;

// Copies the bytes into a block from ::operator new and hands it to the decoder; nothing here
// frees it, even when the open is refused. The extra byte keeps the allocation non-empty for empty
// input and is not part of the length passed on.
int open_block(Mp3Decoder& d, const std::vector<unsigned char>& bytes) {
  auto* block = static_cast<unsigned char*>(::operator new(bytes.size() + 1));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return d.open_memory(block, bytes.size(), 0);
}

struct Decoded {
  uint64_t frames = 0;
  bool mono = true;  // left equals right everywhere
  int peak = 0;
  bool ended = false;
};

// Reads until the decoder ends, with a bound so that a decoder that never
// ends fails the test instead of hanging it.
Decoded decode_all(Mp3Decoder& d) {
  Decoded r;
  std::vector<int16_t> buf(2 * 1024);
  // The bound allows 10000 * 1024 frames, while two seconds at 44.1 kHz need 87 reads. When it is
  // hit, ended stays false in the result.
  for (int chunk = 0; chunk < 10000 && !d.ended(); ++chunk) {
    uint32_t got = d.read(buf.data(), 1024);
    r.frames += got;
    for (uint32_t i = 0; i < got; ++i) {
      r.mono = r.mono && buf[2 * i] == buf[2 * i + 1];
      // Only the left side is measured. Widening to int first lets -32768 give 32768.
      r.peak = std::max(r.peak, std::abs(int{buf[2 * i]}));
    }
    // A short read must zero the rest of the buffer. With 88200 frames and full reads before it,
    // the 87th returns 136, so samples 272 to 2047 must be 0.
    for (uint32_t i = 2 * got; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0) << "silence after data";
  }
  r.ended = d.ended();
  return r;
}

std::vector<unsigned char> tone2() { return read_file(fixture("tone2.mp3")); }

TEST(Mp3Decoder, DecodesWhatTheDataHolds) {
  std::vector<unsigned char> truncated = tone2();
  truncated.resize(truncated.size() / 2);
  std::vector<unsigned char> garbled = tone2();
  // A fixed seed repeats the same noise on every run. The trailing bytes continue this sequence,
  // so changing the loop below changes them too.
  srand(7);
  for (size_t i = 12000; i < 14000; ++i) garbled[i] = static_cast<unsigned char>(rand());
  std::vector<unsigned char> trailing = tone2();
  for (int i = 0; i < 4096; ++i) trailing.push_back(static_cast<unsigned char>(rand()));

  // Limits are in output frames at 44.1 kHz: 2 s gives 88200, and the 48 kHz second is also
  // expected near 44100, not 48000. Damaged data gets a wide range.
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    uint64_t min_frames, max_frames;
    bool mono;  // mono data comes out doubled on both sides
  } cases[] = {
      {"2 s stereo", tone2(), 88200, 88200, false},
      {"1 s with ID3 tags", read_file(fixture("tone1_id3.mp3")), 44100, 44100, false},
      {"1 s mono at 48 kHz", read_file(fixture("mono48.mp3")), 44000, 44200, true},
      {"truncated", truncated, 30000, 60000, false},
      {"garbage in the middle", garbled, 70000, 90000, false},
      // 4 KB of noise can pass for about ten frames, no more.
      {"garbage after the end", trailing, 88200, 88200 + 11 * 1152, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mp3Decoder d;
    ASSERT_EQ(open_block(d, c.bytes), SOUND_OK);
    Decoded r = decode_all(d);
    EXPECT_TRUE(r.ended);
    EXPECT_GE(r.frames, c.min_frames);
    EXPECT_LE(r.frames, c.max_frames);
    // Rules out a decoder that returns the right number of frames but only silence or faint sound.
    EXPECT_GT(r.peak, 8000);
    if (c.mono) {
      EXPECT_TRUE(r.mono);
    }
  }
}

TEST(Mp3Decoder, RefusesWhatIsNoMp3) {
  std::vector<unsigned char> noise(20000);
  srand(3);
  for (unsigned char& b : noise) b = static_cast<unsigned char>(rand());
  std::vector<unsigned char> tags_only = read_file(fixture("tone1_id3.mp3"));
  tags_only.resize(200);  // the ID3v2 tag and nothing after it
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"png", read_file(fixture("picture.png"))},
      {"noise", noise},
      {"a tag and no audio", tags_only},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mp3Decoder d;
    EXPECT_EQ(open_block(d, c.bytes), SOUND_ERR_NOT_MP3);
  }
}

TEST(Mp3Decoder, ReadErrorIsReported) {
  const test_support::TempFolder folder;
  std::string path = folder.file("w.mp3");
  std::vector<unsigned char> bytes = tone2();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  Mp3Decoder d;
  // The file holds a good MP3, so the error must come from reading and not from the data.
  EXPECT_EQ(d.open_fd(fd, 0, 0), SOUND_ERR_READ);  // write-only: every read fails
}

TEST(Mp3Decoder, FileRangeAndSeek) {
  std::vector<unsigned char> bytes = tone2();
  std::string path = fixture("tone2.mp3");
  {
    // The same file preceded by 1000 bytes of noise, read from offset 1000.
    const test_support::TempFolder folder;
    std::string padded = folder.file("padded.mp3");
    int fd = ::open(padded.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> noise(1000, 0xA5);
    ASSERT_EQ(write(fd, noise.data(), noise.size()), 1000);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    Mp3Decoder d;
    // The writes left the descriptor at the end of the file, so a full count shows that the
    // decoder moves to offset 1000 itself.
    ASSERT_EQ(d.open_fd(fd, 1000, bytes.size()), SOUND_OK);
    EXPECT_EQ(decode_all(d).frames, 88200u);
  }
  Mp3Decoder d;
  // A length of 0 takes the file through to its end.
  ASSERT_EQ(d.open_fd(::open(path.c_str(), O_RDONLY), 0, 0), SOUND_OK);
  d.seek(44100);
  Decoded rest = decode_all(d);
  // Half of the 88200 frames should remain, give or take 1152, the samples in one MPEG-1 layer III
  // frame.
  EXPECT_NEAR(static_cast<double>(rest.frames), 44100.0, 1152.0);
  d.seek(0);  // back from the end
  EXPECT_FALSE(d.ended());
  EXPECT_EQ(decode_all(d).frames, 88200u);
  d.seek(200000);  // past the end: silence
  EXPECT_TRUE(d.ended());
  // Filled with ones, so the zero checked below must have been written by the read, although it
  // returns no frames.
  std::vector<int16_t> buf(2 * 64, 1);
  EXPECT_EQ(d.read(buf.data(), 64), 0u);
  EXPECT_EQ(buf[0], 0);
}

}  // namespace
