/*
 * Scans temporary folders of real test modules through the class registry and checks what it
 * reports, keeps and refuses. A scan leaves its progress in captured debug text and its results in
 * the registry, so the folder tests compare both. Descriptors built into the test are registered
 * alongside to show which of several entries a lookup returns. A marker file named by an
 * environment variable tells whether a module's own code ran. The last test drives the plug-in
 * interface directly, one module at a time, without a registry.
 */
#include "engine/classes/class_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "engine/classes/data_block.h"
#include "engine/classes/descriptor_base.h"
#include "platform/debug.h"
#include "platform/module.h"
#include "tests/engine/module_fixture.h"
#include "tests/support/vtable_slot.h"

using module_fixture::TempFolder;

namespace {

// Objects carry the tag of the descriptor that made them, and create() hands it on, so even an
// object made from another object can be traced to its descriptor.
class HostObjectC : public DataBlockC {
 public:
  explicit HostObjectC(int tag) : tag_(tag) {}
  DataBlockC* create() override { return new HostObjectC(tag_); }
  int tag() const { return tag_; }

 private:
  int tag_;
};

// A built-in descriptor whose instances carry a tag, to tell creators apart.
class HostDescC : public PluginClass::StaticClassDescC {
 public:
  // The one name fills two fields of the base's description. Callers here pass string literals,
  // which outlive every descriptor.
  HostDescC(const char* name, ClassIdC id, int tag)
      : StaticClassDescC({PluginClass::CLASS_TYPE_EFFECT, id, EFFECT_SUPERCLASS_ID, name, name, "", nullptr, 0,
                          nullptr}),
        tag_(tag) {}
  DataBlockC* create() override { return new HostObjectC(tag_); }

