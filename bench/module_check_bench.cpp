// The structural check that runs before every module reaches the system
// loader, against loading the plasma module from memory (check included):
// the check should stay within 5 % of the load. Both are timed in the same
// iterations; the counter check_share is their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/module_elf.h"

namespace {

void BM_ModuleCheckAgainstPlasmaLoad(benchmark::State& state) {
  std::ifstream in(platform::executable_folder() + "/../plugins/plasma/plasma.dll", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  using Clock = std::chrono::steady_clock;
  Clock::duration check{}, load{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool sound = platform::check_module_image(bytes.data(), bytes.size());
    const auto t1 = Clock::now();
    platform::Module* module = platform::load_module_from_memory(bytes.data(), bytes.size(), 0);
    const auto t2 = Clock::now();
    if (!sound || !module) {
      state.SkipWithError("plasma module missing or refused; build plasma.dll first");
      return;
    }
    benchmark::DoNotOptimize(platform::get_module_export(module, 3));
    platform::free_module(module);
    check += t1 - t0;
    load += t2 - t1;
  }
  state.counters["check_us"] =
      std::chrono::duration<double, std::micro>(check).count() / double(state.iterations());
  state.counters["load_us"] = std::chrono::duration<double, std::micro>(load).count() / double(state.iterations());
  state.counters["check_share"] = std::chrono::duration<double>(check) / std::chrono::duration<double>(load);
}
BENCHMARK(BM_ModuleCheckAgainstPlasmaLoad);

}  // namespace
