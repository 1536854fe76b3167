/*
 * Checks a sound library through its twelve entry points: error codes, channel allocation,
 * playback position, panning and the audio that comes out. The parameterised tests take an Api
 * from a Library, so the same steps run against the linked code and against the module loaded from
 * its file or from memory. The LinkedSoundTest cases call the FSOUND_ functions directly, and
 * several steer the library through its test hooks. The driver is chosen by the SDL_AUDIODRIVER
 * variable, which must be set before init. That variable and the hooks are shared by the whole
 * process, so TearDown puts them back.
 */
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/sound.h"
#include "tests/platform/sound/support.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace sound_test;
using Clock = std::chrono::steady_clock;

// The sleep can overrun on a loaded machine, so checks with an upper bound compare against
// ms_since, not against the time asked for.
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The steady clock does not jump when the system time is changed, and the double keeps fractions
// of a millisecond.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Every test starts on SDL's dummy driver; tests that name another restore it.
class SoundTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so an injected failure or a hand-set clock cannot
    // leak into the next test.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::sound::test_hooks::fail_device_open(false);
    platform::sound::test_hooks::fail_allocation_after(-1);
    platform::sound::test_hooks::pull_buffers_myself(false);
    platform::sound::test_hooks::set_clock_ns(-1);
  }
};

std::string param_name(const ::testing::TestParamInfo<Source>& info) {
  return source_name(info.param);
}

// What a row's call may use. For rows that run before init, stream stays null and channel stays
// -1.
struct Context {
  const Api& a;
  SoundStream* stream = nullptr;  // tone1.mp3, playing on channel
  int channel = -1;
  std::string dir;                // holds a FIFO named "fifo"
};

// One call and what must follow it: result is the call's return value squeezed into an int, and
// code is what get_error answers straight afterwards. With after_init set, the call finds 32
// channels and a stream playing on channel 0.
struct Row {
  const char* name;
  bool after_init;
  std::function<int(Context&)> call;
  int result;
  int code;
};

// Turns a returned stream into 1 or 0, so that opens fit the same int result column as the other
// calls.
int non_null(const void* p) { return p ? 1 : 0; }

// The static keeps the bytes at one address for the whole run, which the block rows need because
// they store a bare pointer.
const std::vector<unsigned char>& tone1_bytes() {
  static const std::vector<unsigned char> bytes = read_file(fixture("tone1.mp3"));
  return bytes;
}