 private:
  int tag_;
};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sets the variable for one scope. The destructor removes it outright; a value it had before is
// not brought back.
class MarkerEnv {
 public:
  explicit MarkerEnv(const std::string& path) { setenv("QB_MARKER_FILE", path.c_str(), 1); }
  ~MarkerEnv() { unsetenv("QB_MARKER_FILE"); }
};

// Every kind of file a plug-in folder may hold.
void fill_plugin_folder(const TempFolder& folder) {
  // The upper-case name tests both the match of the extension and the sorting: it is expected
  // between unresolved.dll and version.dll, while plain byte order would put it first.
  for (const char* m : {"junk.dll", "marker.dll", "noname.dll", "probe.dll", "unresolved.dll", "UPPER.DLL",
                        "version.dll"}) {
    folder.add_module(m);
  }
  // The first third of a real module begins like a valid one but has lost the rest, so it must
  // fail to load rather than be passed over.
  std::vector<uint8_t> probe = module_fixture::read_file(module_fixture::module_path("probe.dll"));
  probe.resize(probe.size() / 3);
  module_fixture::write_file(folder.file("truncated.dll"), probe);
  // A folder with a module's name and a file with another extension must leave no line at all in
  // the scan's text.
  std::filesystem::create_directory(folder.file("x.dll"));
  module_fixture::write_file(folder.file("probe.so"), {'n', 'o'});
}

TEST(ClassRegistry, FolderScanReportsEveryModuleInSortedOrder) {
  TempFolder folder;
  fill_plugin_folder(folder);
  MarkerEnv marker(folder.file("marker-ran"));

  ClassRegistryC registry;
  platform::DebugCapture capture;
  registry.load_plugins(folder.path().c_str());

  // A module that cannot be loaded gives only "Failed.", while version.dll gets as far as its
  // version line before it is refused. The probe's version number 7 prints as 0.7. It announces 3
  // classes but lists two, because its class at index 1 is null.
  EXPECT_EQ(capture.text(),
            "Loading plugin junk.dll...\n"
            "Failed.\n"
            "Loading plugin marker.dll...\n"
            "API version: 0.7\n"
            "0 classes\n"
            "Loading plugin noname.dll...\n"
            "DLL_IFACE: class_dll_name failed\n"
            "Failed.\n"
            "Loading plugin probe.dll...\n"
            "API version: 0.7\n"
            "3 classes\n"
            " * Probe One\n"
            " * Probe Device\n"
            "Loading plugin truncated.dll...\n"
            "Failed.\n"
            "Loading plugin unresolved.dll...\n"
            "Failed.\n"
            "Loading plugin UPPER.DLL...\n"
            "API version: 0.7\n"
            "1 classes\n"
            " * Upper Class\n"
            "Loading plugin version.dll...\n"
            "API version: 1.7\n"
            "Failed.\n");

  struct {
    const char* name;
    const char* module;
  } const expected[] = {{"Probe One", "probe.dll"}, {"Probe Device", "probe.dll"}, {"Upper Class", "UPPER.DLL"}};
  // The probe's null class takes no entry: two from probe.dll and one from UPPER.DLL make 3.
  // ASSERT is needed here because the loop dereferences each descriptor.
  ASSERT_EQ(registry.get_count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(registry.get_desc(i)->name(), expected[i].name) << i;
    EXPECT_STREQ(registry.get_module_name(i), expected[i].module) << i;
  }
  // The module without classes is kept as well; the refused ones are not.
  ASSERT_EQ(registry.module_count(), 3);
  // Module indexes are separate from class indexes: module 0 is marker.dll, which has no class,
  // while class 0 belongs to probe.dll.
  EXPECT_STREQ(registry.get_module(0)->get_dll_name(), "marker.dll - test module");
  EXPECT_STREQ(registry.get_module(1)->get_dll_name(), "probe.dll - test module");
  EXPECT_STREQ(registry.get_module(2)->get_dll_name(), "UPPER.DLL - test module");
  // This proves that a started module does leave its marker, which gives the next test's check for
  // a missing marker its meaning.
  EXPECT_TRUE(exists(folder.file("marker-ran")));
}

TEST(ClassRegistry, MissingEmptyOrUnreadableFolderLoadsNothing) {
  TempFolder work;
  work.add_module("marker.dll");
  work.add_module("probe.dll");
  std::filesystem::create_directory(work.file("empty"));
  MarkerEnv marker(work.file("marker-ran"));
  // With loadable modules in the working directory, an empty or null folder name taken as "here"
  // would load them and be noticed.
  module_fixture::WorkingDirectory cwd(work.path());

  // In turn: a folder that does not exist, one without entries, a file, an empty name and null.
  // The cast is needed because a braced list must have one element type, and a bare nullptr has
  // its own.
  for (const char* folder : {"plugins", "empty", "marker.dll", "", static_cast<const char*>(nullptr)}) {
    ClassRegistryC registry;
    platform::DebugCapture capture;
    registry.load_plugins(folder);
    EXPECT_EQ(registry.get_count(), 0) << (folder ? folder : "(null)");
    EXPECT_EQ(registry.module_count(), 0);
    EXPECT_EQ(capture.text(), "");
  }
  // The modules in the working directory were never started.
  EXPECT_FALSE(exists(work.file("marker-ran")));
  EXPECT_EQ(std::filesystem::current_path(), work.path());
}

TEST(ClassRegistry, DebugTextsStopAt255Characters) {
  TempFolder folder;
  // The name has 244 characters, and with "Loading plugin " (15) and "...\n" (4) the line comes to
  // 263. Cut at 255 it ends with the last "n", losing ".dll", the dots and the line break, so
  // "Failed." follows on the same line.
  const std::string name = std::string(240, 'n') + ".dll";
  folder.add_module("junk.dll", name);
  ClassRegistryC registry;
  platform::DebugCapture capture;
  registry.load_plugins(folder.path().c_str());
  EXPECT_EQ(capture.text(), ("Loading plugin " + name + "...\n").substr(0, 255) + "Failed.\n");
}

TEST(ClassRegistry, FolderClassWinsOverBuiltInRegisteredAfterIt) {
  TempFolder folder;
  folder.add_module("probe.dll");
  ClassRegistryC registry;
  registry.load_plugins(folder.path().c_str());
  // This has the same class ID as the module's Probe Device but is registered later. Both stay in
  // the list, and the search returns the earlier one.
  HostDescC builtin_device("OpenGL Device Driver", ClassIdC(0, 10000), 1);
  registry.register_class(&builtin_device);

  ASSERT_EQ(registry.get_count(), 3);
  EXPECT_STREQ(registry.get_module_name(2), "<internal>");
  PluginClass::ClassDescC* found = registry.find_desc(ClassIdC(0, 10000));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name(), "Probe Device");

  // The object is the module's: its class and release run there.
  auto destroyed = reinterpret_cast<int (*)()>(
      platform::get_module_export(registry.get_module(0)->module(), "probe_destroyed_count"));
  ASSERT_NE(destroyed, nullptr);
  // The module keeps a running count, so only the difference is checked.
  const int before = destroyed();
  DataBlockC* object = registry.create_instance(ClassIdC(0, 10000));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->get_flag(), 1);
  EXPECT_EQ(found->class_id(), ClassIdC(0, 10000));
  // The twin comes from the object itself, not from the registry, yet its release must be counted
  // by the same module.
  DataBlockC* twin = object->create();
  ASSERT_NE(twin, nullptr);
  twin->release();
  object->release();
  EXPECT_EQ(destroyed(), before + 2);
}

