// Times loading a scene-graph stream from memory against making the same
// objects in code, in one run: reports MB/s of stream data and, as
// "x_build", the load time over the build time.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "scenegraph/core/object_stream.h"

// build() makes the objects and returns what holds them; its result dies
// inside the timed build.
template <class Build>
void MeasureLoadAgainstBuild(benchmark::State& state, const std::vector<uint8_t>& bytes, Build build) {
  using Clock = std::chrono::steady_clock;
  Clock::duration built{}, loaded{};
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    {
      ObjectStream stream;
      bool ok = stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data());
      benchmark::DoNotOptimize(ok);
    }
    Clock::time_point middle = Clock::now();
    state.PauseTiming();
    {
      auto objects = build();
      benchmark::DoNotOptimize(objects);
    }
    loaded += middle - start;
    built += Clock::now() - middle;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.counters["x_build"] = std::chrono::duration<double>(loaded) / std::chrono::duration<double>(built);
}
