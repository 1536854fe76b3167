// Loadable modules: shared objects opened from disk or from a block of memory,
// with their exported functions found by name or by position.
// A position is the index of an exported function (defined, global or weak,
// function type) in the module's own export names sorted by byte value; a
// module exporting exactly the four module functions has get_api_version at 0,
// get_classdesc at 1, get_classdesc_count at 2 and get_dll_name at 3.
// Loading resolves every symbol at once: a module with a missing symbol or
// library does not load. Modules are owned by the caller and ended with
// free_module; nothing is freed behind the caller's back.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct Module;

// A name holding a '/' is a path; a bare name is looked for in the executable's
// folder, then in the working directory, never along the loader's search path.
// Null when the file is missing, truncated, malformed or cannot be loaded.
Module* load_module(const char* name);

// Loads the module file held in data[0, size). The block is only read and may
// be freed once this returns. flags must be 0 (the system loader always
// relocates and runs start-up code, so the skip bit cannot be honoured).
// Null for a null, empty, truncated or malformed block; a failed load leaves
// no descriptor or file behind.
Module* load_module_from_memory(const void* data, size_t size, uint32_t flags);

// load_module_from_memory with flags 0.
Module* map_module(const void* data, size_t size);

// Positions from this value up are not positions (the callers pass names there).
inline constexpr uint32_t kMaxExportPosition = 1024;

// The exported function at position, null at or past the number of exports.
void* get_module_export(Module* module, uint32_t position);
// Keeps a literal 0 from being taken for a null name.
inline void* get_module_export(Module* module, int position) {
  return position < 0 ? nullptr : get_module_export(module, uint32_t(position));
}
// The module's own export with exactly this name (case matters); symbols that
// only its dependencies define are not found. Null for a null name.
void* get_module_export(Module* module, const char* name);

// Number of exported functions that positions count.
uint32_t module_export_count(const Module* module);

// Unloads the module and releases everything it held. False for null.
bool free_module(Module* module);

}  // namespace platform
