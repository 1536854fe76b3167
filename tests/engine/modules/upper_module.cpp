// A module whose file name is upper case (UPPER.DLL).
#include "tests/engine/modules/test_module.h"

namespace test_module {
namespace {
CountedDescC upper(effect_info("Upper Class", ClassIdC(0x7E570000, 3)));
}

const int kVersion = kModuleApiVersion;
const char* const kDllName = "UPPER.DLL - test module";
PluginClass::ClassDescC* const kClasses[] = {&upper};
const int kClassCount = 1;

}  // namespace test_module
