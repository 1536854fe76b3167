// Reading an animated, clamped three-vector parameter should cost little more
// than evaluating its controller: the parameter adds flag tests, the track's
// type and key count, and six compares.
#include <benchmark/benchmark.h>

#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/value_types.h"

namespace {

struct AnimatedVector {
  AnimatedVector() {
    const Vector3C value(0, 0, 0), min(-1, -1, -1), max(1, 1, 1);
    param = new_param_vector3(nullptr, "Position", &value, 1, 0, true, &min, &max, 0.01f);
    param->add_flags(kParamAnimated);
    for (int i = 0; i < 16; ++i) {
      const Vector3C key(i % 3 - 1.5f, i % 5 * 0.5f - 1.0f, (i % 2) * 2.0f - 1.0f);
      param->set_value(i * 100, &key);
    }
  }
  ~AnimatedVector() { param->release(); }
  ParamVector3C* param;
};

void controller_evaluate_vector3(benchmark::State& state) {
  AnimatedVector a;
  ControllerC* track = a.param->get_controller();
  Vector3C out(0, 0, 0);
  int time = 0;
  for (auto _ : state) {
    track->evaluate_vector3(&out, time);
    benchmark::DoNotOptimize(out);
    time = (time + 37) % 1600;
  }
}
BENCHMARK(controller_evaluate_vector3);

void param_get_value_vector3(benchmark::State& state) {
  AnimatedVector a;
  Vector3C out(0, 0, 0);
  int time = 0;
  for (auto _ : state) {
    a.param->get_value(time, &out);
    benchmark::DoNotOptimize(out);
    time = (time + 37) % 1600;
  }
}
BENCHMARK(param_get_value_vector3);

}  // namespace