// Builds the table that ErrorCodes walks. The rows are made before a library is started, so each
// call receives its stream and channel later through the Context.
std::vector<Row> error_rows() {
  // Static, so the pointers kept in the rows stay valid after this function returns; the lambdas
  // can also name it without a capture.
  static const char kText[] = "this is plain text and no MP3 data at all, not even close";
  static const std::vector<unsigned char> png = read_file(fixture("picture.png"));
  // Captures the name by value, because the string passed in is often a temporary that is gone
  // before the row runs.
  auto open_name = [](const std::string& name) {
    return [name](Context& c) { return non_null(c.a.open(name.c_str(), 0x2B, 0, 0)); };
  };
  // Mode 0x802B is 0x2B with 0x8000 added, and goes with a memory block and its length in place of
  // a file name. Only the pointer and size are captured, so the data must outlive the rows.
  auto open_block = [](const void* data, int size) {
    return [data, size](Context& c) {
      return non_null(c.a.open(static_cast<const char*>(data), 0x802B, 0, size));
    };
  };
  // A non-null pointer that open never returned. The library has to reject it by comparing it with
  // the streams it knows, since reading through it would read machine code.
  SoundStream* stranger = reinterpret_cast<SoundStream*>(&error_rows);
  return {
      {"open before init", false, open_name(fixture("tone1.mp3")), 0, 2},
      {"play before init", false, [](Context& c) { return c.a.play(-1, nullptr); }, -1, 2},
      {"get time before init", false, [](Context& c) { return c.a.get_time(nullptr); }, 0, 2},
      {"stop before init", false, [](Context& c) { return int{c.a.stop(nullptr)}; }, 0, 2},
      {"set time before init", false, [](Context& c) { return int{c.a.set_time(nullptr, 0)}; }, 0, 2},
      {"pan before init", false, [](Context& c) { return int{c.a.set_pan(0, -1)}; }, 0, 2},
      {"stream close before init", false,
       [](Context& c) { return int{c.a.stream_close(nullptr)}; }, 0, 2},
      {"close before init", false, [](Context& c) { c.a.close(); return 0; }, 0, 2},
      {"no channels", false, [](Context& c) { return int{c.a.init(44100, 0, 0)}; }, 0, 14},
      {"buffer size 0", false, [](Context& c) { return int{c.a.set_buffer_size(0)}; }, 0, 14},
      {"output before init", false, [](Context& c) { return int{c.a.set_output(0)}; }, 1, 0},
      {"second init", true, [](Context& c) { return int{c.a.init(44100, 32, 0)}; }, 0, 1},
      {"output after init", true, [](Context& c) { return int{c.a.set_output(0)}; }, 0, 1},
      {"buffer size after init", true, [](Context& c) { return int{c.a.set_buffer_size(50)}; },
       0, 1},
      {"missing file", true, open_name("/nonexistent/none.mp3"), 0, 9},
      {"missing in a folder", true, open_name(fixture("none.mp3")), 0, 9},
      {"empty name", true, open_name(""), 0, 9},
      {"png file", true, open_name(fixture("picture.png")), 0, 10},
      {"png block", true, open_block(png.data(), static_cast<int>(png.size())), 0, 10},
      {"empty block", true, open_block(kText, 0), 0, 10},
      {"text block", true, open_block(kText, sizeof kText), 0, 10},
      {"null block", true, open_block(nullptr, 100), 0, 14},
      {"null name", true, [](Context& c) { return non_null(c.a.open(nullptr, 0x2B, 0, 0)); }, 0,
       14},
      {"negative length", true, open_block(kText, -1), 0, 14},
      {"offset past block", true,
       [](Context& c) { return non_null(c.a.open(kText, 0x8000, 20, 10)); }, 0, 14},
      {"directory", true, open_name(fixture("")), 0, 11},
      {"fifo", true,
       [](Context& c) { return non_null(c.a.open((c.dir + "/fifo").c_str(), 0x2B, 0, 0)); }, 0,
       11},
      {"device", true, open_name("/dev/null"), 0, 11},
      {"block", true,
       open_block(tone1_bytes().data(), static_cast<int>(tone1_bytes().size())), 1, 0},
      {"other mode bits", true,
       [](Context& c) { return non_null(c.a.open(fixture("tone1.mp3").c_str(), 0x2002B, 0, 0)); },
       1, 0},
      {"play null", true, [](Context& c) { return c.a.play(-1, nullptr); }, -1, 14},
      {"play stranger", true, [stranger](Context& c) { return c.a.play(-1, stranger); }, -1, 14},
      {"play channel 32 of 32", true, [](Context& c) { return c.a.play(32, c.stream); }, -1, 14},
      {"play channel -2", true, [](Context& c) { return c.a.play(-2, c.stream); }, -1, 14},
      {"pan idle channel", true, [](Context& c) { return int{c.a.set_pan(31, -1)}; }, 0, 14},
      {"pan 256", true, [](Context& c) { return int{c.a.set_pan(c.channel, 256)}; }, 0, 14},
      {"pan -2", true, [](Context& c) { return int{c.a.set_pan(c.channel, -2)}; }, 0, 14},
      {"pan as recorded", true, [](Context& c) { return int{c.a.set_pan(c.channel, -1)}; }, 1, 0},
      {"pan left", true, [](Context& c) { return int{c.a.set_pan(c.channel, 0)}; }, 1, 0},
      {"pan right", true, [](Context& c) { return int{c.a.set_pan(c.channel, 255)}; }, 1, 0},
      {"set time -1", true, [](Context& c) { return int{c.a.set_time(c.stream, -1)}; }, 0, 14},
      {"get time null", true, [](Context& c) { return c.a.get_time(nullptr); }, 0, 14},
      {"stop null", true, [](Context& c) { return int{c.a.stop(nullptr)}; }, 0, 14},
      {"stop stranger", true, [stranger](Context& c) { return int{c.a.stop(stranger)}; }, 0, 14},
      {"close stranger", true, [stranger](Context& c) { return int{c.a.stream_close(stranger)}; },
       0, 14},
      {"close twice", true,
       [](Context& c) {
         // The first close is expected to work and its answer is dropped; the row checks the
         // second one, where the pointer is already stale.
         c.a.stream_close(c.stream);
         return int{c.a.stream_close(c.stream)};
       },
       0, 14},
  };
}

