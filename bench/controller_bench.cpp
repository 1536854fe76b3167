// Key-track evaluation as the scene player does it: hundreds of tracks a
// frame at effect-local times. A 100-key track should cost at most about
// twice a 2-key one (the segment is found by binary search).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/value_types.h"

namespace {

constexpr int kSpacing = 40;

ControllerC* smooth_track(int keys) {
  ControllerC* c = new_controller(CONTROLLER_VECTOR3);
  for (int i = 0; i < keys; ++i) {
    FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(i * kSpacing));
    const float v[3] = {float(i % 7), float((i * 3) % 5), float(i) * 0.5f};
    key->set_values(v);
  }
  c->compute_tangents();
  return c;
}

// Times spread over the whole track, fixed so every run sees the same ones.
std::vector<int> random_times(int keys) {
  std::vector<int> times(4096);
  uint32_t state = 1;
  const uint32_t span = uint32_t((keys - 1) * kSpacing);
  for (int& t : times) {
    state = state * 214013u + 2531011u;
    t = int((state >> 8) % span);
  }
  return times;
}

void evaluate_vector3(benchmark::State& state) {
  const int keys = int(state.range(0));
  ControllerC* c = smooth_track(keys);
  const std::vector<int> times = random_times(keys);
  Vector3C out(0, 0, 0);
  size_t i = 0;
  for (auto _ : state) {
    c->evaluate_vector3(&out, times[i++ & 4095]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  c->release();
}
BENCHMARK(evaluate_vector3)->Arg(2)->Arg(100)->Arg(1000);

void compute_tangents(benchmark::State& state) {
  ControllerC* c = smooth_track(int(state.range(0)));
  for (auto _ : state) c->compute_tangents();
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  c->release();
}
BENCHMARK(compute_tangents)->Arg(100);

}  // namespace
