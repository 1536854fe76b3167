// Reading a shared object's export table from its file bytes, the table that
// module export positions count. Every read is bounded by the given size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The names of the functions that an ELF shared object for this machine
// exports (defined, global or weak, function type, default or protected
// visibility), sorted by byte value, each once. False, with *names empty, when
// the block is no such object or its section headers, dynamic symbol table or
// string table lie outside the block or are malformed.
bool read_elf_exports(const void* data, size_t size, std::vector<std::string>* names);

// The same for the file at path.
bool read_elf_exports_from_file(const char* path, std::vector<std::string>* names);

// How load_module_from_memory hands the block to the system loader; tests
// force the temporary-file route that stands in where executable memory files
// are refused.
enum class MemoryModuleRoute { kAutomatic, kTemporaryFile };
struct Module;
Module* load_module_from_memory(const void* data, size_t size, uint32_t flags,
                                MemoryModuleRoute route);

}  // namespace platform