// Each row gets its own start and close, so a row that stops or closes the stream cannot affect
// the next one.
TEST_P(SoundTest, ErrorCodes) {
  Library lib(GetParam());
  ASSERT_TRUE(lib.loaded());
  const Api& a = lib.api();
  const test_support::TempFolder folder;
  const std::string& dir = folder.path();
  ASSERT_FALSE(dir.empty());
  // A FIFO without a writer blocks a plain open for reading, so a library that did not check the
  // file type first would hang here instead of answering 11.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  for (const Row& row : error_rows()) {
    SCOPED_TRACE(row.name);
    Context c{a, nullptr, -1, dir};
    if (row.after_init) {
      ASSERT_EQ(a.init(44100, 32, 0), 1);
      c.stream = a.open(fixture("tone1.mp3").c_str(), 0x2B, 0, 0);
      ASSERT_NE(c.stream, nullptr);
      // Channel 0 is expected in every round, which also shows that the previous close gave its
      // channels back.
      c.channel = a.play(-1, c.stream);
      ASSERT_EQ(c.channel, 0);
    }
    EXPECT_EQ(row.call(c), row.result);
    // Read before close, which is a library call too and could replace the code.
    EXPECT_EQ(a.get_error(), row.code);
    if (row.after_init) a.close();
    // Holds for the rows without a start as well: a refused init, such as the one with no
    // channels, must not leave SDL audio running.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
}

// Two channels for three streams, so that the third request for a free channel has to fail.
TEST_P(SoundTest, ChannelsAreHandedOutAndTakenOver) {
  Library lib(GetParam());
  ASSERT_TRUE(lib.loaded());
  const Api& a = lib.api();
  ASSERT_EQ(a.init(44100, 2, 0), 1);
  std::string name = fixture("tone2.mp3");
  SoundStream* s[3];
  for (SoundStream*& p : s) {
    p = a.open(name.c_str(), 0x2B, 0, 0);
    ASSERT_NE(p, nullptr);
  }
  // Channel -1 asks for a free one: the streams get 0 and 1, and the third gets -1 with code 17.
  EXPECT_EQ(a.play(-1, s[0]), 0);
  EXPECT_EQ(a.play(-1, s[1]), 1);
  EXPECT_EQ(a.play(-1, s[2]), -1);
  EXPECT_EQ(a.get_error(), 17);
  EXPECT_EQ(a.play(-1, s[0]), 0);  // already playing: stays where it is
  EXPECT_EQ(a.stop(s[0]), 1);
  // The stop freed channel 0, so s[2] lands there while s[1] still holds channel 1.
  EXPECT_EQ(a.play(-1, s[2]), 0);
  EXPECT_EQ(a.play(1, s[0]), 1);  // takes channel 1 over from s[1], which stops
  // A stream that had lost its channel but kept counting would move by about 60 ms during the
  // sleep.
  int frozen = a.get_time(s[1]);
  sleep_ms(60);
  EXPECT_EQ(a.get_time(s[1]), frozen);
  EXPECT_GT(a.get_time(s[0]), 0);
  a.close();
}

// Opens a fixture by name or from a block in memory, and returns null if the library refuses it.
SoundStream* open_tone(const Api& a, const char* name, bool from_memory) {
  std::string path = fixture(name);
  if (!from_memory) return a.open(path.c_str(), 0x2B, 0, 0);
  // The block dies right after the open: the stream must hold its own copy.
  std::vector<unsigned char> bytes = read_file(path);
  SoundStream* s = a.open(reinterpret_cast<const char*>(bytes.data()), 0x802B, 0,
                          static_cast<int>(bytes.size()));
  // The size is unchanged, so the zeros overwrite the same storage. A stream still reading the
  // caller's block would meet them, where freed memory might happen to look intact.
  bytes.assign(bytes.size(), 0);
  return s;
}

