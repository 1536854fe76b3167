#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/load_boundary.h"
#include "platform/module_elf.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace platform {

struct Module {
  void* handle = nullptr;
  // The memory file a module from memory was opened through. It stays open
  // while the module lives: the system loader knows loaded objects by their
  // path, and a reused descriptor number would hand back the old module.
  int memory_fd = -1;
  std::vector<std::string> exports;  // sorted; positions index it
};

namespace {

constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A module held until the load hands it over: an allocation that fails
// after the system loader opened it closes it again instead of leaking it.
struct ModuleCloser {
  void operator()(Module* module) const noexcept { free_module(module); }
};
using HeldModule = std::unique_ptr<Module, ModuleCloser>;

// Takes the export names (and the memory file) only when the module opens.
// Allocates nothing that can throw once the loader holds the object.
HeldModule open_module(const char* path, std::vector<std::string>* exports, int memory_fd) {
  void* handle = dlopen(path, kOpenFlags);
  if (!handle) return nullptr;
  Module* module = new (std::nothrow) Module;
  if (!module) {
    dlclose(handle);
    return nullptr;
  }
  module->handle = handle;
  module->memory_fd = memory_fd;
  module->exports = std::move(*exports);
  return HeldModule(module);
}

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The path of a memory file, in place: closing a module allocates nothing.
struct MemoryPath {
  char text[32];
};
MemoryPath memory_path(int fd) {
  MemoryPath path;
  std::snprintf(path.text, sizeof path.text, "/proc/self/fd/%d", fd);
  return path;
}

// Fails with *refused set when the kernel will not hand out an executable
// memory file, so the caller can take the temporary-file route.
Module* load_through_memfd(const uint8_t* data, size_t size, std::vector<std::string>* exports,
                           bool* refused) {
  *refused = false;
  int fd = memfd_create("quenbrath-module", MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("quenbrath-module", MFD_CLOEXEC);  // kernels without MFD_EXEC
  if (fd < 0) {
    *refused = true;
    return nullptr;
  }
  const MemoryPath path = memory_path(fd);
  if (!write_all(fd, data, size) || access(path.text, R_OK) != 0) {
    *refused = access(path.text, F_OK) != 0;  // no /proc: the loader cannot reach the file
    close(fd);
    return nullptr;
  }
  HeldModule module = open_module(path.text, exports, fd);
  if (!module) close(fd);
  return module.release();
}

std::string temporary_folder_template() {
  static std::atomic<unsigned> serial{0};
  const char* base = std::getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  // The serial and process keep every path unique for the loader's name matching.
  char name[96];
  std::snprintf(name, sizeof name, "/quenbrath-module-%d-%u-XXXXXX", int(getpid()), serial++);
  return std::string(base) + name;
}

// The module file goes into a fresh folder only this user can enter; both are
// removed as soon as the loader has mapped the file. Both paths are made
// before the folder is: from its making to its removal nothing allocates, so
// a failed allocation leaves nothing on disk.
Module* load_through_temporary_file(const uint8_t* data, size_t size, std::vector<std::string>* exports) {
  std::string folder = temporary_folder_template();
  std::string path = folder + "/module.so";
  if (!mkdtemp(folder.data())) return nullptr;
  std::copy(folder.begin(), folder.end(), path.begin());
  HeldModule module;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd >= 0) {
    const bool written = write_all(fd, data, size);
    if (close(fd) == 0 && written) module = open_module(path.c_str(), exports, -1);
    unlink(path.c_str());
  }
  rmdir(folder.c_str());
  return module.release();
}

// The object that defines address, to keep name look-ups inside the module.
const link_map* defining_object(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

}  // namespace

namespace {

Module* load_module_found(const char* name) {
  // A path is the caller's to report; a bare name is looked for, and where
  // and with what result goes on the debugger output.
  const bool searched = std::strchr(name, '/') == nullptr;
  std::string path;
  if (!searched) {
    path = name;
  } else {
    for (const std::string& folder : {executable_folder(), working_directory()}) {
      if (folder.empty()) continue;
      const std::string candidate = path_in_folder(folder, name);
      if (is_regular_file(candidate)) {
        path = candidate;
        break;
      }
      debug_looked_for(name, candidate, "not there");
    }
    if (path.empty()) return nullptr;
  }
  // The same checks as for a block in memory: a truncated or malformed file
  // is refused before the loader maps it.
  std::vector<std::string> exports;
  if (!read_module_exports_from_file(path.c_str(), &exports)) {
    if (searched) debug_looked_for(name, path, "refused, not a well-formed module");
    return nullptr;
  }
  HeldModule module = open_module(path.c_str(), &exports, -1);
  if (searched) debug_looked_for(name, path, module ? "loaded" : "refused by the system loader");
  return module.release();
}

Module* load_module_from_block(const void* data, size_t size, MemoryModuleRoute route) {
  std::vector<std::string> exports;
  if (!read_module_exports(data, size, &exports)) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (route == MemoryModuleRoute::kAutomatic) {
    bool refused = false;
    Module* module = load_through_memfd(bytes, size, &exports, &refused);
    if (module || !refused) return module;
  }
  return load_through_temporary_file(bytes, size, &exports);
}

}  // namespace

// The export lists and paths are containers: memory that cannot be had
// refuses the module as a malformed one is refused.
Module* load_module(const char* name) {
  if (!name || !name[0]) return nullptr;
  return within_load_boundary<Module*>(nullptr, [&] { return load_module_found(name); });
}

Module* load_module_from_memory(const void* data, size_t size, uint32_t flags, MemoryModuleRoute route) {
  if (flags != 0) return nullptr;
  return within_load_boundary<Module*>(nullptr, [&] { return load_module_from_block(data, size, route); });
}

Module* load_module_from_memory(const void* data, size_t size, uint32_t flags) {
  return load_module_from_memory(data, size, flags, MemoryModuleRoute::kAutomatic);
}

Module* map_module(const void* data, size_t size) { return load_module_from_memory(data, size, 0); }

void* get_module_export(Module* module, uint32_t position) {
  if (!module || position >= kMaxExportPosition || position >= module->exports.size()) return nullptr;
  return dlsym(module->handle, module->exports[position].c_str());
}

void* get_module_export(Module* module, const char* name) {
  if (!module || !name) return nullptr;
  void* address = dlsym(module->handle, name);
  if (!address) return nullptr;
  link_map* own = nullptr;
  if (dlinfo(module->handle, RTLD_DI_LINKMAP, &own) != 0 || defining_object(address) != own) return nullptr;
  return address;
}

uint32_t module_export_count(const Module* module) {
  return module ? uint32_t(std::min<size_t>(module->exports.size(), kMaxExportPosition)) : 0;
}

bool free_module(Module* module) {
  if (!module) return false;
  const bool closed = dlclose(module->handle) == 0;
  if (module->memory_fd >= 0) {
    // An object the loader keeps mapped (marked not to be unloaded) would
    // answer the next module opened through the same descriptor number; keep
    // the number taken instead.
    void* kept = dlopen(memory_path(module->memory_fd).text, RTLD_NOW | RTLD_NOLOAD);
    if (kept) {
      dlclose(kept);
    } else {
      close(module->memory_fd);
    }
  }
  delete module;
  return closed;
}

}  // namespace platform
