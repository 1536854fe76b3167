/*
 * Checks that the running test executable can serve as a module itself: its four entry points are
 * found by name and describe one class, and its export table lists nothing else.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/classes/class_desc.h"
#include "engine/classes/module_interface.h"
#include "platform/module_elf.h"

namespace {

// The comparison is by order as well as content, so these stay in alphabetical order.
const std::vector<std::string> kFour = {"get_api_version", "get_classdesc", "get_classdesc_count", "get_dll_name"};

TEST(ExecutableExports, TheProcessFindsItsOwnModuleFunctions) {
  // A null path gives a handle to the main program, where dlsym finds a function of the executable
  // only if it is exported dynamically.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  auto version = reinterpret_cast<GetApiVersionF>(dlsym(self, "get_api_version"));
  auto count = reinterpret_cast<GetClassdescCountF>(dlsym(self, "get_classdesc_count"));
  auto desc = reinterpret_cast<GetClassdescF>(dlsym(self, "get_classdesc"));
  auto name = reinterpret_cast<GetDllNameF>(dlsym(self, "get_dll_name"));
  ASSERT_TRUE(version && count && desc && name);
  EXPECT_EQ(version(), 7);
  // One class of its own: the OpenGL device driver.
  EXPECT_EQ(count(), 1);
  ASSERT_NE(desc(0), nullptr);
  EXPECT_STREQ(desc(0)->name(), "OpenGL Device Driver");
  EXPECT_EQ(desc(0)->class_id(), ClassIdC(0, 10000));
  EXPECT_EQ(desc(0)->class_type(), 3);
  for (int index : {-1, 1}) EXPECT_EQ(desc(index), nullptr) << index;
  const char* text = name();
  ASSERT_NE(text, nullptr);
  // 39 is the length of the expected text, so only this prefix is compared.
  EXPECT_EQ(std::strncmp(text, "opengldevice.dll - OpenGL Device Driver", 39), 0) << text;
  EXPECT_GT(std::strlen(text), 39u);  // followed by the rights notice
  dlclose(self);
}

TEST(ExecutableExports, OnlyTheFourFunctionsAreExported) {
  std::vector<std::string> names;
  ASSERT_TRUE(platform::read_elf_exports_from_file("/proc/self/exe", &names));
  EXPECT_EQ(names, kFour);
#ifdef QB_PLAYER_EXECUTABLE
  // The player is checked on disk without being run.
  ASSERT_TRUE(platform::read_elf_exports_from_file(QB_PLAYER_EXECUTABLE, &names)) << QB_PLAYER_EXECUTABLE;
  EXPECT_EQ(names, kFour);
#endif
}

}  // namespace
