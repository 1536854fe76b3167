// Loading a scene-graph stream against building the same graph in code:
// 20,000 objects, a tree of fan-out four with a few values per object
// (the core tests' node class).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

constexpr int kObjects = 20000;

CountedRef<TestNode> BuildGraph() {
  std::vector<TestNode*> nodes(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    nodes[static_cast<size_t>(i)] = new TestNode;
    nodes[static_cast<size_t>(i)]->value = i;
    nodes[static_cast<size_t>(i)]->position.x = 0.5f * static_cast<float>(i);
  }
  for (int i = 1; i < kObjects; ++i) nodes[static_cast<size_t>((i - 1) / 4)]->children.emplace_back(nodes[static_cast<size_t>(i)]);
  return CountedRef<TestNode>(nodes[0]);
}

std::vector<uint8_t> SavedGraph() {
  RegisterTestClasses();
  CountedRef<TestNode> root = BuildGraph();
  ObjectStream stream;
  stream.Insert(root.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  stream.SaveToMemory(buffer, size);
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

void BM_BuildGraphInCode(benchmark::State& state) {
  for (auto _ : state) {
    CountedRef<TestNode> root = BuildGraph();
    benchmark::DoNotOptimize(root.Get());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BuildGraphInCode)->Unit(benchmark::kMillisecond);

// Reports MB/s of stream data and, as "x_build", the load time over the time
// of building the same graph in code (the budget is 5).
void BM_LoadStreamFromMemory(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SavedGraph();
  using Clock = std::chrono::steady_clock;
  Clock::duration build{}, load{};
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
      CountedRef<TestNode> root = BuildGraph();
      benchmark::DoNotOptimize(root.Get());
    }
    load += middle - start;
    build += Clock::now() - middle;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.counters["x_build"] = std::chrono::duration<double>(load) / std::chrono::duration<double>(build);
}
BENCHMARK(BM_LoadStreamFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
