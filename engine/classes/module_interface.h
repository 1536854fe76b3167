// The module interface: the four functions every plug-in module, and the
// executable itself, exports with C linkage. A module includes this header in
// the file that defines them, so their types are checked against it.
#pragma once
#include "engine/classes/class_desc.h"

// The one accepted interface version: major 0 in the upper 16 bits, minor 7 in the lower.
inline constexpr int kModuleApiVersion = 7;

// Modules are built with hidden visibility; this keeps an export visible.
#define QB_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
QB_MODULE_EXPORT int get_classdesc_count();
// Null for an index out of range.
QB_MODULE_EXPORT PluginClass::ClassDescC* get_classdesc(int index);
QB_MODULE_EXPORT int get_api_version();
// A text that names the module.
QB_MODULE_EXPORT const char* get_dll_name();
}

using GetClassdescCountF = int (*)();
using GetClassdescF = PluginClass::ClassDescC* (*)(int);
using GetApiVersionF = int (*)();
using GetDllNameF = const char* (*)();
