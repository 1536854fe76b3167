// Module loads with one allocation made to fail at a time, at every
// allocation a load makes, through each of the load's routes. A load either
// gives its module or nothing, and one that gives nothing leaves nothing
// behind: no object still loaded, no descriptor open, no file in the
// temporary folder. The binary is one of its own because it replaces the
// global allocation functions.
#include <link.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/module_elf.h"
#include "tests/engine/module_fixture.h"
#include "tests/support/failing_allocations.h"

namespace {

using module_fixture::module_path;
using module_fixture::open_descriptor_count;

int loaded_object_count() {
  int count = 0;
  dl_iterate_phdr([](dl_phdr_info*, size_t, void* data) { return ++*static_cast<int*>(data), 0; }, &count);
  return count;
}

// Runs load with the n-th allocation failing, for n = 0, 1, ... until a
// load makes no more allocations than n. Answers how many loads failed.
int sweep(const std::function<platform::Module*()>& load, const std::string& temporary_folder) {
  int failed = 0;
  for (long n = 0;; ++n) {
    const int objects = loaded_object_count(), descriptors = open_descriptor_count();
    failing_allocations::fail_after(n);
    platform::Module* module = load();
    const bool reached = failing_allocations::failed();
    if (module) {
      EXPECT_TRUE(platform::free_module(module)) << n;
    } else {
      ++failed;
      EXPECT_TRUE(reached) << "refused with no failed allocation, " << n;
    }
    const bool loaded = loaded_object_count() != objects, open = open_descriptor_count() != descriptors;
    const bool on_disk = !std::filesystem::is_empty(temporary_folder);
    EXPECT_FALSE(loaded) << "an object stays loaded after the load failing at allocation " << n;
    EXPECT_FALSE(open) << "a descriptor stays open, allocation " << n;
    EXPECT_FALSE(on_disk) << "a file stays on disk, allocation " << n;
    if (!reached || loaded || open || on_disk) return failed;
  }
}

TEST(ModuleLoadAllocations, AFailedAllocationAnywhereLeavesNothingBehind) {
  module_fixture::TempFolder tmp, folder;
  ASSERT_FALSE(tmp.path().empty());
  folder.add_module("UPPER.DLL");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::string path = module_path("UPPER.DLL");
  const std::vector<uint8_t> bytes = module_fixture::read_file(path);
  ASSERT_FALSE(bytes.empty());
  const struct {
    const char* route;
    std::function<platform::Module*()> load;
  } routes[] = {
      {"by path", [&] { return platform::load_module(path.c_str()); }},
      // Looked for in the working directory, which the sweep sets.
      {"by a bare name", [] { return platform::load_module("UPPER.DLL"); }},
      {"from memory", [&] { return platform::load_module_from_memory(bytes.data(), bytes.size(), 0); }},
      {"from memory through a file",
       [&] {
         return platform::load_module_from_memory(bytes.data(), bytes.size(), 0,
                                                  platform::MemoryModuleRoute::kTemporaryFile);
       }},
  };
  const module_fixture::WorkingDirectory in(folder.path());
  for (const auto& route : routes) {
    SCOPED_TRACE(route.route);
    EXPECT_GT(sweep(route.load, tmp.path()), 3);
  }
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
