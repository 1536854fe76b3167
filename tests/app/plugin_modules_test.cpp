/*
 * Loads small test modules from disk and checks which ones register_module_classes accepts, and
 * that a refused one hands no class to the sink. The functions that register a plugin by path or
 * by resource name end the process with code 1 on failure, so those cases run as death tests in a
 * child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/plugin_modules.h"
#include "platform/module.h"
#include "tests/engine/module_fixture.h"

namespace {

using module_fixture::module_path;

// Gathers what the sink receives. The module is freed before the return, so callers may only count
// the descriptors, not read through them. A module that did not load sets *ok to false without
// being registered.
std::vector<PluginClass::ClassDescC*> classes_of(const std::string& path, bool* ok) {
  std::vector<PluginClass::ClassDescC*> seen;
  platform::Module* module = platform::load_module(path.c_str());
  EXPECT_NE(module, nullptr) << path;
  *ok = module && register_module_classes(module, [&](PluginClass::ClassDescC* d) { seen.push_back(d); });
  platform::free_module(module);
  return seen;
}

TEST(RegisterModuleClasses, ByPositionOnlyWhenPositionsHoldTheRightFunctions) {
  const struct {
    const char* file;
    bool ok;
  } cases[] = {
      {"probe.dll", true},          // a fifth export sorts after the four
      {"upper.dll", true},
      {"noclassdesc.dll", false},   // position 1 would be get_classdesc_count
      {"nocount.dll", false},       // position 2 would be get_dll_name
      {"onlyclassdesc.dll", false},
  };
  for (const auto& c : cases) {
    std::string path = module_path(c.file);
    // The table's name serves the messages; the file is asked for in capitals, which matters on a
    // case-sensitive file system.
    if (std::string(c.file) == "upper.dll") path = module_path("UPPER.DLL");
    bool ok = false;
    const std::vector<PluginClass::ClassDescC*> seen = classes_of(path, &ok);
    EXPECT_EQ(ok, c.ok) << c.file;
    if (c.ok) {
      EXPECT_FALSE(seen.empty()) << c.file;
    } else {
      // Refusal has to come before the first class is handed over, not halfway through.
      EXPECT_TRUE(seen.empty()) << c.file;
    }
  }
}

TEST(RegisterModuleClasses, PlasmaModuleOffersItsClasses) {
  bool ok = false;
  classes_of(QB_PLASMA_MODULE_PATH, &ok);
  EXPECT_TRUE(ok);
}

class RegisterPluginDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style runs the test binary afresh for each child instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv("DISPLAY");  // boxes become lines on standard error
  }
};

TEST_F(RegisterPluginDeath, BadModulesEndWithLoadFailure) {
  const ClassSinkF sink = [](PluginClass::ClassDescC*) {};
  const std::string wrong = module_path("noclassdesc.dll");
  // The message carries the path as it was passed, so the pattern lets a folder stand before the
  // file name.
  EXPECT_EXIT(register_plugin_dll_from_disk(wrong.c_str(), sink), ::testing::ExitedWithCode(1),
              "Fatal Error: .*noclassdesc.dll failed to be loaded\\.");
  const std::string junk = module_path("junk.dll");
  EXPECT_EXIT(register_plugin_dll_from_disk(junk.c_str(), sink), ::testing::ExitedWithCode(1),
              "junk.dll failed to be loaded\\.");
  EXPECT_EXIT(register_plugin_dll_from_disk("/nonexistent/plasma.dll", sink), ::testing::ExitedWithCode(1),
              "Fatal Error: /nonexistent/plasma.dll failed to be loaded\\.");
  // The test binary embeds no module.
  EXPECT_EXIT(register_plugin_dll_from_memory("plasma.dll", sink), ::testing::ExitedWithCode(1),
              "Fatal Error: plasma.dll failed to be loaded\\.");
}

TEST_F(RegisterPluginDeath, GoodModuleFromDiskRegisters) {
  int count = 0;
  // This runs in the test's own process: a load failure here would end the whole binary, not just
  // fail this test.
  register_plugin_dll_from_disk(module_path("probe.dll").c_str(), [&](PluginClass::ClassDescC*) { ++count; });
  EXPECT_GT(count, 0);
}

}  // namespace
