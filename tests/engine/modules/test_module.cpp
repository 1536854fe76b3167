#include "tests/engine/modules/test_module.h"

namespace test_module {
namespace {
int destroyed = 0;
}

CountedObjectC::~CountedObjectC() { ++destroyed; }

}  // namespace test_module

using namespace test_module;

extern "C" {

int get_api_version() { return kVersion; }
const char* get_dll_name() { return kDllName; }
int get_classdesc_count() { return kClassCount; }
PluginClass::ClassDescC* get_classdesc(int index) {
  return index >= 0 && index < kClassCount ? kClasses[index] : nullptr;
}

// Exported by the probe module only (the others' export lists hide it).
QB_MODULE_EXPORT int probe_destroyed_count() { return destroyed; }
}
