// The built plasma.dll: its exports, its registration from disk and from
// memory, and that an effect it makes draws in this process's context.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/plugin_modules.h"
#include "engine/classes/class_registry.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "engine/classes/module_interface.h"
#include "engine/model/param_kinds.h"
#include "platform/module.h"
#include "platform/module_elf.h"
#include "platform/resources.h"
#include "tests/engine/module_fixture.h"
#include "tests/plugins/plasma/gl_stage.h"

namespace {

// Checks one shared library, at the path held in QB_PLASMA_MODULE, from the outside in: its symbol
// tables, its exported functions, its registration through ClassRegistryC, and finally a rendered
// effect. The disk, in-memory and embedded images all pass through expect_module_interface, so
// each way of loading is held to the same contract. Modules a test loads itself are owned by a
// ModulePtr, while created effects are given back with release().
const char* const kModule = QB_PLASMA_MODULE;

// unique_ptr calls its deleter only for a non-null pointer, so a load that returned null never
// reaches free_module.
struct ModuleCloser {
  void operator()(platform::Module* m) const { platform::free_module(m); }
};
using ModulePtr = std::unique_ptr<platform::Module, ModuleCloser>;

// The four functions through their positions, checked against their names.
void expect_module_interface(platform::Module* module) {
  // A failed ASSERT here leaves only this helper; the calling test carries on with its next step.
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(platform::module_export_count(module), 4u);
  // Positions count from 0 and follow the sorted names: get_api_version is 0, get_classdesc 1,
  // get_classdesc_count 2, get_dll_name 3.
  EXPECT_EQ(platform::get_module_export(module, 1), platform::get_module_export(module, "get_classdesc"));
  EXPECT_EQ(platform::get_module_export(module, 2), platform::get_module_export(module, "get_classdesc_count"));
  auto version = reinterpret_cast<GetApiVersionF>(platform::get_module_export(module, 0));
  auto classdesc = reinterpret_cast<GetClassdescF>(platform::get_module_export(module, 1));
  auto count = reinterpret_cast<GetClassdescCountF>(platform::get_module_export(module, 2));
  auto name = reinterpret_cast<GetDllNameF>(platform::get_module_export(module, 3));
  ASSERT_TRUE(version && classdesc && count && name);
  EXPECT_EQ(version(), 7);
  EXPECT_EQ(count(), 1);
  // The expected text is 33 characters long, so its terminator is not compared and the module's
  // name may go on after it.
  EXPECT_EQ(std::strncmp(name(), "plasma.dll - Plasma Effect Plugin", 33), 0) << name();
  PluginClass::ClassDescC* desc = classdesc(0);
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->name(), "Plasma");
  EXPECT_EQ(desc->class_id(), ClassIdC(0, 101));
  // With a count of 1 only index 0 is valid; the neighbours on both sides must give null.
  EXPECT_EQ(classdesc(1), nullptr);
  EXPECT_EQ(classdesc(-1), nullptr);
}

}  // namespace

TEST(PlasmaModule, ExportsExactlyTheFourFunctions) {
  std::vector<std::string> names;
  // The vectors are compared whole, so an extra export or another order fails as well as a missing
  // one.
  ASSERT_TRUE(platform::read_elf_exports_from_file(kModule, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"get_api_version", "get_classdesc", "get_classdesc_count",
                                             "get_dll_name"}));
}

TEST(PlasmaModule, ImportsNothingOfTheEngine) {
  // Its own copy of the composition model: no engine or platform symbol is
  // left for the executable to supply.
  const std::string command = "nm -D --undefined-only '" + std::string(kModule) + "' 2>/dev/null";
  // popen succeeds even where nm is not installed; the shell then exits with a non-zero status,
  // which pclose reports and the test turns into a skip.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, pipe)) text += line;
  const int status = pclose(pipe);
  if (status != 0 || text.empty()) GTEST_SKIP() << "nm not available";
  // These are searched as parts of mangled names. Mangling puts a name's length before it, so
  // "8platform" matches the namespace platform.
  for (const char* name : {"EffectC", "GizmoC", "ParamC", "EditableC", "DataBlockC", "FileLoaderC",
                           "FileSaverC", "ControllerC", "8platform", "new_param"})
    EXPECT_EQ(text.find(name), std::string::npos) << name << " in\n" << text;
  // Shows that the listing really holds undefined symbols, so the searches above did not pass on
  // unrelated text.
  EXPECT_NE(text.find("glBegin"), std::string::npos);
}

