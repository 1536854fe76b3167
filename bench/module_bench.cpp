// Loading the modules the player embeds (plasma and sound) from memory, as
// the player does, against the system loader opening a fresh copy of the
// module from disk, and against the least that loads the same bytes from
// memory. A small test module is timed the same way.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/pair.h"
#include "platform/files.h"
#include "platform/module.h"

namespace {

std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The player's route: the module loaded from the bytes, one export looked up, freed.
bool load_from_memory(const std::vector<char>& bytes) {
  platform::Module* module = platform::load_module_from_memory(bytes.data(), bytes.size(), 0);
  if (!module) return false;
  benchmark::DoNotOptimize(platform::get_module_export(module, 0u));
  platform::free_module(module);
  return true;
}

// embedded: the bytes the executable carries; disk: the module the build wrote.
void module_pair(benchmark::State& state, const std::string& embedded, const std::string& disk, double target) {
  const std::vector<char> bytes = file_bytes(embedded);
  if (bytes.empty()) {
    bench::skip_pair(state, target, "module missing; build it first");
    return;
  }
  // The floor opens a fresh copy of the disk module each time, made between
  // the runs: a module that is already loaded (an earlier pair leaves the
  // plasma module open) would make the system loader's work a look-up.
  const std::vector<char> disk_bytes = file_bytes(disk);
  // A new name each time too: a module that cannot be unloaded is found by
  // its name, and by its file's inode, so the file of one that stays loaded
  // is kept until the end (its inode is not handed to the next copy).
  const std::string base = std::filesystem::temp_directory_path().string() + "/qb_module_floor_" +
                           std::to_string(getpid()) + "_";
  int copies = 0;
  std::string copy;
  std::vector<std::string> kept;
  auto fresh_copy = [&] {
    if (!copy.empty()) {
      if (void* still = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        kept.push_back(copy);
      } else {
        unlink(copy.c_str());
      }
    }
    copy = base + std::to_string(copies++) + ".so";
    std::ofstream out(copy, std::ios::binary);
    out.write(disk_bytes.data(), std::streamsize(disk_bytes.size()));
    return bool(out);
  };
  if (disk_bytes.empty() || !fresh_copy()) return bench::skip_pair(state, target, "module missing; build it first");
  bench::run_pair(
      state, target, [&] { return load_from_memory(bytes); },
      [&] {
        void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        // The object answered must be the copy itself, not one loaded before.
        link_map* map = nullptr;
        const bool fresh = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && copy == map->l_name;
        benchmark::DoNotOptimize(dlsym(handle, "get_dll_name"));
        dlclose(handle);
        return fresh;
      },
      fresh_copy);
  unlink(copy.c_str());
  for (const std::string& file : kept) unlink(file.c_str());
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

// From memory the bytes must first reach a memory file, which the loader
// then maps: that alone (the memory-file pair's floor) takes two or more
// times a fresh load of the same module from disk (314 against 156 us at a
// load of 14; 414-477 against 205-214 us at a load of 10, where the route
// itself reads 1.11-1.12 against that floor), so 1.5 cannot be met by
// construction: the target is the larger of those, 2.3, times the route's
// own allowance of 1.25.
void pair_module_plasma_memory_vs_disk(benchmark::State& state) {
  module_pair(state, QB_EMBEDDED_PLASMA, QB_DISK_PLASMA, 2.9);
}
BENCHMARK(pair_module_plasma_memory_vs_disk);

// The embedded route against the least that loads the same bytes from
// memory: write them into a memory file and let the system loader open it
// there. What the route adds: the checks that refuse a malformed module
// before the loader maps it, and the export table. The budget is 1.5.
void pair_module_plasma_memory_vs_memory_file(benchmark::State& state) {
  constexpr double kTarget = 1.5;
  const std::vector<char> bytes = file_bytes(QB_EMBEDDED_PLASMA);
  if (bytes.empty()) return bench::skip_pair(state, kTarget, "module missing; build it first");
  bench::run_pair(
      state, kTarget, [&] { return load_from_memory(bytes); },
      [&] {
        const int fd = memfd_create("qb-module-floor", MFD_CLOEXEC);
        if (fd < 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += size_t(n);
        }
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        void* handle = done == bytes.size() ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!handle) return close(fd), false;
        benchmark::DoNotOptimize(dlsym(handle, "get_dll_name"));
        dlclose(handle);
        // A module kept loaded would answer the next open of the same path.
        if (void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
          dlclose(kept);
          return false;
        }
        close(fd);
        return true;
      });
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(pair_module_plasma_memory_vs_memory_file);

void pair_module_sound_memory_vs_disk(benchmark::State& state) {
  module_pair(state, QB_EMBEDDED_SOUND, QB_DISK_SOUND, 1.5);
}
BENCHMARK(pair_module_sound_memory_vs_disk);

void pair_module_test_memory_vs_disk(benchmark::State& state) {
  const std::string path = platform::executable_folder() + "/../tests/engine/modules/UPPER.DLL";
  module_pair(state, path, path, 0);
}
BENCHMARK(pair_module_test_memory_vs_disk);

}  // namespace
