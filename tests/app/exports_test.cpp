/*
 * Checks write_whole_file's results directly, then starts copies of the real player binary to see
 * which files its export switches leave on disk and which exit code and error text come back. The
 * fixture gives each test its own bin and work folders, so a file's place tells whether it was
 * written beside the executable or in the working directory. The expected files come from the
 * build's list of embedded resources, so the export test also holds for a build that lacks some of
 * them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/exports.h"
#include "tests/app/player_process.h"
#include "tests/engine/module_fixture.h"

namespace {

using module_fixture::read_file;
using module_fixture::TempFolder;
namespace fs = std::filesystem;

TEST(WriteWholeFile, WritesAllBytesAndReportsFailures) {
  TempFolder folder;
  const std::string path = folder.path() + "/out.bin";
  std::vector<uint8_t> bytes(100000);
  // The cast wraps at 256, so byte 37 is 259 - 256 = 3; a shifted or repeated block would show in
  // the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  module_fixture::write_file(path, std::vector<uint8_t>(300000, 1));  // longer: truncated
  ASSERT_TRUE(write_whole_file(path, bytes.data(), uint32_t(bytes.size())));
  EXPECT_EQ(read_file(path), bytes);
  // A length of zero is a success that still empties the file: the 100000 bytes just written must
  // be gone.
  EXPECT_TRUE(write_whole_file(path, bytes.data(), 0));
  EXPECT_TRUE(read_file(path).empty());
  // A full disk, a folder in the way, a missing folder.
  EXPECT_FALSE(write_whole_file("/dev/full", bytes.data(), uint32_t(bytes.size())));
  EXPECT_FALSE(write_whole_file(folder.path(), bytes.data(), 4));
  EXPECT_FALSE(write_whole_file(folder.path() + "/none/x", bytes.data(), 4));
}

TEST(ExportResource, MissingResourceFails) {
  // The test binary embeds nothing.
  EXPECT_FALSE(export_resource("DLL", "fmod.dll", "fmod.dll"));
}

// What the player embeds: (file name the export writes, source file).
struct EmbeddedS {
  std::string export_name, resource_name, source;
};

// The order matters, because the caller stops at the first entry without a source. An empty source
// means the build does not embed that resource.
std::vector<EmbeddedS> embedded_in_export_order() {
  // QB_EMBEDDED_FILES: TYPE|NAME|FILE triples.
  std::vector<std::string> parts;
  std::string list = QB_EMBEDDED_FILES;
  for (size_t at = 0;;) {
    const size_t next = list.find('|', at);
    // On the last part next is npos, and the huge length makes substr take the rest of the list.
    parts.push_back(list.substr(at, next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  auto source_of = [&](const std::string& type, const std::string& name) {
    // The bound reads whole triples only; an empty list splits into one empty part and matches
    // nothing.
    for (size_t i = 0; i + 2 < parts.size(); i += 3)
      if (parts[i] == type && parts[i + 1] == name) return parts[i + 2];
    return std::string();
  };
  return {{"fmod.dll", "fmod.dll", source_of("DLL", "FMOD.DLL")},
          {"plasma.dll", "plasma.dll", source_of("DLL", "PLASMA.DLL")},
          {"demo.dmo", "demo", source_of("DMO", "DEMO")},
          {"music.mp3", "music", source_of("MP3", "MUSIC")}};
}

// A copy of the player alone in a folder, started by name through PATH from
// another working directory.
class PlayerCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = folder_.path() + "/bin";
    work_ = folder_.path() + "/work";
    fs::create_directories(bin_);
    fs::create_directories(work_);
    fs::copy_file(QB_PLAYER_PATH, bin_ + "/quenbrath");
  }
  int run(const std::string& argument, std::string* err) {
    // The single quotes keep $PATH for the inner shell to expand, and exec makes the exit code the
    // player's own. The argument is pasted without quotes, so an empty one starts the player with
    // no argument.
    return player_process::run_headless(
        "sh -c 'cd \"" + work_ + "\" && PATH=\"" + bin_ + ":$PATH\" exec quenbrath " + argument + "'", err);
  }
  TempFolder folder_;
  std::string bin_, work_;
};

TEST_F(PlayerCopy, ExportAllWritesNextToTheExecutable) {
  for (const char* spelling : {"/EA", "/ea"}) {
    std::string err;
    const int code = run(spelling, &err);
    // Each export runs in order until one lacks its resource.
    bool all = true;
    for (const EmbeddedS& e : embedded_in_export_order()) {
      const std::string written = bin_ + "/" + e.export_name;
      // A missing resource ends the sequence with code 1, so later files are not looked for.
      if (e.source.empty()) {
        EXPECT_EQ(code, 1) << spelling;
        EXPECT_NE(err.find("Fatal Error: " + e.resource_name + " failed to be exported."), std::string::npos) << err;
        all = false;
        break;
      }
      ASSERT_TRUE(fs::exists(written)) << written << "\n" << err;
      EXPECT_EQ(read_file(written), read_file(e.source)) << e.export_name;
    }
    if (all) {
      EXPECT_EQ(code, 0) << err;
      EXPECT_TRUE(err.empty()) << err;
    }
    EXPECT_TRUE(fs::is_empty(work_)) << "nothing lands in the working directory";
  }
}

TEST_F(PlayerCopy, FailedWriteIsReportedWithCodeOne) {
  // A folder of that name cannot be opened for writing as a file.
  fs::create_directory(bin_ + "/fmod.dll");  // in the way of the first export
  for (const char* argument : {"/ed", "/ea"}) {
    std::string err;
    EXPECT_EQ(run(argument, &err), 1) << argument;
    EXPECT_NE(err.find("Fatal Error: fmod.dll failed to be exported."), std::string::npos) << err;
  }
}

TEST_F(PlayerCopy, NoDisplayEndsWithAMessage) {
  // None of these is an export switch, so each run goes on until it needs a display.
  for (const char* argument : {"", "/sd", "/sm", "unknown"}) {
    std::string err;
    EXPECT_EQ(run(argument, &err), 1) << argument;
    EXPECT_NE(err.find("Fatal Error: No display."), std::string::npos) << err;
  }
}

}  // namespace
