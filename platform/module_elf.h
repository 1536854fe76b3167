// Reading a shared object's export table from its file bytes, the table that
// module export positions count. Every read is bounded by the given size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The structural check that both module loaders run before the system
// loader sees a module: ELF header, program headers and load segments,
// dynamic section, string, symbol, hash, version and relocation tables,
// start-up and shut-down entries, unwind table and section headers, all
// inside the block and consistent with one another, so that the loader can
// neither read nor write outside the image nor run code outside it. False
// for anything else; every read is bounded by size.
bool check_module_image(const void* data, size_t size);

// The names of the functions that an ELF shared object for this machine
// exports (defined, global or weak, function type, default or protected
// visibility), sorted by byte value, each once. False, with *names empty, when
// the block is no such object or its section headers, dynamic symbol table or
// string table lie outside the block or are malformed.
bool read_elf_exports(const void* data, size_t size, std::vector<std::string>* names);

// The same for the file at path.
bool read_elf_exports_from_file(const char* path, std::vector<std::string>* names);

// check_module_image, then read_elf_exports: what both module loaders ask
// before they hand a module to the system loader.
bool read_module_exports(const void* data, size_t size, std::vector<std::string>* names);
bool read_module_exports_from_file(const char* path, std::vector<std::string>* names);

// How load_module_from_memory hands the block to the system loader; tests
// force the temporary-file route that stands in where executable memory files
// are refused.
enum class MemoryModuleRoute { kAutomatic, kTemporaryFile };
struct Module;
Module* load_module_from_memory(const void* data, size_t size, uint32_t flags,
                                MemoryModuleRoute route);

}  // namespace platform
