// Reading the clock service should cost what the system call costs.
#include <benchmark/benchmark.h>
#include <time.h>

#include "platform/clock.h"

namespace {

// Times a raw monotonic clock read as the floor, then the platform counter alone, then the counter
// divided by its frequency.
void raw_clock_gettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    benchmark::DoNotOptimize(ts);
  }
}
BENCHMARK(raw_clock_gettime);

void performance_counter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::performance_counter());
}
BENCHMARK(performance_counter);

void performance_counter_and_frequency(benchmark::State& state) {
  for (auto _ : state) {
    // Both values become double before the division, so the quotient keeps its fraction of a
    // second.
    const double seconds = double(platform::performance_counter()) / double(platform::performance_frequency());
    benchmark::DoNotOptimize(seconds);
  }
}
BENCHMARK(performance_counter_and_frequency);

}  // namespace
