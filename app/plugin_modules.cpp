/*
 * Loads plug-in modules from disk or from an embedded resource and passes their class descriptors
 * to a caller's sink. Both routes share the same export check and the same fatal message. A module
 * is kept only after its classes are registered.
 */
#include "app/plugin_modules.h"

#include <cstdio>
#include <vector>

#include "app/fatal_error.h"
#include "app/get_resource.h"
#include "engine/classes/module_interface.h"
#include "platform/module.h"

void keep_module_for_process(platform::Module* module) {
  // Never destroyed: descriptors from these modules are used up to exit.
  static std::vector<platform::Module*>* kept = new std::vector<platform::Module*>;
  if (module) kept->push_back(module);
}

bool register_module_classes(platform::Module* module, const ClassSinkF& sink) {
  void* at_1 = platform::get_module_export(module, 1);
  void* at_2 = platform::get_module_export(module, 2);
  // Each position must hold the same address as the export looked up by name; only then are the
  // casts below to function types valid.
  if (!at_1 || !at_2 || at_1 != platform::get_module_export(module, "get_classdesc") ||
      at_2 != platform::get_module_export(module, "get_classdesc_count")) {
    return false;
  }
  auto get_classdesc = reinterpret_cast<GetClassdescF>(at_1);
  auto get_classdesc_count = reinterpret_cast<GetClassdescCountF>(at_2);
  for (int i = 0; i < get_classdesc_count(); ++i) sink(get_classdesc(i));
  return true;
}

namespace {

[[noreturn]] void fail_to_load(const char* name) {
  char text[512];
  // snprintf cuts a long name so that the text and its terminator fit in 512 bytes.
  std::snprintf(text, sizeof text, "%s failed to be loaded.", name);
  fatal_error(text, 1);
}

}  // namespace

void register_plugin_dll_from_disk(const char* file_name, const ClassSinkF& sink) {
  platform::Module* module = platform::load_module(file_name);
  // fail_to_load does not return, so the module kept below is never null.
  if (!module || !register_module_classes(module, sink)) fail_to_load(file_name);
  keep_module_for_process(module);
}

void register_plugin_dll_from_memory(const char* resource_name, const ClassSinkF& sink) {
  uint32_t size = 0;
  const unsigned char* data = get_resource("DLL", resource_name, &size);
  // A missing resource becomes a null module and so ends in the same failure as a bad one.
  platform::Module* module = data ? platform::load_module_from_memory(data, size, 0) : nullptr;
  if (!module || !register_module_classes(module, sink)) fail_to_load(resource_name);
  keep_module_for_process(module);
}
