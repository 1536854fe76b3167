// Tessellating one rectangle patch at level 6 (4,225 vertices) with normals
// by midpoint subdivision against evaluating the same vertices, tangents and
// normals straight from the Bernstein form in float, with the basis values
// of every grid line computed once (the budget is 1).
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"

namespace {

// Level 6 splits each side into 2^6 = 64 steps, so a grid line has 65 vertices and the patch 65 *
// 65.
constexpr int32_t kLevel = 6;

// The Bernstein basis of the degree and its derivative at each of n + 1
// grid parameters: value[k * (degree + 1) + i].
struct Basis {
  std::vector<float> value, slope;
  Basis(int32_t degree, int32_t n) {
    for (int32_t k = 0; k <= n; ++k) {
      const float t = float(k) / float(n), u = 1 - t;
      // A degree of 2 appends three weights per parameter; any other value takes the cubic branch
      // and appends four, so callers pass 2 or 3.
      if (degree == 2) {
        value.insert(value.end(), {u * u, 2 * u * t, t * t});
        // Derivatives in t with u = 1 - t. They sum to zero: at t = 0.25 they are -1.5, 1 and 0.5.
        slope.insert(slope.end(), {-2 * u, 2 * (u - t), 2 * t});
      } else {
        value.insert(value.end(), {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t});
        // At t = 0.5 the four slopes are -0.75, -0.75, 0.75 and 0.75, again summing to zero.
        slope.insert(slope.end(), {-3 * u * u, 3 * u * (u - 2 * t), 3 * t * (2 * u - t), 3 * t * t});
      }
    }
  }
};

template <class Patch>
void pair_patch_subdivision_vs_bernstein(benchmark::State& state, int32_t degree) {
  const int32_t controls = (degree + 1) * (degree + 1);
  std::vector<Vector3f> net;
  // Control points lie on a unit grid in x and y. The heights cycle through -0.6, 0, 0.6, -0.3 and
  // 0.3, so the patch is curved and not flat.
  for (int32_t k = 0; k < controls; ++k) {
    net.push_back({float(k % (degree + 1)), float(k / (degree + 1)), 0.3f * float((k * 7) % 5) - 0.6f});
  }
  std::unique_ptr<int32_t[]> indices(new int32_t[size_t(controls)]);
  // Identity indices make control point k of the patch the entry net[k], which lets the floor read
  // the net directly.
  std::iota(indices.get(), indices.get() + controls, 0);
  CountedRef<Patch> patch(new Patch(std::move(indices)));
  const int32_t vertices = patch->CountVertices(kLevel), triangles = patch->CountTriangles(kLevel);
  // The mesh is allocated once, ahead of the timed bodies, as are the floor's output vectors
  // below, so neither side pays for allocation.
  CountedRef<TriMesh> mesh(new TriMesh(vertices, new SmartVector3fDataContainer(vertices),
                                       new SmartVector3fDataContainer(vertices), nullptr, nullptr, triangles,
                                       new SmartIntDataContainer(3 * triangles)));
  const int32_t n = 1 << kLevel;
  const Basis basis(degree, n);
  const size_t count = static_cast<size_t>(vertices);
  std::vector<Vector3f> positions(count), tc(count), tr(count), normals(count);
  bench::run_pair(
      state, 1,
      [&] {
        // Both offsets restart at zero on every run, so the same mesh is overwritten. The call
        // moves vertex_start forward, and the run counts as good only if it ends at the full
        // vertex count.
        int32_t vertex_start = 0, triangle_start = 0;
        patch->TessellateIntoMesh(kLevel, net.data(), nullptr, nullptr, mesh.Get(), vertex_start, triangle_start);
        benchmark::DoNotOptimize(mesh->normals->GetData());
        return vertex_start == vertices;
      },
      [&] {
        const int32_t order = degree + 1;
        for (int32_t r = 0; r <= n; ++r) {
          const float* bs = &basis.value[size_t(r * order)];
          const float* ds = &basis.slope[size_t(r * order)];
          for (int32_t c = 0; c <= n; ++c) {
            const float* bt = &basis.value[size_t(c * order)];
            const float* dt = &basis.slope[size_t(c * order)];
            Vector3f p, along, down;
            for (int32_t i = 0; i < order; ++i) {
              for (int32_t j = 0; j < order; ++j) {
                const Vector3f& q = net[size_t(i * order + j)];
                // Tensor product: the row weight times the column weight. Swapping one of the two
                // for its slope gives the tangent in that direction.
                p += q * (bs[i] * bt[j]);
                along += q * (bs[i] * dt[j]);
                down += q * (ds[i] * bt[j]);
              }
            }
            // Row-major index with n + 1 = 65 vertices per row; the last one is 64 * 65 + 64 =
            // 4224.
            const size_t v = size_t(r * (n + 1) + c);
            positions[v] = p;
            tc[v] = along;
            tr[v] = down;
            // Here x grows with the column and y with the row, so the cross product has z = degree
            // * degree before normalizing and its length can't be zero.
            Vector3f normal = along.Cross(down);
            normal.Normalize();
            normals[v] = normal;
          }
        }
        benchmark::DoNotOptimize(normals.data());
        return true;
      });
}

void pair_bezier_rectangle2_level6_vs_bernstein(benchmark::State& state) {
  pair_patch_subdivision_vs_bernstein<BezierRectangle2>(state, 2);
}
void pair_bezier_rectangle3_level6_vs_bernstein(benchmark::State& state) {
  pair_patch_subdivision_vs_bernstein<BezierRectangle3>(state, 3);
}

}  // namespace

BENCHMARK(pair_bezier_rectangle2_level6_vs_bernstein);
BENCHMARK(pair_bezier_rectangle3_level6_vs_bernstein);
