#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Names = std::vector<std::string>;

class ScanDirectory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    for (const char* name : {"b.DLL", "A.dll", "zeta.dll", "Alpha.Dll", "notes.txt", "dll", "x.dll.bak", ".hidden.dll"})
      std::ofstream(dir_ + "/" + name) << name;
    mkdir((dir_ + "/folder.dll").c_str(), 0700);                           // not a regular file
    symlink((dir_ + "/notes.txt").c_str(), (dir_ + "/link.dll").c_str());  // to a regular file
    symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling.dll").c_str());
  }
  const test_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
};

TEST_F(ScanDirectory, MatchesAndSortsWithoutRegardToCase) {
  struct Case { const char* pattern; Names expected; };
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
    Names names = {"stale"};
    ASSERT_TRUE(platform::scan_directory(dir_.c_str(), c.pattern, &names)) << c.pattern;
    EXPECT_EQ(names, c.expected) << c.pattern;
  }
}

TEST_F(ScanDirectory, FolderThatCannotBeOpenedIsAFailure) {
  Names names = {"stale"};
  EXPECT_FALSE(platform::scan_directory((dir_ + "/missing").c_str(), "*", &names));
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
  EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
  EXPECT_EQ(platform::executable_folder() + "/test_platform", exe);

  const std::string before = platform::working_directory();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(platform::working_directory(), "/");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(platform::working_directory(), before);
}

}  // namespace
