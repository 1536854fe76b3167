/*
 * Builds one list of class descriptors from loaded modules and direct registrations, and answers
 * lookups by ID or index from it. A module must load and report the accepted version before its
 * descriptors enter the list. Searches by ID run from the front, so classes registered before a
 * load_plugins call win over those it adds. Module indexes and entry indexes are separate
 * numberings.
 */
#include "engine/classes/class_registry.h"

#include <cstdarg>
#include <cstdio>

#include "engine/classes/data_block.h"
#include "platform/debug.h"
#include "platform/files.h"

namespace {

// Diagnostics are cut at 255 characters, like every debug text of the registry.
[[gnu::format(printf, 1, 2)]] void debug_format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::debug_output(text);
}

}  // namespace

ClassRegistryC::~ClassRegistryC() {
  // After this the entries' descriptor pointers dangle; clearing the entries is still fine because
  // it frees only their strings and never follows desc.
  modules_.clear();
  entries_.clear();
}

void ClassRegistryC::load_plugins(const char* folder) {
  std::vector<std::string> names;
  // The scan never changes the working directory; a folder that cannot be
  // read must not fall back to scanning (and starting) what lies there.
  if (!folder || !folder[0] || !platform::scan_directory(folder, "*.dll", &names)) return;
  std::string prefix(folder);
  // The check for an empty folder above guarantees that back() has a character to read.
  if (prefix.back() != '/') prefix += '/';

  for (const std::string& name : names) {
    debug_format("Loading plugin %s...\n", name.c_str());
    auto module = std::make_unique<DllInterfaceC>();
    if (!module->load((prefix + name).c_str())) {
      platform::debug_output("Failed.\n");
      continue;
    }
    const int version = module->get_api_version();
    // Major sits in the upper 16 bits, minor in the lower: 0x00000007 prints as 0.7.
    debug_format("API version: %d.%d\n", version >> 16, version & 0xFFFF);
    if (version != kModuleApiVersion) {
      platform::debug_output("Failed.\n");
      // Leaving the iteration destroys the unique_ptr, which unloads the module before any
      // descriptor is taken from it.
      continue;
    }
    debug_format("%d classes\n", module->get_classdesc_count());
    for (int i = 0; i < module->get_classdesc_count(); ++i) {
      PluginClass::ClassDescC* desc = module->get_classdesc(i);
      if (!desc) continue;
      const char* class_name = desc->name();
      debug_format(" * %s\n", class_name ? class_name : "");
      entries_.push_back({desc, name});
    }
    // Keeping the module loaded is what keeps the descriptor pointers stored above valid.
    modules_.push_back(std::move(module));
  }
}

void ClassRegistryC::register_class(PluginClass::ClassDescC* desc) {
  if (desc) entries_.push_back({desc, kInternalModuleName});
}

DataBlockC* ClassRegistryC::create_instance(const ClassIdC& id) {
  PluginClass::ClassDescC* desc = find_desc(id);
  return desc ? desc->create() : nullptr;
}

int ClassRegistryC::get_count() { return int(entries_.size()); }

PluginClass::ClassDescC* ClassRegistryC::find_desc(const ClassIdC& id) {
  for (const EntryS& e : entries_) {
    if (e.desc->class_id() == id) return e.desc;
  }
  return nullptr;
}

PluginClass::ClassDescC* ClassRegistryC::get_desc(int index) {
  return in_range(index) ? entries_[size_t(index)].desc : nullptr;
}

const char* ClassRegistryC::get_module_name(int index) {
  // The text belongs to the entry, so don't hold the pointer across a later registration, which
  // may move the entries.
  return in_range(index) ? entries_[size_t(index)].module_name.c_str() : nullptr;
}

DllInterfaceC* ClassRegistryC::get_module(int index) const {
  return index >= 0 && size_t(index) < modules_.size() ? modules_[size_t(index)].get() : nullptr;
}
