// Calls a function that nothing defines, so it must not load at all.
#include "tests/engine/modules/test_module.h"

extern "C" int qb_symbol_defined_nowhere();

namespace test_module {

const int kVersion = kModuleApiVersion;
const char* const kDllName = "unresolved.dll - test module";
PluginClass::ClassDescC* const kClasses[] = {nullptr};
const int kClassCount = 0;

}  // namespace test_module

extern "C" QB_MODULE_EXPORT int unresolved_call() { return qb_symbol_defined_nowhere(); }
