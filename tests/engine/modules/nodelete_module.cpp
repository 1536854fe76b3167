// Linked so that the loader never unmaps it, like a module with unique symbols.
#include "tests/engine/modules/test_module.h"

namespace test_module {

const int kVersion = kModuleApiVersion;
const char* const kDllName = "nodelete.dll - test module";
PluginClass::ClassDescC* const kClasses[] = {nullptr};
const int kClassCount = 0;

}  // namespace test_module
