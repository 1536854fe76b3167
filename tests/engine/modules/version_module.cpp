// Reports interface version 1.7, which the registry refuses.
#include "tests/engine/modules/test_module.h"

namespace test_module {
namespace {
CountedDescC refused(effect_info("Refused Class", ClassIdC(0x7E570000, 4)));
}

const int kVersion = 0x10007;
const char* const kDllName = "version.dll - test module";
PluginClass::ClassDescC* const kClasses[] = {&refused};
const int kClassCount = 1;

}  // namespace test_module