TEST(PlasmaModule, LoadsFromDiskAndFromMemory) {
  ModulePtr disk(platform::load_module(kModule));
  expect_module_interface(disk.get());
  std::vector<uint8_t> bytes = module_fixture::read_file(kModule);
  ASSERT_FALSE(bytes.empty());
  // The disk module is still held here, so both images are loaded side by side. The bytes are
  // declared before the module and therefore outlive it.
  ModulePtr memory(platform::load_module_from_memory(bytes.data(), bytes.size(), 0));
  expect_module_interface(memory.get());
}

TEST(PlasmaModule, EmbeddedCopyLoadsFromMemory) {
  uint32_t size = 0;
  const unsigned char* bytes = platform::find_resource("DLL", "plasma.dll", &size);
  ASSERT_NE(bytes, nullptr);
  // A stale embedded copy fails here, before it is loaded.
  ASSERT_EQ(module_fixture::read_file(kModule), std::vector<uint8_t>(bytes, bytes + size));
  ModulePtr memory(platform::load_module_from_memory(bytes, size, 0));
  expect_module_interface(memory.get());
}

TEST(PlasmaModule, ShellRegistersThePlasmaFromDiskAndFromItsResource) {
  // The roads of "/sd" (a file) and of a plain start (the "DLL" resource).
  for (bool from_disk : {true, false}) {
    SCOPED_TRACE(from_disk ? "disk" : "memory");
    // A new registry for each pass, so the count of 1 cannot be left over from the disk pass.
    ClassRegistryC registry;
    const ClassSinkF sink = [&](PluginClass::ClassDescC* desc) { registry.register_class(desc); };
    if (from_disk) register_plugin_dll_from_disk(kModule, sink);
    else register_plugin_dll_from_memory("plasma.dll", sink);
    ASSERT_EQ(registry.get_count(), 1);
    PluginClass::ClassDescC* desc = registry.find_desc(ClassIdC(0, 101));
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->name(), "Plasma");
    DataBlockC* made = registry.create_instance(ClassIdC(0, 101));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(static_cast<EffectC*>(made)->get_class_name(), "Plasma Effect");
    made->release();
  }
}

TEST(PlasmaModule, RegistryFindsThePlasmaInAPluginsFolder) {
  // Declared before the registry, so the folder object is destroyed after it.
  module_fixture::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::filesystem::copy_file(kModule, folder.file("plasma.dll"));
  ClassRegistryC registry;
  registry.load_plugins(folder.path().c_str());
  PluginClass::ClassDescC* desc = registry.find_desc(ClassIdC(0, 101));
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->name(), "Plasma");
  EXPECT_EQ(desc->super_class_id(), SuperClassIdC(0x1000000));
  DataBlockC* made = registry.create_instance(ClassIdC(0, 101));
  ASSERT_NE(made, nullptr);
  auto* effect = static_cast<EffectC*>(made);
  EXPECT_STREQ(effect->get_class_name(), "Plasma Effect");
  EXPECT_EQ(effect->get_gizmo_count(), 5);
  made->release();
}

TEST(PlasmaModule, AnEffectOfTheModuleDrawsHere) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  plasma_test::Stage stage;
  ASSERT_TRUE(stage.open());
  stage.clear(0, 0, 0);
  // The effect's code lives in this module, so the effect must be released before the module goes
  // out of scope.
  ModulePtr module(platform::load_module(kModule));
  ASSERT_NE(module, nullptr);
  auto classdesc = reinterpret_cast<GetClassdescF>(platform::get_module_export(module.get(), "get_classdesc"));
  auto* effect = static_cast<EffectC*>(classdesc(0)->create());
  ASSERT_NE(effect, nullptr);
  // Values set through this process's view of the module's parameters.
  Vector2C position(320, 240);
  static_cast<ParamVector2C*>(effect->get_tool_param(1))->set_value(0, &position);
  effect->render(0, stage.devices(), nullptr);
  uint8_t rgb[3];
  stage.read(320, 240, rgb);
  // Each channel is at most 255, so a sum of 765 means pure white at the position set above.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
  stage.read(100, 100, rgb);
  // A sum of 0 means all three channels still hold the cleared black, so the drawing did not reach
  // this pixel.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  effect->release();
}
