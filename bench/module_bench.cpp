// Loading a module from memory against the system loader opening the same
// file from disk; the memory route should stay within 1.5 times the latter.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"

namespace {

std::string bench_module_path() {
  return platform::executable_folder() + "/../tests/engine/modules/UPPER.DLL";
}

void BM_DlopenFromDisk(benchmark::State& state) {
  const std::string path = bench_module_path();
  for (auto _ : state) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      state.SkipWithError("test module missing; build the test modules first");
      return;
    }
    benchmark::DoNotOptimize(dlsym(handle, "get_dll_name"));
    dlclose(handle);
  }
}
BENCHMARK(BM_DlopenFromDisk);

void BM_LoadModuleFromDisk(benchmark::State& state) {
  const std::string path = bench_module_path();
  for (auto _ : state) {
    platform::Module* module = platform::load_module(path.c_str());
    if (!module) {
      state.SkipWithError("test module missing; build the test modules first");
      return;
    }
    benchmark::DoNotOptimize(platform::get_module_export(module, 3));
    platform::free_module(module);
  }
}
BENCHMARK(BM_LoadModuleFromDisk);

void BM_LoadModuleFromMemory(benchmark::State& state) {
  std::ifstream in(bench_module_path(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    platform::Module* module = platform::load_module_from_memory(bytes.data(), bytes.size(), 0);
    if (!module) {
      state.SkipWithError("test module missing; build the test modules first");
      return;
    }
    benchmark::DoNotOptimize(platform::get_module_export(module, 3));
    platform::free_module(module);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadModuleFromMemory);

}  // namespace
