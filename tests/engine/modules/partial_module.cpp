// Built several times, each time with one or more module functions left out
// of its export list.
#include "tests/engine/modules/test_module.h"

namespace test_module {
namespace {
CountedDescC partial(effect_info("Partial Class", ClassIdC(0x7E570000, 5)));
}

const int kVersion = kModuleApiVersion;
const char* const kDllName = "partial module";
PluginClass::ClassDescC* const kClasses[] = {&partial};
const int kClassCount = 1;

}  // namespace test_module
