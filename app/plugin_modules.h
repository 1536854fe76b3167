// Bringing the classes of a plug-in module into the player: the module's
// get_classdesc and get_classdesc_count are taken by export position (1 and
// 2) and every descriptor is handed to the sink. Modules stay loaded until
// the process ends.
#pragma once
#include <functional>

#include "engine/classes/class_desc.h"

namespace platform {
struct Module;
}

using ClassSinkF = std::function<void(PluginClass::ClassDescC*)>;

// Keeps the module loaded (and reachable) until the process ends.
void keep_module_for_process(platform::Module* module);

// False, registering nothing, when the positions 1 and 2 are not the exports
// get_classdesc and get_classdesc_count: a call through them would take the
// wrong type.
bool register_module_classes(platform::Module* module, const ClassSinkF& sink);

// Load the module from disk (the executable's folder, then the working
// directory) or from the "DLL" resource of that name. Any failure ends the
// process through fatal_error with "<name> failed to be loaded." and 1.
void register_plugin_dll_from_disk(const char* file_name, const ClassSinkF& sink);
void register_plugin_dll_from_memory(const char* resource_name, const ClassSinkF& sink);
