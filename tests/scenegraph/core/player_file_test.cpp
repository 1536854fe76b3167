/*
 * Checks how find_player_file turns a stored name into a file handle through the file interface
 * held by a PlayerContext. The name is cut before its second dot, the interface is asked once with
 * the shortened name and the caller's two class filters, and a miss writes a debug line. If the
 * handle's importable reports itself animated, it is also shown with the context's devices, time
 * context and file interface. Two fakes log these calls: one answers for a single handle, the
 * other records each setup, and the tests read the logs afterwards.
 */
#include "scenegraph/core/player_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "platform/debug.h"
#include "scenegraph/core/player_context.h"

namespace {

// An importable that records being set up for the player.
class SetUpImportable : public ImportableC {
 public:
  explicit SetUpImportable(bool animated) : animated_(animated) {}
  EditableC* create() override { return new SetUpImportable(animated_); }
  EditableC* create_from(EditableC*) override { return create(); }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC*) override { return 0; }
  int load(FileLoaderC*) override { return 0; }
  const char* get_file_name() override { return "movie"; }
  bool show_properties(DeviceContextC* devices, TimeContextC* time_context, void* host) override {
    // The three pointers are only kept, not followed, so a test may pass a made-up address and
    // compare it later.
    shown.push_back({devices, time_context, host});
    return true;
  }
  bool is_animated() override { return animated_; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  SuperClassIdC get_super_class_id() override { return SuperClassIdC(0x2000000); }
  ClassIdC get_class_id() override { return ClassIdC(1, 2); }
  const char* get_class_name() override { return "Test"; }
  const char* info_text() override { return ""; }
  void prepare_frame(int, DeviceContextC*, TimeContextC*) override {}
  int get_duration(TimeContextC*) override { return -1; }
  float get_start_time(TimeContextC*) override { return 0; }
  float get_end_time(TimeContextC*) override { return 0; }
  ClassIdC get_default_effect_class() override { return ClassIdC(0, 10); }

  struct ShownS {
    DeviceContextC* devices;
    TimeContextC* time_context;
    void* host;
  };
  std::vector<ShownS> shown;

 protected:
  ~SetUpImportable() override {}

 private:
  bool animated_;
};

// A file interface over one handle named "wood.png"; records what it is asked.
class OneFile : public FileInterfaceC {
 public:
  // The handle exists before the body runs, through its default initialiser.
  explicit OneFile(bool animated) : importable(new SetUpImportable(animated)) {
    handle->set_name("wood.png");
    handle->set_importable(importable);
  }
  ~OneFile() {
    // Released rather than deleted, because the importable's destructor is protected.
    importable->release();
    handle->release();
  }
  FileHandleC* find_file(const char* name, SuperClassIdC super_class, ClassIdC class_id) override {
    // A std::string must not be built from null, so the null-name case also relies on
    // find_player_file passing an empty string.
    asked.push_back(name);
    filters.push_back({super_class, class_id});
    // Compares the characters, not the pointers, since the asked name may be a shortened copy.
    return asked.back() == handle->get_name() ? handle : nullptr;
  }
  void announce_importable(ImportableC*, int) override {}

  FileHandleC* handle = new FileHandleC;
  SetUpImportable* importable;
  std::vector<std::string> asked;
  std::vector<std::pair<SuperClassIdC, ClassIdC>> filters;
};

TEST(PlayerFileTest, NameIsCutBeforeItsSecondDot) {
  struct Case {
    const char* name;
    const char* asked;
    bool found;
  };
  // In "wood..png" the second dot directly follows the first, so "wood." keeps its trailing dot;
  // "woodpng" has no dot at all and is asked for whole.
  const Case cases[] = {
      {"wood.png.001", "wood.png", true}, {"wood.png.a.b", "wood.png", true}, {"wood.png", "wood.png", true},
      {"woodpng", "woodpng", false},      {"a.b.c", "a.b", false},            {"wood..png", "wood.", false},
      {"", "", false},                    {nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    OneFile files(false);
    PlayerContext context;
    context.InitForExport(&files, nullptr);
    platform::DebugCapture debug;
    FileHandleC* found = find_player_file(&context, c.name, SuperClassIdC(0x2000001), ClassIdC(0, 0));
    // One question per call: the uncut name is not tried as well, and a miss is not retried. The
    // assertion also guards the indexing below.
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0], c.asked);
    EXPECT_EQ(files.filters[0].first, SuperClassIdC(0x2000001));
    EXPECT_EQ(files.filters[0].second, ClassIdC(0, 0));
    EXPECT_EQ(found, c.found ? files.handle : nullptr);
    EXPECT_EQ(debug.text(), c.found ? "" : "No file handle for '" + std::string(c.asked) + "'!\n");
    EXPECT_TRUE(files.importable->shown.empty()) << "a still file is not set up";
  }
}

// A null context and a context without a file interface both give null, but unlike a name that is
// not found they write no debug line.
TEST(PlayerFileTest, NoContextOrFileInterfaceFindsNothingQuietly) {
  platform::DebugCapture debug;
  EXPECT_EQ(find_player_file(nullptr, "wood.png", SuperClassIdC(0x2000001), ClassIdC(0, 0)), nullptr);
  PlayerContext context;
  context.InitForExport(nullptr, nullptr);
  EXPECT_EQ(find_player_file(&context, "wood.png", SuperClassIdC(0x2000001), ClassIdC(0, 0)), nullptr);
  EXPECT_EQ(debug.text(), "");
}

TEST(PlayerFileTest, AnimatedFileIsSetUpWithTheContextsDevicesTimeAndFiles) {
  OneFile files(true);
  PlayerContext context;
  context.InitForExport(&files, nullptr);
  auto* devices = reinterpret_cast<DeviceContextC*>(0x30);
  // Set after InitForExport, which clears the device context.
  context.deviceContext = devices;
  EXPECT_EQ(find_player_file(&context, "wood.png.7", SuperClassIdC(0x10ABC000), ClassIdC(0, 0)), files.handle);
  ASSERT_EQ(files.importable->shown.size(), 1u);
  EXPECT_EQ(files.importable->shown[0].devices, devices);
  EXPECT_EQ(files.importable->shown[0].time_context, nullptr);
  // The host argument is the context's file interface, passed as an untyped pointer.
  EXPECT_EQ(files.importable->shown[0].host, static_cast<void*>(&files));
}

}  // namespace
