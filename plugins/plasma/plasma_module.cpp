// The plasma plug-in module's interface. The effect class joins its list
// when it is written; until then the module offers no class.
#include "engine/module_interface.h"

extern "C" {

int get_api_version() { return kModuleApiVersion; }

int get_classdesc_count() { return 0; }

PluginClass::ClassDescC* get_classdesc(int) { return nullptr; }

const char* get_dll_name() { return "plasma.dll - Plasma effect - Copyright (c) the Quenbrath developers"; }
}