// Reads the position every 5 ms over `ms` and checks it against the wall
// clock. A read that has not moved is allowed now and then: the dummy
// driver's thread can be scheduled late on a loaded machine.
void expect_follows_clock(const Api& a, SoundStream* s, int ms) {
  // Time is counted from here and not from play, so the caller must have started the stream at
  // position 0 just before. A failed ASSERT leaves only this helper, not the test that called it.
  Clock::time_point t0 = Clock::now();
  int prev = a.get_time(s);
  int reads = 0, stalls = 0;
  double worst = 0;
  while (ms_since(t0) < ms) {
    sleep_ms(5);
    int t = a.get_time(s);
    double elapsed = ms_since(t0);
    ASSERT_GE(t, prev) << "at " << elapsed << " ms";
    if (t == prev) ++stalls;
    ++reads;
    // The largest gap in either direction, so running ahead counts as much as lagging.
    worst = std::max(worst, std::fabs(t - elapsed));
    prev = t;
  }
  EXPECT_LE(worst, 100.0);
  // In 2000 ms there are at most 400 reads, one per 5 ms sleep, so at most 40 may repeat the
  // previous position.
  EXPECT_LE(stalls, reads / 10) << stalls << " of " << reads << " reads did not move";
}

TEST_P(SoundTest, PositionFollowsElapsedTime) {
  Library lib(GetParam());
  ASSERT_TRUE(lib.loaded());
  const Api& a = lib.api();
  ASSERT_EQ(a.init(44100, 32, 0), 1);
  // This test opens from memory for the module in memory and by name otherwise, and the next test
  // does the reverse, so each source goes through both ways of opening.
  SoundStream* s = open_tone(a, "tone2.mp3", GetParam() == Source::kModuleMemory);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(a.set_time(s, 0), 1);
  int ch = a.play(-1, s);
  ASSERT_GE(ch, 0);
  ASSERT_EQ(a.set_pan(ch, -1), 1);
  expect_follows_clock(a, s, 2000);
  EXPECT_EQ(a.stream_close(s), 1);
  a.close();
}

TEST_P(SoundTest, PositionRunsPastTheEndFreezesAndMoves) {
  Library lib(GetParam());
  ASSERT_TRUE(lib.loaded());
  const Api& a = lib.api();
  ASSERT_EQ(a.init(44100, 32, 0), 1);
  SoundStream* s = open_tone(a, "tone1.mp3", GetParam() != Source::kModuleMemory);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(a.play(-1, s), 0);
  // The wait is meant to outlast tone1.mp3. The position must keep counting after the sound has
  // ended, and 1100 leaves 150 ms for a late start.
  sleep_ms(1250);
  int past = a.get_time(s);
  EXPECT_GT(past, 1100);
  sleep_ms(100);
  EXPECT_GT(a.get_time(s), past);

  ASSERT_EQ(a.stop(s), 1);
  int frozen = a.get_time(s);
  sleep_ms(60);
  EXPECT_EQ(a.get_time(s), frozen);

  // Moves a stopped stream: the new position shows at once, without a play in between.
  ASSERT_EQ(a.set_time(s, 0), 1);
  EXPECT_EQ(a.get_time(s), 0);
  // Taken before play, so the measured time includes whatever play itself costs.
  Clock::time_point replay = Clock::now();
  ASSERT_GE(a.play(-1, s), 0);
  sleep_ms(300);
  EXPECT_NEAR(a.get_time(s), ms_since(replay), 100.0);
  ASSERT_EQ(a.set_time(s, 0), 1);  // while playing
  // About 300 ms had been played, so a seek that was ignored would fail this bound.
  EXPECT_LT(a.get_time(s), 50);
  ASSERT_EQ(a.set_time(s, 700), 1);
  // The stream keeps running between the two reads, hence a range from 700 up to 750 and not an
  // exact value.
  EXPECT_GE(a.get_time(s), 700);
  EXPECT_LT(a.get_time(s), 750);
  a.close();
}

TEST_P(SoundTest, UnknownDriverFallsBackToDummy) {
  Library lib(GetParam());
  ASSERT_TRUE(lib.loaded());
  const Api& a = lib.api();
  // Set after SetUp chose the dummy driver and before init, which is when the name matters.
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  ASSERT_EQ(a.init(44100, 32, 0), 1);
  // The fallback does not outlive the start: the caller's choice stands.
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIODRIVER), "no_such_driver");
  SoundStream* s = a.open(fixture("tone2.mp3").c_str(), 0x2B, 0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(a.play(-1, s), 0);
  expect_follows_clock(a, s, 800);
  a.close();
}

// The two module sources need QB_SOUND_MODULE in the environment; without it loaded() is false and
// their tests fail. The suffix from param_name must be unique for each source.
INSTANTIATE_TEST_SUITE_P(All, SoundTest,
                         ::testing::Values(Source::kLinked, Source::kModuleFile,
                                           Source::kModuleMemory),
                         param_name);

// Reuses SetUp and TearDown only. Its tests are not parameterised, so they must not call GetParam.
class LinkedSoundTest : public SoundTest {};

