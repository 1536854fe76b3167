// Two classes with a null descriptor between them; the second takes the
// OpenGL device driver's ID, so it wins over a built-in registered later.
#include "tests/engine/modules/test_module.h"

namespace test_module {
namespace {
CountedDescC one(effect_info("Probe One", ClassIdC(0x7E570000, 1)));
CountedDescC device(effect_info("Probe Device", ClassIdC(0, 10000)));
}  // namespace

const int kVersion = kModuleApiVersion;
const char* const kDllName = "probe.dll - test module";
PluginClass::ClassDescC* const kClasses[] = {&one, nullptr, &device};
const int kClassCount = 3;

}  // namespace test_module
