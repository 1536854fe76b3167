// A module without classes whose start-up code leaves a mark: it writes the
// file named by QB_MARKER_FILE, so tests can tell whether it was ever loaded.
#include <cstdio>
#include <cstdlib>

#include "tests/engine/modules/test_module.h"

namespace test_module {

const int kVersion = kModuleApiVersion;
const char* const kDllName = "marker.dll - test module";
PluginClass::ClassDescC* const kClasses[] = {nullptr};
const int kClassCount = 0;

namespace {
__attribute__((constructor)) void leave_mark() {
  const char* path = std::getenv("QB_MARKER_FILE");
  if (!path || !path[0]) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fputs("marker module ran\n", f);
    std::fclose(f);
  }
}
}  // namespace

}  // namespace test_module
