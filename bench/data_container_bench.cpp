// Reading a container of 1,000,000 vertices from a stream against memcpy of
// the stream's bytes (the budget is 2).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// Saves one vertex container to bytes before the pair starts, then sets loading those bytes
// through an object stream against a plain copy of them.
constexpr int32_t kVertices = 1000000;

std::vector<uint8_t> SavedVertices() {
  register_scene_graph_classes();
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(kVertices));
  // Indices stay below 2^24, so float(i) is exact and no two vertices are equal.
  for (int32_t i = 0; i < kVertices; ++i) (*vertices)[i] = Vector3f(float(i), 0.5f * float(i), -float(i));
  ObjectStream stream;
  stream.Insert(vertices.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  stream.SaveToMemory(buffer, size);
  // Copied out because buffer frees its array on return.
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

void pair_vertex_container_read_vs_memcpy(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SavedVertices();
  bench::run_pair_against_memcpy(
      state, 2, bytes,
      [&] {
        // A new stream for each load, so the count below covers this load's objects alone.
        ObjectStream stream;
        const bool ok = stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data());
        benchmark::DoNotOptimize(stream.TopLevelAt(0));
        return ok && stream.TopLevelCount() == 1;
      },
      [] {});
}
BENCHMARK(pair_vertex_container_read_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
