// Loading a scene-graph stream against building the same graph in code:
// 20,000 objects, a tree of fan-out four with a few values per object
// (the core tests' node class); and against memcpy of the stream's bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/pair.h"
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

bool LoadStream(const std::vector<uint8_t>& bytes) {
  ObjectStream stream;
  return stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data());
}

// The load against building the same graph in code (the budget is 5).
void pair_scene_stream_load_vs_build(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SavedGraph();
  bench::run_pair(state, 5, [&] { return LoadStream(bytes); },
                  [&] {
                    CountedRef<TestNode> root = BuildGraph();
                    benchmark::DoNotOptimize(root.Get());
                    return true;
                  });
}
BENCHMARK(pair_scene_stream_load_vs_build)->Unit(benchmark::kMillisecond);

// The load against memcpy of the stream's bytes.
void pair_scene_stream_load_vs_memcpy(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SavedGraph();
  bench::run_pair_against_memcpy(state, 0, bytes, [&] { return LoadStream(bytes); }, [] {});
}
BENCHMARK(pair_scene_stream_load_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
