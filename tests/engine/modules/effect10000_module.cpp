// A module whose only class is an effect under the class ID of the default
// graphics device: a composition without device entries must not take it
// for a device.
#include "tests/engine/modules/test_module.h"

namespace test_module {

const int kVersion = kModuleApiVersion;
const char* const kDllName = "effect10000.dll - test module";

namespace {
CountedDescC effect_desc(effect_info("Not A Device", ClassIdC(0, 10000)));
}

PluginClass::ClassDescC* const kClasses[] = {&effect_desc};
const int kClassCount = 1;

}  // namespace test_module
