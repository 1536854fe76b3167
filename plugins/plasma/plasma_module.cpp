// The four functions of the plasma module: one class, the plasma effect.
#include "engine/classes/module_interface.h"
#include "plugins/plasma/plasma_effect.h"

extern "C" {

int get_api_version() { return kModuleApiVersion; }

int get_classdesc_count() { return 1; }

PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? plasma::plasma_descriptor() : nullptr; }

const char* get_dll_name() { return "plasma.dll - Plasma Effect Plugin - Copyright (c) the Quenbrath developers"; }
}
