// Loading render states with their controllers from memory against making
// the same objects in code: 10,000 states of the eleven plain kinds, each
// with one controller, all top-level.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stream_load_ratio.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/recording_controller.h"

namespace {

constexpr int kStates = 10000;

RenderState* NewState(int i) {
  switch (i % 11) {
    case 0: return new AlphaState;
    case 1: return new DitherState;
    case 2: return new CullState;
    case 3: return new FogState;
    case 4: return new ShadeState;
    case 5: return new WireframeState;
    case 6: return new VertexColorState;
    case 7: return new MaterialState;
    case 8: return new PolygonOffsetState;
    case 9: return new ZBufferState;
    default: return new BlendingState;
  }
}

std::vector<CountedRef<RenderState>> BuildStates() {
  std::vector<CountedRef<RenderState>> states;
  states.reserve(kStates);
  for (int i = 0; i < kStates; ++i) {
    states.emplace_back(NewState(i));
    auto* controller = new RecordingController(i % 3);
    controller->maxTime = static_cast<float>(i);
    states.back()->AttachController(controller);
  }
  return states;
}

std::vector<uint8_t> SavedStates() {
  register_scene_graph_classes();
  RecordingController::EnrollFactory();
  std::vector<CountedRef<RenderState>> states = BuildStates();
  ObjectStream stream;
  for (auto& state : states) stream.Insert(state.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  stream.SaveToMemory(buffer, size);
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

// Reports MB/s of stream data and, as "x_build", the load time over the time
// of making the same objects in code (the budget is 5).
void BM_LoadStatesAndControllers(benchmark::State& state) {
  MeasureLoadAgainstBuild(state, SavedStates(), [] { return BuildStates(); });
}
BENCHMARK(BM_LoadStatesAndControllers)->Unit(benchmark::kMillisecond);

}  // namespace
