/*
 * Checks the file helpers against real folders, links and pipes: directory scans, process paths,
 * whole reads and writes under signals, the openers, private files and the choice of the state
 * folder. The files live in a TempFolder, and answers are compared with what the system reports
 * through calls such as stat and fcntl. Some tests change what belongs to the whole process,
 * namely the working directory, signal handling and environment variables, and put it back
 * afterwards.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Names = std::vector<std::string>;

class ScanDirectory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // Some names are near misses for "*.dll": "dll" has no dot and "x.dll.bak" goes on after the
    // ending. A leading dot is not special, so ".hidden.dll" is listed.
    for (const char* name : {"b.DLL", "A.dll", "zeta.dll", "Alpha.Dll", "notes.txt", "dll", "x.dll.bak", ".hidden.dll"})
      std::ofstream(dir_ + "/" + name) << name;
    mkdir((dir_ + "/folder.dll").c_str(), 0700);                           // not a regular file
    symlink((dir_ + "/notes.txt").c_str(), (dir_ + "/link.dll").c_str());  // to a regular file
    // A link is judged by what it leads to, so link.dll is listed and this one, which leads
    // nowhere, is not.
    symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling.dll").c_str());
  }
  // Must stay declared before dir_, because members are initialised in that order and dir_ takes
  // its path from here.
  const test_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
};

TEST_F(ScanDirectory, MatchesAndSortsWithoutRegardToCase) {
  struct Case { const char* pattern; Names expected; };
  // Case is ignored in ranges too, so [a-b] takes A.dll and Alpha.Dll. In the order, A.dll comes
  // before Alpha.Dll because a dot sorts before a letter.
  const Case cases[] = {
      {"*.dll", {".hidden.dll", "A.dll", "Alpha.Dll", "b.DLL", "link.dll", "zeta.dll"}},
      {"*.DLL", {".hidden.dll", "A.dll", "Alpha.Dll", "b.DLL", "link.dll", "zeta.dll"}},
      {"?.dll", {"A.dll", "b.DLL"}},
      {"[a-b]*.dll", {"A.dll", "Alpha.Dll", "b.DLL"}},
      {"*.txt", {"notes.txt"}},
      {"dll", {"dll"}},
      {"*.exe", {}},
  };
  for (const Case& c : cases) {
    // The old entry shows that a scan replaces the list instead of adding to it. For "*.exe" the
    // call must succeed and still leave the list empty.
    Names names = {"stale"};
    ASSERT_TRUE(platform::scan_directory(dir_.c_str(), c.pattern, &names)) << c.pattern;
    EXPECT_EQ(names, c.expected) << c.pattern;
  }
}

TEST_F(ScanDirectory, FolderThatCannotBeOpenedIsAFailure) {
  Names names = {"stale"};
  EXPECT_FALSE(platform::scan_directory((dir_ + "/missing").c_str(), "*", &names));
  // A failed scan clears the list as well, so names from an earlier scan cannot be taken for its
  // result.
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(platform::scan_directory((dir_ + "/notes.txt").c_str(), "*", &names));  // a file
  EXPECT_FALSE(platform::scan_directory(nullptr, "*", &names));
  // An empty but readable folder is an empty list, not a failure.
  mkdir((dir_ + "/empty").c_str(), 0700);
  EXPECT_TRUE(platform::scan_directory((dir_ + "/empty").c_str(), "*", &names));
  EXPECT_TRUE(names.empty());
}

TEST(ProcessPaths, ExecutableAndWorkingDirectory) {
  const std::string exe = platform::executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  // Holds only while the test program is built under this name.
  EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
  EXPECT_EQ(platform::executable_folder() + "/test_platform", exe);

  const std::string before = platform::working_directory();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(chdir("/"), 0);
  // The answer must follow the change, so it cannot be one remembered from the first call.
  EXPECT_EQ(platform::working_directory(), "/");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(platform::working_directory(), before);
}

// A signal without SA_RESTART, sent to a thread blocked on a pipe, ends its
// read or write with EINTR; the whole still arrives in order, in pieces of
// what the pipe holds.
class InterruptedPipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(ends_), 0);
    // The flags stay zero, which leaves SA_RESTART out. The handler does nothing but has to be
    // there, since the default action of SIGUSR1 would end the process.
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigaction(SIGUSR1, &action, &old_action_);
    old_pipe_ = signal(SIGPIPE, SIG_IGN);  // a write to a closed reader fails instead
  }
  void TearDown() override {
    sigaction(SIGUSR1, &old_action_, nullptr);
    signal(SIGPIPE, old_pipe_);
    for (int fd : ends_)
      if (fd >= 0) close(fd);
  }
  void close_end(int which) {
    close(ends_[which]);
    // Marks the end as closed so that TearDown does not close the same number again, which by then
    // could belong to another descriptor.
    ends_[which] = -1;
  }
  // Interrupts the thread a few times while it waits on the pipe.
  static void interrupt(std::thread& blocked) {
    // The pause before each signal gives the thread time to reach its blocking call. The thread
    // must not have been joined yet, because the signal is sent through its handle.
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pthread_kill(blocked.native_handle(), SIGUSR1);
    }
  }

  int ends_[2] = {-1, -1};
  struct sigaction old_action_ = {};
  sighandler_t old_pipe_ = SIG_DFL;
};

std::vector<unsigned char> pattern_bytes(size_t size) {
  std::vector<unsigned char> bytes(size);
  // The term i * 7 alone repeats every 256 bytes; i / 251 breaks that, so a lost or displaced
  // piece shows. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in a byte.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return bytes;
}

TEST_F(InterruptedPipe, ReadAllWaitsOutSignals) {
  const std::vector<unsigned char> sent = pattern_bytes(1 << 20);  // far more than a pipe holds
  std::vector<unsigned char> got(sent.size());
  bool read_ok = false;
  std::thread reader([&] {
    read_ok = platform::read_all(ends_[0], got.data(), got.size());
    if (!read_ok) close_end(0);  // the writer fails rather than waits
  });
  interrupt(reader);  // on an empty pipe
  EXPECT_TRUE(platform::write_all(ends_[1], sent.data(), sent.size()));
  // Joining comes before the checks because the other thread writes both read_ok and the buffer.
  reader.join();
  EXPECT_TRUE(read_ok);
  EXPECT_EQ(got, sent);
}

TEST_F(InterruptedPipe, WriteAllWaitsOutSignals) {
  const std::vector<unsigned char> sent = pattern_bytes(1 << 20);
  std::vector<unsigned char> got(sent.size());
  bool write_ok = false;
  std::thread writer([&] {
    write_ok = platform::write_all(ends_[1], sent.data(), sent.size());
    close_end(1);  // the reader sees the end rather than waits
  });
  // Nothing is read until the signals are through, so the writer fills the pipe and blocks with
  // part of its data sent. An interrupted write can answer a smaller count than asked, and the
  // rest must go on from there.
  interrupt(writer);  // on a full pipe
  EXPECT_TRUE(platform::read_all(ends_[0], got.data(), got.size()));
  writer.join();
  EXPECT_TRUE(write_ok);
  EXPECT_EQ(got, sent);
}

TEST_F(InterruptedPipe, ReadAllFailsWhenTheDataEndsFirstAndWriteAllOnAClosedReader) {
  const std::vector<unsigned char> sent = pattern_bytes(100);
  ASSERT_TRUE(platform::write_all(ends_[1], sent.data(), sent.size()));
  close_end(1);
  // Asks for one byte more than the 100 sent, so the read meets the end of the data and must fail
  // instead of passing off a short read as whole.
  std::vector<unsigned char> got(101);
  EXPECT_FALSE(platform::read_all(ends_[0], got.data(), got.size()));
  // Asking for nothing succeeds even at the end of the data.
  EXPECT_TRUE(platform::read_all(ends_[0], got.data(), 0));

  close_end(0);
  // Both old ends are closed by now, so overwriting their numbers leaks no descriptor.
  ASSERT_EQ(pipe(ends_), 0);  // a fresh pipe whose reader goes away
  close_end(0);
  // Answers false only because SetUp ignores SIGPIPE; otherwise the signal would end the test
  // program.
  EXPECT_FALSE(platform::write_all(ends_[1], sent.data(), sent.size()));
}

}  // namespace

namespace {

// What each opener answers for each kind of path.
TEST(OpenFiles, EachOpenerTakesOnlyWhatItMayOpen) {
  const test_support::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder.file("plain"), link = folder.file("link"), fifo = folder.file("fifo"),
                    dir = folder.file("dir"), missing = folder.file("missing");
  std::ofstream(file) << "12345";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // This fifo has no writer, so a plain blocking open for reading would wait here; the openers
  // have to refuse it without hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  struct Case {
    const std::string* path;
    // A private read is the stricter one: a link to a plain file passes as a regular file but is
    // refused as a private one.
    bool regular_read, private_read;
  } cases[] = {
      {&file, true, true}, {&link, true, false}, {&fifo, false, false}, {&dir, false, false}, {&missing, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path);
    uint64_t size = 99;
    int fd = platform::open_regular_for_reading(c.path->c_str(), &size);
    EXPECT_EQ(fd >= 0, c.regular_read);
    if (fd >= 0) {
      EXPECT_EQ(size, 5u);
    }
    // The descriptor must be marked close-on-exec, so that a program started later does not
    // inherit it.
    EXPECT_TRUE(fd < 0 || (fcntl(fd, F_GETFD) & FD_CLOEXEC));
    // For refused paths this passes on a negative descriptor.
    platform::close_file(fd);
    fd = platform::open_private_file(*c.path, platform::PrivateOpen::Read, &size);
    EXPECT_EQ(fd >= 0, c.private_read);
    platform::close_file(fd);
    // A new file is never an existing one, nor made through a link.
    fd = platform::create_new_file(c.path->c_str(), 0644);
    // Only the missing path may be created. It comes last in the table and after its own read
    // checks, so the file made here does not disturb another case.
    EXPECT_EQ(fd >= 0, c.path == &missing);
    platform::close_file(fd);
  }
  EXPECT_EQ(platform::open_regular_for_reading(nullptr, nullptr), -1);
  // Truncating empties an existing file.
  const int fd = platform::create_or_truncate_file(file.c_str(), 0644);
  ASSERT_GE(fd, 0);
  platform::close_file(fd);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST(PrivateFiles, FoldersAndFilesAreNarrowedAndAppendsMakeTheFile) {
  const test_support::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string nested = folder.file("a/b");
  // Neither a nor b exists yet, so the missing parent has to be made as well.
  ASSERT_TRUE(platform::make_private_folder(nested));
  struct stat st;
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(chmod(nested.c_str(), 0755), 0);
  // A folder that already exists with wider rights is narrowed from 0755 to 0700 rather than
  // refused.
  ASSERT_TRUE(platform::make_private_folder(nested));
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link to a folder is refused, whoever planted it.
  ASSERT_EQ(symlink(nested.c_str(), folder.file("linked").c_str()), 0);
  EXPECT_FALSE(platform::make_private_folder(folder.file("linked")));

  const std::string file = nested + "/trace.txt";
  int fd = platform::open_private_file(file, platform::PrivateOpen::Append, nullptr);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform::write_all(fd, "abc", 3));
  platform::close_file(fd);
  // Widened by hand so that the next open, though only for reading, has something to narrow back
  // to 0600.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  uint64_t size = 0;
  fd = platform::open_private_file(file, platform::PrivateOpen::Read, &size);
  ASSERT_GE(fd, 0);
  platform::close_file(fd);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserStateFolder, AbsoluteStateElseHomeWithoutTrailingSlashes) {
  const char* saved_state = getenv("XDG_STATE_HOME");
  const char* saved_home = getenv("HOME");
  // The values are copied before the loop because setenv and unsetenv may invalidate what getenv
  // returned. After the loop the old pointers are only tested for null, so that a variable that
  // was unset ends up unset again and not empty.
  const std::string state_value = saved_state ? saved_state : "", home_value = saved_home ? saved_home : "";
  // An absolute state path wins and loses its trailing slashes; a relative or unset one falls back
  // to .local/state under the home folder. A lone "/" is kept, since stripping it would leave an
  // empty path.
  struct Case {
    const char* state;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/abs/state//", "/home/someone", "/abs/state"},
      {"relative", "/home/someone", "/home/someone/.local/state"},
      {nullptr, "/home/someone", "/home/someone/.local/state"},
      {"/", "/home/someone", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.state) {
      setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    setenv("HOME", c.home, 1);
    EXPECT_EQ(platform::user_state_folder(), c.expected);
  }
  if (saved_state) {
    setenv("XDG_STATE_HOME", state_value.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  if (saved_home) {
    setenv("HOME", home_value.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace
