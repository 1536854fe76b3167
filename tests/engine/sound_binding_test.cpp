/*
 * Checks the binding to the FMOD sound library: its error texts, which functions a module must
 * offer, and the tracing of calls to the debug output and to a file. A module has to be bound
 * before a traced session can play, and the parameterized fixture does this for a module loaded
 * from disk and for one mapped from memory. The file tests point XDG_STATE_HOME at a temporary
 * folder, run a session or print lines, and compare the file with the captured output. Text
 * reaches the file in blocks, so they close or flush before reading it in full.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/player/sound_binding.h"
#include "platform/debug.h"
#include "platform/module.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::TempFolder;

// An unset variable reads as empty, because a std::string must not be built from a null pointer.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A file that cannot be opened also reads as empty, so a comparison with expected text fails
// without a separate check.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // The old value is copied at once, since a later setenv may invalidate the pointer that getenv
  // returned. had_ is kept apart because a variable set to nothing is not the same as an unset
  // one. The name is held as a pointer, so it must outlive the guard, as a literal does.
  explicit EnvGuard(const char* name) : name_(name), had_(std::getenv(name)), old_(env(name)) {}
  ~EnvGuard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(FmodErrorText, EveryCode) {
  // The texts are compared to the letter, including the double space in the second and the
  // trailing space after "Not enough memory".
  const char* expected[] = {
      "No errors",
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
      "This command failed because FSOUND_Init was not called",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an EAX command on a non EAX enabled channel or output.",
      "Tried to use an advanced EAX2 command on a non EAX2 enabled channel or output.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  for (int code = 0; code < 20; ++code) EXPECT_STREQ(fmod_error_text(code), expected[code]) << code;
  // 20 is the first code past the table and -1 lies below it; both must get the general text
  // instead of reading outside the table.
  EXPECT_STREQ(fmod_error_text(20), "Unknown error");
  EXPECT_STREQ(fmod_error_text(-1), "Unknown error");
}

TEST(BindFmod, StandInModulesLackingOneName) {
  // Without FSOUND_SetOutput or FSOUND_SetBufferSize the binding still succeeds; any other name
  // listed here is required.
  struct Case {
    const char* missing;
    bool bound;
  } cases[] = {
      {"FSOUND_Stream_Close", false}, {"FSOUND_Stream_Open", false},
      {"FSOUND_GetError", false},     {"FSOUND_Init", false},
      {"FSOUND_Close", false},        {"FSOUND_SetOutput", true},
      {"FSOUND_Stream_Play", false},  {"FSOUND_Stream_SetTime", false},
      {"FSOUND_Stream_GetTime", false}, {"FSOUND_Stream_Stop", false},
      {"FSOUND_SetPan", false},       {"FSOUND_SetBufferSize", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    std::string path = env("QB_FAKE_FMOD_DIR") + "/fake_fmod_no_" + c.missing + ".dll";
    platform::Module* module = platform::load_module(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(bind_fmod(module), c.bound);
    // The same module goes through both ways of binding, and a missing name must decide the result
    // equally in each. The bytes stay alive until the mapped module has been freed.
    std::string bytes = slurp(path);
    platform::Module* mapped = platform::map_module(bytes.data(), bytes.size());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(bind_fmod_from_memory(mapped), c.bound);
    platform::free_module(mapped);
    platform::free_module(module);
  }
}

// Init, open, set time, play, pan, three position reads, stop, close stream,
// close: the trace the player leaves before and during its first frames.
std::string play_traced_session() {
  // The checks in this function are EXPECT because ASSERT works only in functions that return
  // nothing.
  std::string music = env("QB_SOUND_FIXTURES") + "/tone1.mp3";
  EXPECT_EQ(trace_FSOUND_Init(44100, 32, 0), 1);
  // The mode 0x2B appears in the trace as 43, in decimal.
  SoundStream* s = trace_FSOUND_Stream_Open(music.c_str(), 0x2B, 0);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(trace_FSOUND_Stream_SetTime(s, 0), 1);
  int channel = trace_FSOUND_Stream_Play(-1, s);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(trace_FSOUND_SetPan(channel, -1), 1);
  // The position depends on how fast playback gets going, so a read is checked only for not being
  // negative, and the pattern accepts any digits.
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(trace_FSOUND_Stream_GetTime(s), 0);
    usleep(5000);
  }
  EXPECT_EQ(trace_FSOUND_Stream_Stop(s), 1);
  EXPECT_EQ(trace_FSOUND_Stream_Close(s), 1);
  // Closing also flushes the trace, so the file is complete once this function has returned.
  trace_FSOUND_Close();
  // The trace shows the address of this string's text, which a caller compares. Returning the
  // string itself keeps that address for a path long enough to be stored on the heap.
  return music;
}

// Group 1 is the address of the path and group 2 the stream handle; each \2 demands the same
// handle in the later calls. Opening and panning are logged as FSOUND_Stream_OpenFile and
// FSOUND_Stream_SetPan, which are not the names of the functions called.
const char kSessionPattern[] =
    "Called: FSOUND_Init\\(44100, 32, 0\\) = 1\n"
    "Called: FSOUND_Stream_OpenFile\\((0x[0-9a-f]+), 43, 0\\) = (0x[0-9a-f]+)\n"
    "Called: FSOUND_Stream_SetTime\\(\\2, 0\\) = 1\n"
    "Called: FSOUND_Stream_Play\\(-1, \\2\\) = 0\n"
    "Called: FSOUND_Stream_SetPan\\(0, -1\\) = 1\n"
    "(Called: FSOUND_Stream_GetTime\\(\\2\\) = [0-9]+\n){3}"
    "Called: FSOUND_Stream_Stop\\(\\2\\) = 1\n"
    "Called: FSOUND_Stream_Close\\(\\2\\) = 1\n"
    "Called: FSOUND_Close\\(\\)\n";

// The parameter chooses the source: false loads the module from disk, true maps it from bytes read
// beforehand.
class BoundToRealModule : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string path = env("QB_SOUND_MODULE");
    if (GetParam()) {
      // Kept in a member, not a local, so the bytes last as long as the module mapped from them.
      bytes_ = slurp(path);
      module_ = platform::map_module(bytes_.data(), bytes_.size());
      ASSERT_NE(module_, nullptr);
      ASSERT_TRUE(bind_fmod_from_memory(module_));
    } else {
      module_ = platform::load_module(path.c_str());
      ASSERT_NE(module_, nullptr);
      ASSERT_TRUE(bind_fmod(module_));
    }
  }
  void TearDown() override { platform::free_module(module_); }

  std::string bytes_;
  platform::Module* module_ = nullptr;
  // As members, the guards restore both variables after TearDown, also when an ASSERT has ended
  // the test early.
  EnvGuard state_{"XDG_STATE_HOME"};
  EnvGuard home_{"HOME"};
};

TEST_P(BoundToRealModule, TraceReachesSinkAndFile) {
  TempFolder state;
  // Neither the state folder nor the one inside it exists yet, so the trace has to make both.
  setenv("XDG_STATE_HOME", (state.path() + "/state").c_str(), 1);
  std::string file = state.path() + "/state/quenbrath/stubs.txt";
  EXPECT_EQ(trace_file_path(), file);
  platform::DebugCapture sink;
  std::string music = play_traced_session();
  std::regex pattern(kSessionPattern);
  std::smatch m;
  std::string seen = sink.text();
  // The whole text must match, so an extra or missing line fails as surely as a wrong one.
  ASSERT_TRUE(std::regex_match(seen, m, pattern)) << seen;
  EXPECT_EQ(m[1].str(), (std::ostringstream() << static_cast<const void*>(music.c_str())).str());
  EXPECT_EQ(slurp(file), seen);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the owner may read or write the file, and only the owner may enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((state.path() + "/state/quenbrath").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The next run appends, each line whole.
  sink.clear();
  play_traced_session();
  EXPECT_EQ(slurp(file), seen + sink.text());
}

TEST_P(BoundToRealModule, TraceOverTheLimitStartsAnewAndModesAreNarrowed) {
  TempFolder state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string folder = state.path() + "/quenbrath";
  const std::string file = folder + "/stubs.txt";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // mkdir's mode is reduced by the process's umask, so chmod makes sure that the folder really
  // starts too wide.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  // A single character over the limit is enough to make the next session start a new file.
  const std::string full(kTraceFileLimit + 1, 'x');
  { std::ofstream(file) << full; }
  { std::ofstream(file + ".1") << "an older copy"; }
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // A missing file gives 0, which matches none of the expected modes.
  auto mode = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };

  platform::DebugCapture sink;
  play_traced_session();
  EXPECT_EQ(slurp(file), sink.text()) << "this play alone";
  // Compared inside EXPECT_TRUE, so a failure prints the message and not two huge strings.
  EXPECT_TRUE(slurp(file + ".1") == full) << "the full trace kept once, the older copy replaced";
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(mode(folder), 0700u);

  // Under the limit the next play appends; a widened file is narrowed again.
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  const std::string first = slurp(file);
  sink.clear();
  play_traced_session();
  EXPECT_EQ(slurp(file), first + sink.text());
  EXPECT_EQ(mode(file), 0600u);
  // A session that merely appends must leave the kept copy alone.
  EXPECT_TRUE(slurp(file + ".1") == full);
}

// Where the kept copy's name cannot be replaced, a trace over the limit is
// dropped rather than grown; the folder in the way stays as it is.
TEST_P(BoundToRealModule, TraceOverTheLimitStartsAnewWhenItCannotBeKept) {
  TempFolder state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string folder = state.path() + "/quenbrath";
  const std::string file = folder + "/stubs.txt";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A file cannot be renamed onto a folder, so this one blocks the name of the kept copy. The file
  // put inside would show whether the folder had been cleared out of the way.
  ASSERT_EQ(mkdir((file + ".1").c_str(), 0700), 0);
  { std::ofstream((file + ".1") + "/inside") << "kept"; }
  { std::ofstream(file) << std::string(kTraceFileLimit + 1, 'x'); }

  platform::DebugCapture sink;
  play_traced_session();
  EXPECT_EQ(slurp(file), sink.text()) << "this play alone";
  EXPECT_EQ(slurp(file + ".1/inside"), "kept");
}

TEST_P(BoundToRealModule, UnusableTraceFileLeavesTheSinkOnly) {
  TempFolder state;
  std::string target = state.path() + "/target";
  { std::ofstream(target) << "keep"; }
  std::string linked = state.path() + "/linked";
  ASSERT_EQ(mkdir(linked.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((linked + "/quenbrath").c_str(), 0700), 0);
  // Following this link would write the trace into target, whose text is checked at the end.
  ASSERT_EQ(symlink(target.c_str(), (linked + "/quenbrath/stubs.txt").c_str()), 0);
  std::string fifo = state.path() + "/fifo";
  ASSERT_EQ(mkdir(fifo.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((fifo + "/quenbrath").c_str(), 0700), 0);
  // Opening a pipe for writing normally waits for a reader, and there is none, so a plain open
  // would hang the test.
  ASSERT_EQ(mkfifo((fifo + "/quenbrath/stubs.txt").c_str(), 0600), 0);
  // A folder that is a link to another: not accepted either.
  ASSERT_EQ(mkdir((state.path() + "/other").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((state.path() + "/folder_link").c_str(), 0700), 0);
  ASSERT_EQ(symlink((state.path() + "/other").c_str(),
                    (state.path() + "/folder_link/quenbrath").c_str()),
            0);
  // A second name for another file: appending would write into it.
  std::string hard = state.path() + "/hard";
  ASSERT_EQ(mkdir(hard.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((hard + "/quenbrath").c_str(), 0700), 0);
  // A hard link looks like an ordinary file; only its link count of 2 gives it away.
  ASSERT_EQ(link(target.c_str(), (hard + "/quenbrath/stubs.txt").c_str()), 0);
  std::string cases[] = {
      linked,
      fifo,
      hard,
      state.path() + "/folder_link",
      target,  // a file where a folder should be
  };
  for (const std::string& folder : cases) {
    SCOPED_TRACE(folder);
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    platform::DebugCapture sink;
    play_traced_session();
    // The session itself must run and be reported in full, whatever stands in the way of the file.
    EXPECT_TRUE(std::regex_match(sink.text(), std::regex(kSessionPattern))) << sink.text();
  }
  // The symbolic link, the hard link and the use as a folder all lead to this one file, so a
  // single check covers the three.
  EXPECT_EQ(slurp(target), "keep");
  // Nothing may have been written through the linked folder either.
  EXPECT_EQ(access((state.path() + "/other/stubs.txt").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(FromDiskAndMemory, BoundToRealModule, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Test names may hold only letters, digits and underscores, so each
                           // case gets a plain word in place of its parameter.
                           return std::string(info.param ? "Memory" : "Disk");
                         });

TEST(TraceFilePath, FallsBackToHomeForUnsetOrRelativeState) {
  EnvGuard state("XDG_STATE_HOME"), home("HOME");
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(trace_file_path(), "/home/someone/.local/state/quenbrath/stubs.txt");
  // A relative path is treated like an unset variable, since it would make the file's place depend
  // on the working directory.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(trace_file_path(), "/home/someone/.local/state/quenbrath/stubs.txt");
  // The trailing slash must not lead to a doubled one.
  setenv("XDG_STATE_HOME", "/abs/state/", 1);
  EXPECT_EQ(trace_file_path(), "/abs/state/quenbrath/stubs.txt");
}

TEST(TraceFilePath, MakesTheFoldersUnderHome) {
  EnvGuard state("XDG_STATE_HOME"), home("HOME");
  TempFolder folder;
  setenv("HOME", folder.path().c_str(), 1);
  unsetenv("XDG_STATE_HOME");
  platform::DebugCapture sink;
  // Printing to the trace needs no bound module.
  trace_printf("Called: %s\n", "x");
  EXPECT_EQ(sink.text(), "Called: x\n");
  // One short line does not fill a block, so without the flush there would be no file to read yet.
  flush_trace();
  // The home folder starts out empty, so each folder on this path has been made by the trace.
  EXPECT_EQ(slurp(folder.path() + "/.local/state/quenbrath/stubs.txt"), "Called: x\n");
}

// The debugger output gets each line at once; the file gets them in blocks,
// once a block is full and when flushed (Close flushes: see the sessions above).
TEST(TraceFile, LinesReachTheFileInBlocksAndAllOfThemByClose) {
  EnvGuard state("XDG_STATE_HOME"), home("HOME");
  TempFolder folder;
  setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
  const std::string file = folder.path() + "/quenbrath/stubs.txt";
  platform::DebugCapture sink;
  // A call's text is printed before its result, so this piece has no line break yet.
  trace_printf("Called: FSOUND_Stream_GetTime(%p)", nullptr);
  EXPECT_EQ(sink.text(), "Called: FSOUND_Stream_GetTime((nil))");
  EXPECT_EQ(access(file.c_str(), F_OK), -1) << "one line waits";
  // Each further text finishes the call before it and begins the next, so what has been printed
  // always ends in an open call.
  const std::string line = " = 0\nCalled: FSOUND_Stream_GetTime((nil))";
  while (access(file.c_str(), F_OK) != 0 && sink.text().size() < (size_t(1) << 20)) trace_printf("%s", line.c_str());
  // The loop stops once the file appears, or at 1 MiB of output, so a trace that never writes
  // fails the test instead of running forever.
  const std::string written = slurp(file);
  // 64 << 10 is 65536 bytes, the least a first block may hold.
  EXPECT_GE(written.size(), size_t(64) << 10);
  EXPECT_EQ(written, sink.text()) << "a block holds whole calls, in order";
  // Completes the call left open; this short rest reaches the file only through the flush.
  trace_printf(" = 0\n");
  flush_trace();
  EXPECT_EQ(slurp(file), sink.text());
}

// Lines of any length arrive whole, formatted, on both ways out: short ones
// and those around and past the room a line is first formatted into.
TEST(TraceFile, TextsOfEveryLengthArriveWhole) {
  EnvGuard state("XDG_STATE_HOME"), home("HOME");
  TempFolder folder;
  setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
  std::string expected;
  platform::DebugCapture sink;
  // With the four added characters, 250, 251 and 252 give texts of 254, 255 and 256, on both sides
  // of what fits into 256 bytes with a closing zero. A length of 0 leaves just "=-7;".
  for (size_t length : {size_t(0), size_t(1), size_t(250), size_t(251), size_t(252), size_t(5000)}) {
    const std::string fill(length, 'x');
    // "<fill>=-7;" is the fill and four more characters.
    trace_printf("%s=%d;", fill.c_str(), -7);
    expected += fill + "=-7;";
    // The debug output is checked after each text, so a failure names the length that caused it;
    // the file is compared once, after the flush.
    EXPECT_EQ(sink.text(), expected) << length;
  }
  flush_trace();
  EXPECT_EQ(slurp(folder.path() + "/quenbrath/stubs.txt"), expected);
}

}  // namespace