TEST(ClassRegistry, LookupTable) {
  // The first two share an ID to show that order decides. The third has the halves exchanged,
  // which catches a comparison that mixes them up.
  HostDescC first("First", ClassIdC(0x100, 1), 1);
  HostDescC second("Second", ClassIdC(0x100, 1), 2);
  HostDescC swapped("Swapped", ClassIdC(1, 0x100), 3);
  ClassRegistryC registry;
  registry.register_class(&first);
  // A repeated descriptor gets a second entry and null gets none, so the five calls leave 4
  // entries.
  registry.register_class(&first);
  registry.register_class(&second);
  registry.register_class(&swapped);
  registry.register_class(nullptr);

  ASSERT_EQ(registry.get_count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(registry.get_module_name(i), "<internal>");
  EXPECT_EQ(registry.get_desc(0), &first);
  EXPECT_EQ(registry.get_desc(1), &first);
  EXPECT_EQ(registry.find_desc(ClassIdC(0x100, 1)), &first);
  EXPECT_EQ(registry.find_desc(ClassIdC(1, 0x100)), &swapped);

  struct {
    ClassIdC id;
    int tag;  // 0: nothing created
  } const creations[] = {{ClassIdC(0x100, 1), 1}, {ClassIdC(1, 0x100), 3}, {ClassIdC(0x100, 0), 0},
                         {ClassIdC(0, 0), 0}};
  for (const auto& c : creations) {
    DataBlockC* object = registry.create_instance(c.id);
    if (c.tag == 0) {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(registry.find_desc(c.id), nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    // The cast is valid because each descriptor registered here creates a HostObjectC.
    EXPECT_EQ(static_cast<HostObjectC*>(object)->tag(), c.tag);
    object->release();
  }

  // Just below the range, just past it, and far past it: 1 << 30 times the size of a pointer wraps
  // to 0 in 32-bit arithmetic, so a check made after scaling would let it through.
  for (int index : {-1, 4, 1 << 30}) {
    EXPECT_EQ(registry.get_desc(index), nullptr) << index;
    EXPECT_EQ(registry.get_module_name(index), nullptr) << index;
  }
  // Built-in classes bring no module with them, so the module list stays empty.
  EXPECT_EQ(registry.get_module(0), nullptr);
}

// Modules reach the registry through its virtual table, so the slot order is fixed.
TEST(ClassRegistry, VirtualOperationsKeepTheirSlots) {
  // Slots count from 0, and two entries come before load_plugins. A virtual function added or
  // moved ahead of these shifts them, and a module built for the old order would then call the
  // wrong one.
  EXPECT_EQ(vtable_slot(&ClassRegistryC::load_plugins), 2);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::register_class), 3);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::create_instance), 4);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::get_count), 5);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::find_desc), 6);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::get_desc), 7);
  EXPECT_EQ(vtable_slot(&ClassRegistryC::get_module_name), 8);
}

TEST(DllInterface, LoadsByPathAndCallsThroughItsFunctions) {
  DllInterfaceC probe;
  ASSERT_TRUE(probe.load(module_fixture::module_path("probe.dll").c_str()));
  EXPECT_EQ(probe.get_api_version(), 7);
  EXPECT_EQ(probe.get_classdesc_count(), 3);
  EXPECT_STREQ(probe.get_dll_name(), "probe.dll - test module");
  // The count of 3 includes this empty place, so a caller must test for null even at an index
  // below the count.
  EXPECT_EQ(probe.get_classdesc(1), nullptr);
  EXPECT_EQ(probe.get_classdesc(3), nullptr);
  EXPECT_EQ(probe.get_classdesc(-1), nullptr);
  EXPECT_EQ(probe.get_classdesc(2)->class_id(), ClassIdC(0, 10000));
  EXPECT_FALSE(probe.load(module_fixture::module_path("UPPER.DLL").c_str()));  // already loaded

  // A module that cannot be opened leaves no text. One that opens but fails a function leaves a
  // single line, so loading stops at the first failure.
  struct {
    const char* file;
    const char* text;
  } const failures[] = {
      {"nocount.dll", "DLL_IFACE: class_desc_count failed\n"},
      {"onlyclassdesc.dll", "DLL_IFACE: class_desc_count failed\n"},
      {"noversion.dll", "DLL_IFACE: class_api_version failed\n"},
      {"noname.dll", "DLL_IFACE: class_dll_name failed\n"},
      {"noclassdesc.dll", "DLL_IFACE: class_classdesc failed\n"},
      {"junk.dll", ""},
      {"unresolved.dll", ""},
      {"absent.dll", ""},
  };
  for (const auto& f : failures) {
    platform::DebugCapture capture;
    DllInterfaceC dll;
    EXPECT_FALSE(dll.load(module_fixture::module_path(f.file).c_str())) << f.file;
    // Even where the module had been opened before a function failed, no handle remains after the
    // refusal.
    EXPECT_EQ(dll.module(), nullptr);
    EXPECT_EQ(capture.text(), f.text) << f.file;
  }
}

}  // namespace