// Without a device the fallback says so once per process, in one line, and
// nothing else reaches standard error.
TEST_F(LinkedSoundTest, NoDeviceIsOneLineOnce) {
  // An earlier test in this process may already have used up the one notice.
  platform::sound::test_hooks::forget_silent_notice();
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  const test_support::TempFolder folder;
  const std::string path = folder.file("stderr.txt");
  // Empties the buffer first, so that text written earlier does not end up in the file.
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  // Two silent starts must give a single line. Only EXPECT is used while standard error is
  // redirected, because an ASSERT would return before it is restored.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(FSOUND_Init(44100, 32, 0), 1);
    FSOUND_Close();
  }
  std::fflush(stderr);
  dup2(saved, 2);
  ::close(saved);
  ::close(file);
  const std::vector<unsigned char> said = read_file(path);
  EXPECT_EQ(std::string(said.begin(), said.end()), "No audio device was found: the music plays silently.\n");
}

TEST_F(LinkedSoundTest, CloseQuitsOnlyTheAudioSubsystem) {
  // SDL counts the users of a subsystem. With events held here, a close that shut down all of SDL
  // would be caught by the check on events below.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  FSOUND_Close();
  EXPECT_EQ(FSOUND_GetError(), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);  // and starts again
  FSOUND_Close();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(LinkedSoundTest, DeviceAndAllocationFailures) {
  namespace hooks = platform::sound::test_hooks;
  hooks::fail_device_open(true);
  // SDL audio is already up when the device open fails, so init has to take it down again before
  // it answers 0.
  EXPECT_EQ(FSOUND_Init(44100, 32, 0), 0);
  EXPECT_EQ(FSOUND_GetError(), 3);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  hooks::fail_device_open(false);

  // Lets 0, 1 and then 2 allocations succeed before one fails, so init has to undo a start broken
  // off at three different depths.
  for (int successes = 0; successes < 3; ++successes) {
    SCOPED_TRACE(successes);
    hooks::fail_allocation_after(successes);
    EXPECT_EQ(FSOUND_Init(44100, 32, 0), 0);
    EXPECT_EQ(FSOUND_GetError(), 12);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }

  // The hook is not reset first, so this start relies on an injected failure being spent once it
  // has struck.
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  std::string name = fixture("tone1.mp3");
  const std::vector<unsigned char>& bytes = tone1_bytes();
  hooks::fail_allocation_after(0);  // the stream
  EXPECT_EQ(FSOUND_Stream_Open(name.c_str(), 0x2B, 0, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), 12);
  hooks::fail_allocation_after(1);  // the copy of the block
  EXPECT_EQ(FSOUND_Stream_Open(reinterpret_cast<const char*>(bytes.data()), 0x802B, 0,
                               static_cast<int>(bytes.size())),
            nullptr);
  EXPECT_EQ(FSOUND_GetError(), 12);
  SoundStream* s = FSOUND_Stream_Open(name.c_str(), 0x2B, 0, 0);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(FSOUND_GetError(), 0);
  FSOUND_Close();
}

// The test is the audio device: on a clock of its own it pulls one buffer per
// buffer length, and its speaker plays each buffer after the one before it,
// so one obtained buffer is always queued ahead of what is heard. At every
// callback and between callbacks the position answered is what the speaker
// has played, never running backwards.
TEST_F(LinkedSoundTest, PositionIsWhatTheSpeakerHasPlayed) {
  namespace hooks = platform::sound::test_hooks;
  // The hooks come before init, so the device is under the test's control from its first buffer.
  hooks::pull_buffers_myself(true);
  // Starting at 5 s and not at zero exposes a position measured from the clock's origin, which
  // would be 5000 ms too high.
  const int64_t start_ns = 5'000'000'000;
  hooks::set_clock_ns(start_ns);
  ASSERT_EQ(FSOUND_SetBufferSize(20), 1);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  const uint32_t buffer = hooks::obtained_frames();
  ASSERT_GT(buffer, 0u);
  SoundStream* s = FSOUND_Stream_Open(fixture("tone2.mp3").c_str(), 0x2B, 0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(FSOUND_Stream_Play(-1, s), 0);
  // Two samples per frame, left and right.
  std::vector<int16_t> out(2 * buffer);
  int previous = 0;
  for (uint32_t k = 0; k < 40; ++k) {
    for (uint32_t quarter = 0; quarter < 4; ++quarter) {
      // With a buffer of 1024 frames, k = 3 and quarter = 2 give 3072 + 512 = 3584 frames of
      // device time. One buffer is still queued, so 2560 have been heard, and 2560 * 1000 / 44100
      // is 58 ms.
      const uint64_t frame = k * buffer + quarter * buffer / 4;  // device time in frames
      hooks::set_clock_ns(start_ns + static_cast<int64_t>(frame * 1'000'000'000 / 44100));
      // The clock moves first, so the pull happens at the exact start of buffer k.
      if (quarter == 0) hooks::pull(out.data());
      // During the first buffer nothing has been heard yet; the test also keeps the unsigned
      // subtraction from wrapping.
      const uint64_t played = frame > buffer ? frame - buffer : 0;
      const int expected = static_cast<int>(played * 1000 / 44100);
      const int answered = FSOUND_Stream_GetTime(s);
      SCOPED_TRACE(testing::Message() << "buffer " << k << ", quarter " << quarter);
      EXPECT_NEAR(answered, expected, 1) << "a buffer is " << buffer * 1000 / 44100 << " ms";
      EXPECT_GE(answered, previous);
      previous = answered;
    }
  }
  FSOUND_Close();
}

// Zero crossings of one channel over `frames` frames, as a frequency.
double frequency(const std::vector<int16_t>& samples, size_t first, size_t frames, int channel) {
  int crossings = 0;
  for (size_t i = first + 1; i < first + frames; ++i) {
    bool was = samples[2 * (i - 1) + channel] >= 0;
    bool is = samples[2 * i + channel] >= 0;
    if (was != is) ++crossings;
  }
  return crossings / 2.0 / (static_cast<double>(frames) / 44100.0);
}

TEST_F(LinkedSoundTest, DiskDriverWritesTheTone) {
  const test_support::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string out = folder.file("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  SoundStream* s = FSOUND_Stream_Open(fixture("tone2.mp3").c_str(), 0x2B, 0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(FSOUND_Stream_Play(-1, s), 0);
  sleep_ms(700);
  // Closed before the file is read, so that the driver has finished writing it.
  FSOUND_Close();
  unsetenv("SDL_DISKAUDIOFILE");

  std::vector<unsigned char> raw = read_file(out);
  // Two bytes per sample; an odd last byte is dropped.
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  // Skips the quiet start, up to the first left sample of at least 1000 in size, so that silence
  // does not lower the measured frequency.
  size_t first = 0;
  while (2 * first < samples.size() && std::abs(samples[2 * first]) < 1000) ++first;
  // 17640 frames, or 0.4 s of the 0.7 s played, which leaves room for a slow start.
  const size_t frames = 44100 * 4 / 10;
  ASSERT_LE(2 * (first + frames), samples.size()) << "too little sound written";
  int peak = 0;
  for (size_t i = 2 * first; i < 2 * (first + frames); ++i) {
    peak = std::max(peak, std::abs(int{samples[i]}));
  }
  EXPECT_GT(peak, 8000);
  // One crossing more or less shifts the result by 1.25 Hz, so the tolerance of 5 Hz allows four.
  EXPECT_NEAR(frequency(samples, first, frames, 0), 440.0, 5.0);
  EXPECT_NEAR(frequency(samples, first, frames, 1), 440.0, 5.0);
}

TEST(ApplyPan, ScalesEachSide) {
  // The numbers fit a gain of 2 * pan / 255 on the right and 2 * (255 - pan) / 255 on the left,
  // each capped at 1, with fractions cut toward zero. Pan 64 gives 128 / 255 on the right, so
  // -1000 becomes -501; pan 128 gives 254 / 255 on the left, so 1000 becomes 996. Pan -1 changes
  // nothing.
  struct Case {
    int pan;
    int left, right;
  } cases[] = {{-1, 1000, -1000}, {0, 1000, 0}, {255, 0, -1000}, {128, 996, -1000},
               {64, 1000, -501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    // Two equal frames, so that scaling only the first one would be noticed.
    int16_t frames[4] = {1000, -1000, 1000, -1000};
    platform::sound::apply_pan(frames, 2, c.pan);
    EXPECT_EQ(frames[0], c.left);
    EXPECT_EQ(frames[1], c.right);
    EXPECT_EQ(frames[2], c.left);
    EXPECT_EQ(frames[3], c.right);
  }
}

}  // namespace
