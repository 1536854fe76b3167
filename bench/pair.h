// A pair: the work a user waits for against its floor (the library's own
// call, raw GL, memcpy), taken in turn inside each iteration so that both see
// the same machine. Reports "ratio" (work over floor, summed over the run) and
// "target" (0 where none is set); scripts/bench prints one line per pair.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// Every pair reports the same counters, also when it cannot run (the
// tabular reports need them in every row).
inline void set_pair_counters(benchmark::State& state, double ratio, double target, double work_us,
                              double floor_us) {
  state.counters["ratio"] = ratio;
  state.counters["target"] = target;
  state.counters["work_us"] = work_us;
  state.counters["floor_us"] = floor_us;
}

inline void skip_pair(benchmark::State& state, double target, const char* why) {
  set_pair_counters(state, 0, target, 0, 0);
  state.SkipWithError(why);
}

// work and floor each run one batch and return false on failure; between
// runs after each pair, outside both clocks (to set up the next batch).
template <class Work, class Floor, class Between>
void run_pair(benchmark::State& state, double target, Work&& work, Floor&& floor, Between&& between) {
  using Clock = std::chrono::steady_clock;
  Clock::duration work_time{}, floor_time{};
  bool work_first = true;
  for (auto _ : state) {
    // The order alternates so neither side always runs on a warm cache.
    const Clock::time_point start = Clock::now();
    const bool ok = work_first ? work() : floor();
    const Clock::time_point middle = Clock::now();
    const bool ok2 = work_first ? floor() : work();
    const Clock::time_point end = Clock::now();
    if (!ok || !ok2) {
      skip_pair(state, target, "the work or its floor failed");
      return;
    }
    work_time += work_first ? middle - start : end - middle;
    floor_time += work_first ? end - middle : middle - start;
    work_first = !work_first;
    between();
  }
  const double floor_seconds = std::chrono::duration<double>(floor_time).count();
  const double n = double(state.iterations());
  set_pair_counters(state, floor_seconds > 0 ? std::chrono::duration<double>(work_time).count() / floor_seconds : 0,
                    target, std::chrono::duration<double, std::micro>(work_time).count() / n,
                    std::chrono::duration<double, std::micro>(floor_time).count() / n);
}

template <class Work, class Floor>
void run_pair(benchmark::State& state, double target, Work&& work, Floor&& floor) {
  run_pair(state, target, work, floor, [] {});
}

// work against memcpy of bytes into a block of their size, labelled with the size.
template <class Work, class Between>
void run_pair_against_memcpy(benchmark::State& state, double target, const std::vector<uint8_t>& bytes,
                             Work&& work, Between&& between) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  run_pair(
      state, target, work,
      [&] {
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
        return true;
      },
      between);
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

}  // namespace bench
