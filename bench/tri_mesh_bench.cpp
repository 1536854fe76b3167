// Building the normals of a loaded mesh of 100,000 triangles from its
// smoothing groups (TriMesh::Prepare: coincident vertices, vertex lists and
// the sums) against summing the same face normals in a direct index loop
// into a new array (the budget is 3).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// A grid of 224 x 224 vertices, two triangles per cell: 99,458 triangles in
// one smoothing group.
constexpr int32_t kSide = 224;

CountedRef<TriMesh> Grid() {
  const int32_t vertices = kSide * kSide;
  const int32_t triangles = 2 * (kSide - 1) * (kSide - 1);
  CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(vertices));
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      (*positions)[y * kSide + x] = Vector3f(float(x), float(y), 0.01f * float((x * 7 + y * 13) % 17));
    }
  }
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3 * triangles));
  int32_t at = 0;
  for (int32_t y = 0; y + 1 < kSide; ++y) {
    for (int32_t x = 0; x + 1 < kSide; ++x) {
      const int32_t v = y * kSide + x;
      for (int32_t k : {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide}) (*indices)[at++] = k;
    }
  }
  CountedRef<SmartIntDataContainer> groups(new SmartIntDataContainer(triangles));
  for (int32_t t = 0; t < triangles; ++t) (*groups)[t] = 1;
  return CountedRef<TriMesh>(new TriMesh(vertices, positions.Get(), nullptr, nullptr, nullptr, triangles,
                                         indices.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         groups.Get()));
}

void pair_tri_mesh_prepare_vs_face_normal_loop(benchmark::State& state) {
  CountedRef<TriMesh> mesh = Grid();
  const Vector3f* p = mesh->vertices->GetArray();
  const int32_t* index = mesh->indices->GetArray();
  const int32_t triangles = mesh->triangleQuantity;
  bench::run_pair(
      state, 3,
      [&] {
        mesh->Prepare();
        benchmark::DoNotOptimize(mesh->normals->GetData());
        return mesh->normals && mesh->normals->GetCount() == mesh->vertexQuantity;
      },
      [&] {
        // A new array of sums, as the mesh gets a new normal container.
        std::vector<Vector3f> sums(static_cast<size_t>(mesh->vertexQuantity));
        for (int32_t t = 0; t < triangles; ++t) {
          const int32_t i0 = index[3 * t], i1 = index[3 * t + 1], i2 = index[3 * t + 2];
          const Vector3f face = (p[i1] - p[i0]).Cross(p[i2] - p[i0]);
          sums[static_cast<size_t>(i0)] += face;
          sums[static_cast<size_t>(i1)] += face;
          sums[static_cast<size_t>(i2)] += face;
        }
        benchmark::DoNotOptimize(sums.data());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // As loaded again: no normals, no lists.
        mesh->normals = nullptr;
        mesh->FreeCaches();
      });
  state.SetLabel(std::to_string(triangles) + " triangles");
}
BENCHMARK(pair_tri_mesh_prepare_vs_face_normal_loop)->Unit(benchmark::kMillisecond);

}  // namespace
