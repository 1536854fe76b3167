// Key-track evaluation as the scene player does it: hundreds of tracks a
// frame. Every track spans the same time, so the tracks of 2, 100 and 1,000
// keys are asked for the same times: in play order (rising by one frame of a
// 60 Hz display, 2,048 ticks a second) and at random. The 2-key track is the
// floor: its segment needs no search.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/value_types.h"
#include "bench/pair.h"

namespace {

constexpr int kSpan = 40000;
constexpr int kFrameTicks = 34;
constexpr size_t kBatch = 4096;

ControllerC* smooth_track(int keys) {
  ControllerC* c = new_controller(CONTROLLER_VECTOR3);
  for (int i = 0; i < keys; ++i) {
    FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(int(int64_t(i) * kSpan / (keys - 1))));
    const float v[3] = {float(i % 7), float((i * 3) % 5), float(i) * 0.5f};
    key->set_values(v);
  }
  c->compute_tangents();
  return c;
}

// Fixed, so every run sees the same times.
std::vector<int> random_times() {
  std::vector<int> times(kBatch);
  uint32_t state = 1;
  for (int& t : times) {
    state = state * 214013u + 2531011u;
    t = int((state >> 8) % uint32_t(kSpan));
  }
  return times;
}

// Frame after frame through the whole span, then from the start again.
std::vector<int> play_times() {
  std::vector<int> times(kBatch);
  int t = 0;
  for (int& time : times) {
    time = t;
    t = t + kFrameTicks > kSpan ? 0 : t + kFrameTicks;
  }
  return times;
}

bool evaluate_all(ControllerC* c, const std::vector<int>& times) {
  Vector3C out(0, 0, 0);
  for (int t : times) {
    c->evaluate_vector3(&out, t);
    benchmark::DoNotOptimize(out);
  }
  return true;
}

void track_pair(benchmark::State& state, int keys, const std::vector<int>& times, double target) {
  ControllerC* many = smooth_track(keys);
  ControllerC* two = smooth_track(2);
  bench::run_pair(state, target, [&] { return evaluate_all(many, times); },
                  [&] { return evaluate_all(two, times); });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(times.size()));
  many->release();
  two->release();
}

void pair_key_track_play_100_vs_2(benchmark::State& state) { track_pair(state, 100, play_times(), 1.5); }
void pair_key_track_random_100_vs_2(benchmark::State& state) { track_pair(state, 100, random_times(), 2.5); }
void pair_key_track_play_1000_vs_2(benchmark::State& state) { track_pair(state, 1000, play_times(), 0); }
void pair_key_track_random_1000_vs_2(benchmark::State& state) { track_pair(state, 1000, random_times(), 0); }
BENCHMARK(pair_key_track_play_100_vs_2);
BENCHMARK(pair_key_track_random_100_vs_2);
BENCHMARK(pair_key_track_play_1000_vs_2);
BENCHMARK(pair_key_track_random_1000_vs_2);

void compute_tangents(benchmark::State& state) {
  ControllerC* c = smooth_track(int(state.range(0)));
  for (auto _ : state) c->compute_tangents();
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  c->release();
}
BENCHMARK(compute_tangents)->Arg(100);

}  // namespace
