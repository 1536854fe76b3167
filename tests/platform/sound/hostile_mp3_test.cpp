// MP3 data made to mislead the decoder: lying Info headers, garbage bodies,
// tags with nothing after them. Each is opened, seeked and played through the
// sound module in a child process with a time limit, so a stall shows as a
// failure instead of hanging the run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/fsound.h"
#include "platform/sound/mp3_decoder.h"
#include "tests/platform/sound/support.h"

namespace {

using sound_test::fixture;
using sound_test::read_file;
using Bytes = std::vector<unsigned char>;

// Offsets inside the Info header of mono48.mp3 (MPEG-1 mono: the tag follows
// the four header bytes and 17 of side information).
constexpr size_t kInfoTag = 21;
constexpr size_t kInfoFlags = kInfoTag + 4;
constexpr size_t kInfoFrames = kInfoTag + 8;
constexpr size_t kInfoBytes = kInfoTag + 12;
constexpr size_t kInfoToc = kInfoTag + 16;

void put_be32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

Bytes mono48() {
  Bytes b = read_file(fixture("mono48.mp3"));
  EXPECT_EQ(std::memcmp(b.data() + kInfoTag, "Info", 4), 0) << "the fixture's Info header moved";
  EXPECT_EQ(b[kInfoFlags + 3] & 0x0F, 0x0F) << "frames, bytes, table and quality";
  return b;
}

Bytes forged_frame_count(uint32_t frames) {
  Bytes b = mono48();
  put_be32(b, kInfoFlags, 0x0F);
  put_be32(b, kInfoFrames, frames);
  return b;
}

// The same behind a lone MPEG-2.5 frame header, which libmpg123 passes over
// to take the forged frame as the first.
Bytes stray_header_before(Bytes b) {
  const unsigned char stray[] = {0xFF, 0xE3, 0x28, 0xC4};
  b.insert(b.begin(), stray, stray + 4);
  return b;
}

Bytes forged_byte_count() {
  Bytes b = mono48();
  put_be32(b, kInfoBytes, 0x7FFFFFF0);
  return b;
}

Bytes decreasing_toc() {
  Bytes b = mono48();
  for (int i = 0; i < 100; ++i) b[kInfoToc + i] = static_cast<unsigned char>(250 - 2 * i);
  return b;
}

// 300 frames of MPEG-1 layer III, 128 kbit/s at 44.1 kHz (417 bytes each
// without padding), valid headers over random bodies.
Bytes garbage_bodies() {
  Bytes b;
  srand(11);
  for (int f = 0; f < 300; ++f) {
    const unsigned char header[] = {0xFF, 0xFB, 0x90, 0x00};
    b.insert(b.end(), header, header + 4);
    for (int i = 4; i < 417; ++i) b.push_back(static_cast<unsigned char>(rand()));
  }
  return b;
}

// An ID3v2 tag of 1000 bytes of padding and an ID3v1 tag: no audio at all.
Bytes only_tags() {
  Bytes b = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x07, 0x68};  // size 1000, synchsafe
  b.resize(b.size() + 1000, 0);
  Bytes v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  b.insert(b.end(), v1.begin(), v1.end());
  return b;
}

// In a child: init on the dummy driver, open from memory, seek far and back,
// play a moment. Exit status: 0 opened and played, 1 refused, 2 broken.
[[noreturn]] void open_seek_and_play(const Bytes& bytes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!FSOUND_Init(44100, 32, 0)) _exit(2);
  SoundStream* s = FSOUND_Stream_Open(reinterpret_cast<const char*>(bytes.data()), SOUND_MODE_MEMORY, 0,
                                      static_cast<int>(bytes.size()));
  if (!s) {
    const int error = FSOUND_GetError();
    FSOUND_Close();
    _exit(error == SOUND_ERR_NOT_MP3 ? 1 : 2);
  }
  bool ok = FSOUND_Stream_SetTime(s, 600000) && FSOUND_Stream_SetTime(s, 500) &&
            FSOUND_Stream_Play(SOUND_ANY_CHANNEL, s) >= 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ok = ok && FSOUND_Stream_GetTime(s) >= 500 && FSOUND_Stream_SetTime(s, 30000) && FSOUND_Stream_Stop(s);
  ok = ok && FSOUND_Stream_Close(s);
  FSOUND_Close();
  _exit(ok ? 0 : 2);
}

// The child's exit status, or -1 when it was still running at the limit.
int run_limited(const Bytes& bytes, std::chrono::milliseconds limit, double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) open_seek_and_play(bytes);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() - start > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(HostileMp3, EveryFileOpensSeeksAndPlaysWithinItsLimit) {
  struct Case {
    const char* name;
    Bytes bytes;
    int status;  // 0 plays, 1 refused as no MP3
  } cases[] = {
      {"Info frame claiming 0xFFFFFFFF frames", forged_frame_count(0xFFFFFFFF), 0},
      {"Info frame claiming 0xFFFFFFFF frames behind a stray header",
       stray_header_before(forged_frame_count(0xFFFFFFFF)), 0},
      {"Info frame claiming no frames", forged_frame_count(0), 0},
      {"Info frame claiming more bytes than the file", forged_byte_count(), 0},
      {"Xing table with decreasing entries", decreasing_toc(), 0},
      {"valid frame headers over garbage", garbage_bodies(), 0},
      {"only ID3 tags", only_tags(), 1},
      {"the untouched file", mono48(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double seconds = 0;
    // A second on this machine; the limit leaves room for the sanitizers.
    const int status = run_limited(c.bytes, std::chrono::seconds(5), &seconds);
    ASSERT_NE(status, -1) << "still working after 5 s";
    EXPECT_EQ(status, c.status);
  }
}

// A truthful Info frame keeps its gapless length; a lying one gives way to
// the frames themselves, which hold about a second at 48 kHz.
TEST(HostileMp3, LyingInfoFrameGivesWayToTheFrames) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint64_t min_frames, max_frames;
  } cases[] = {
      {"truthful", mono48(), 44000, 44200},
      {"0xFFFFFFFF frames", forged_frame_count(0xFFFFFFFF), 44000, 48000},
      {"no frames", forged_frame_count(0), 44000, 48000},
      {"more bytes than the file", forged_byte_count(), 44000, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* block = static_cast<unsigned char*>(::operator new(c.bytes.size()));
    std::memcpy(block, c.bytes.data(), c.bytes.size());
    platform::sound::Mp3Decoder d;
    ASSERT_EQ(d.open_memory(block, c.bytes.size(), 0), SOUND_OK);
    std::vector<int16_t> buffer(2 * 1024);
    uint64_t frames = 0;
    for (int i = 0; i < 200 && !d.ended(); ++i) frames += d.read(buffer.data(), 1024);
    EXPECT_TRUE(d.ended());
    EXPECT_GE(frames, c.min_frames);
    EXPECT_LE(frames, c.max_frames);
  }
}

}  // namespace
