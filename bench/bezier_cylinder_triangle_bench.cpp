// Tessellating a cylinder patch (level 6 along, 4 across: 1,105 vertices)
// and a triangle patch (level 6: 2,145 vertices) with normals by midpoint
// subdivision, against evaluating the same vertices, tangents and normals
// from the Bernstein form in float, with the basis values of every grid line
// computed once (the budget is 1).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/bernstein_basis.h"
#include "bench/pair.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/bezier_cylinder.h"
#include "scenegraph/surfaces/bezier_triangle.h"

namespace {

constexpr int32_t kLevel = 6;
// The cylinder gets 2^4 = 16 steps across, hence 65 * 17 vertices. The triangle has only kLevel,
// with rows of 65 down to 1 vertices.
constexpr int32_t kCylinderLevel = 4;

// Shared by both floors. It divides by the length of the cross product, so the two tangents must
// not be parallel.
Vector3f UnitCross(const Vector3f& a, const Vector3f& b) {
  Vector3f normal = a.Cross(b);
  normal.Normalize();
  return normal;
}

// Sizes the mesh from the patch's own counts at kLevel. For a cylinder, pass the patch that Loaded
// returned, because the level across is part of its vertex count.
CountedRef<TriMesh> MeshFor(const BezierPatch& patch) {
  const int32_t vertices = patch.CountVertices(kLevel), triangles = patch.CountTriangles(kLevel);
  return CountedRef<TriMesh>(new TriMesh(vertices, new SmartVector3fDataContainer(vertices),
                                         new SmartVector3fDataContainer(vertices), nullptr, nullptr, triangles,
                                         new SmartIntDataContainer(3 * triangles)));
}

// Maps control point k to net[k], so that the patch and the floor read the same points.
std::unique_ptr<int32_t[]> Identity(int32_t count) {
  std::unique_ptr<int32_t[]> indices(new int32_t[size_t(count)]);
  std::iota(indices.get(), indices.get() + count, 0);
  return indices;
}

// The cylinder level comes only from a stream: the record's last field.
CountedRef<BezierPatch> Loaded(BezierPatch* patch, int32_t cylinder_level) {
  // Holds a reference to the patch while it is saved and lets go of it on return; callers continue
  // with the reloaded copy.
  CountedRef<BezierPatch> keep(patch);
  ObjectStream saver;
  saver.Insert(patch);
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  if (!saver.SaveToMemory(bytes, size)) return {};
  // Overwrites the final four bytes of the saved record, so this depends on the level staying the
  // last field and on the patch being the only object inserted.
  std::memcpy(bytes.get() + size - 4, &cylinder_level, 4);
  ObjectStream loader;
  if (!loader.LoadFromMemory(0, size, bytes.get())) return {};
  // The returned reference keeps the loaded patch alive once the loader goes out of scope. The
  // failure paths above return an empty reference, which the caller tests.
  return CountedRef<BezierPatch>(ObjectCast<BezierPatch>(loader.TopLevelAt(0)));
}

// Timed side of both pairs. The offsets start at zero so each run refills the same mesh, and
// success means that vertex_start has advanced to the mesh's vertex quantity.
bool Tessellate(BezierPatch& patch, const std::vector<Vector3f>& net, TriMesh& mesh) {
  int32_t vertex_start = 0, triangle_start = 0;
  patch.TessellateIntoMesh(kLevel, net.data(), nullptr, nullptr, &mesh, vertex_start, triangle_start);
  benchmark::DoNotOptimize(mesh.normals->GetData());
  return vertex_start == mesh.vertexQuantity;
}

void pair_cylinder_subdivision_vs_bernstein(benchmark::State& state, int32_t degree) {
  register_scene_graph_classes();
  const int32_t order = degree + 1;
  std::vector<Vector3f> net;
  // Two rows of control points, the second at y = 2. For degree 2, k = 4 gives the point (1, 2,
  // 0.3).
  for (int32_t k = 0; k < 2 * order; ++k) {
    net.push_back({float(k % order), 2.0f * float(k / order), 0.3f * float((k * 7) % 5) - 0.6f});
  }
  CountedRef<BezierPatch> patch =
      Loaded(degree == 2 ? static_cast<BezierPatch*>(new BezierCylinder2(Identity(2 * order)))
                         : new BezierCylinder3(Identity(2 * order)),
             kCylinderLevel);
  // Ends before the patch is used, since everything below dereferences it.
  if (!patch) return bench::skip_pair(state, 1, "the cylinder did not load");
  CountedRef<TriMesh> mesh = MeshFor(*patch);
  const int32_t n = 1 << kLevel, m = 1 << kCylinderLevel;
  const bench::Basis along(degree, n);
  const size_t count = size_t(mesh->vertexQuantity);
  std::vector<Vector3f> positions(count), tu(count), tv(count), normals(count);
  bench::run_pair(
      state, 1, [&] { return Tessellate(*patch, net, *mesh); },
      [&] {
        // The ruled surface as a tensor product of degree 1 across.
        for (int32_t r = 0; r <= m; ++r) {
          // Across the patch the weights are linear and their slopes constant, so dv is the point
          // on the second row's curve minus the one on the first's.
          const float v = float(r) / float(m), across[2] = {1 - v, v}, slope[2] = {-1, 1};
          for (int32_t c = 0; c <= n; ++c) {
            const float* bt = &along.value[size_t(c * order)];
            const float* dt = &along.slope[size_t(c * order)];
            Vector3f p, du, dv;
            for (int32_t i = 0; i < 2; ++i) {
              for (int32_t j = 0; j < order; ++j) {
                const Vector3f& q = net[size_t(i * order + j)];
                p += q * (across[i] * bt[j]);
                du += q * (across[i] * dt[j]);
                dv += q * (slope[i] * bt[j]);
              }
            }
            // Rows run along the curve with 65 vertices each; the last index is 16 * 65 + 64 =
            // 1104, which fits the mesh's vertex count.
            const size_t at = size_t(r * (n + 1) + c);
            positions[at] = p;
            tu[at] = du;
            tv[at] = dv;
            normals[at] = UnitCross(du, dv);
          }
        }
        benchmark::DoNotOptimize(normals.data());
        return true;
      });
}

void pair_triangle_subdivision_vs_bernstein(benchmark::State& state, int32_t degree) {
  register_scene_graph_classes();
  // Six control points for degree 2 and ten for degree 3.
  const int32_t controls = (degree + 1) * (degree + 2) / 2;
  // Row j, column i of the net, and its index.
  auto at = [degree](int32_t i, int32_t j) { return size_t(j * (degree + 1) - j * (j - 1) / 2 + i); };
  // Row j holds degree + 1 - j points, so the rows shrink. For degree 2 the rows start at indices
  // 0, 3 and 5: at(0, 2) = 2 * 3 - 1 + 0 = 5.
  std::vector<Vector3f> net(static_cast<size_t>(controls));
  for (int32_t j = 0; j <= degree; ++j) {
    for (int32_t i = 0; i + j <= degree; ++i) {
      net[at(i, j)] = {float(i), float(j), 0.3f * float((int(at(i, j)) * 7) % 5) - 0.6f};
    }
  }
  CountedRef<BezierPatch> patch(degree == 2 ? static_cast<BezierPatch*>(new BezierTriangle2(Identity(controls)))
                                            : new BezierTriangle3(Identity(controls)));
  CountedRef<TriMesh> mesh = MeshFor(*patch);
  const int32_t n = 1 << kLevel;
  // Powers x^e of every grid parameter x = k / n, and the weights of each
  // term: degree!/(i! j! k!) for the surface, one degree lower for the
  // difference nets of Su and Sv.
  std::vector<float> power(size_t((n + 1) * (degree + 1)));
  // Each row starts from x^0 = 1, also for k = 0, so terms with a zero exponent survive on the
  // edges. For k = 32 the powers are 1, 0.5, 0.25 and 0.125.
  for (int32_t k = 0; k <= n; ++k) {
    float x = 1;
    for (int32_t e = 0; e <= degree; ++e, x *= float(k) / float(n)) power[size_t(k * (degree + 1) + e)] = x;
  }
  auto pw = [&](int32_t k, int32_t e) { return power[size_t(k * (degree + 1) + e)]; };
  // Factorials of 0 to 3, which limits this function to degree 3.
  const float factorial[4] = {1, 1, 2, 6};
  struct Term {
    int32_t i, j, k;
    float weight;
    Vector3f point;
  };
  std::vector<Term> surface, su, sv;
  for (int32_t j = 0; j <= degree; ++j) {
    for (int32_t i = 0; i + j <= degree; ++i) {
      const int32_t k = degree - i - j;
      // For degree 3 the middle point, i = j = k = 1, has weight 6 / (1 * 1 * 1) = 6.
      surface.push_back({i, j, k, factorial[degree] / (factorial[i] * factorial[j] * factorial[k]), net[at(i, j)]});
      // Here k is at least 1, so factorial[k - 1] is in range and both neighbours, (i + 1, j) and
      // (i, j + 1), exist in the net.
      if (i + j < degree) {
        // The factor degree comes from differentiating. For degree 3 with i = 1, j = 0, k = 2 the
        // weight is 3 * 2 / (1 * 1 * 1) = 6.
        const float w = float(degree) * factorial[degree - 1] / (factorial[i] * factorial[j] * factorial[k - 1]);
        // Moving along u raises the first parameter and lowers the third, so the derivative uses
        // the difference of neighbouring control points. The line for sv does the same along v.
        su.push_back({i, j, k - 1, w, net[at(i + 1, j)] - net[at(i, j)]});
        sv.push_back({i, j, k - 1, w, net[at(i, j + 1)] - net[at(i, j)]});
      }
    }
  }
  const size_t count = size_t(mesh->vertexQuantity);
  std::vector<Vector3f> positions(count), tangents_u(count), tangents_v(count), normals(count);
  bench::run_pair(
      state, 1, [&] { return Tessellate(*patch, net, *mesh); },
      [&] {
        // A running index replaces a row formula because row r has only n + 1 - r vertices.
        size_t v = 0;
        for (int32_t r = 0; r <= n; ++r) {
          for (int32_t c = 0; c + r <= n; ++c, ++v) {
            // The three grid numbers add up to n, so the parameters c / n, r / n and w / n add up
            // to 1, as the Bernstein form needs.
            const int32_t w = n - r - c;
            auto sum = [&](const std::vector<Term>& terms) {
              Vector3f total;
              // One loop serves the surface and both tangents, as the exponents travel with the
              // terms. On the edge w = 0, terms with k above 0 vanish.
              for (const Term& t : terms) total += t.point * (t.weight * pw(c, t.i) * pw(r, t.j) * pw(w, t.k));
              return total;
            };
            positions[v] = sum(surface);
            tangents_u[v] = sum(su);
            tangents_v[v] = sum(sv);
            // With x following i and y following j, the two tangents are never parallel, so
            // normalizing has a nonzero length to divide by.
            normals[v] = UnitCross(tangents_u[v], tangents_v[v]);
          }
        }
        benchmark::DoNotOptimize(normals.data());
        return true;
      });
}

void pair_bezier_cylinder2_level6_vs_bernstein(benchmark::State& state) {
  pair_cylinder_subdivision_vs_bernstein(state, 2);
}
void pair_bezier_cylinder3_level6_vs_bernstein(benchmark::State& state) {
  pair_cylinder_subdivision_vs_bernstein(state, 3);
}
void pair_bezier_triangle2_level6_vs_bernstein(benchmark::State& state) {
  pair_triangle_subdivision_vs_bernstein(state, 2);
}
void pair_bezier_triangle3_level6_vs_bernstein(benchmark::State& state) {
  pair_triangle_subdivision_vs_bernstein(state, 3);
}

}  // namespace

BENCHMARK(pair_bezier_cylinder2_level6_vs_bernstein);
BENCHMARK(pair_bezier_cylinder3_level6_vs_bernstein);
BENCHMARK(pair_bezier_triangle2_level6_vs_bernstein);
BENCHMARK(pair_bezier_triangle3_level6_vs_bernstein);
