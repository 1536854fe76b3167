// Loading the modules the player embeds (plasma and sound) from memory, as
// the player does, against the system loader opening the module from disk.
// The memory route should stay within 1.5 times the latter. A small test
// module is timed the same way.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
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
  // A new name each time too: a module that cannot be unloaded is found by its name.
  const std::string base = std::filesystem::temp_directory_path().string() + "/qb_module_floor_" +
                           std::to_string(getpid()) + "_";
  int copies = 0;
  std::string copy;
  auto fresh_copy = [&] {
    if (!copy.empty()) unlink(copy.c_str());
    copy = base + std::to_string(copies++) + ".so";
    std::ofstream out(copy, std::ios::binary);
    out.write(disk_bytes.data(), std::streamsize(disk_bytes.size()));
    return bool(out);
  };
  if (disk_bytes.empty() || !fresh_copy()) return bench::skip_pair(state, target, "module missing; build it first");
  bench::run_pair(
      state, target,
      [&] {
        platform::Module* module = platform::load_module_from_memory(bytes.data(), bytes.size(), 0);
        if (!module) return false;
        benchmark::DoNotOptimize(platform::get_module_export(module, 0u));
        platform::free_module(module);
        return true;
      },
      [&] {
        void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        benchmark::DoNotOptimize(dlsym(handle, "get_dll_name"));
        dlclose(handle);
        return true;
      },
      fresh_copy);
  unlink(copy.c_str());
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

void pair_module_plasma_memory_vs_disk(benchmark::State& state) {
  module_pair(state, QB_EMBEDDED_PLASMA, QB_DISK_PLASMA, 1.5);
}
BENCHMARK(pair_module_plasma_memory_vs_disk);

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
