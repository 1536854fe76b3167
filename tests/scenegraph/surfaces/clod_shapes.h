// Meshes for the continuous-LOD tests: octahedral spheres, a flat grid, a
// tetrahedron, and ClodMeshes made from them.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "scenegraph/surfaces/clod_mesh.h"

struct MeshArrays {
  std::vector<Vector3f> points;
  std::vector<int32_t> indices;
  int32_t Triangles() const { return static_cast<int32_t>(indices.size() / 3); }
};

// An octahedron split levels times into four, on the unit sphere: 8, 32,
// 128, ... triangles, closed, outward.
inline MeshArrays OctaSphere(int levels) {
  MeshArrays mesh;
  mesh.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  mesh.indices = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<int32_t, int32_t>, int32_t> middles;
    auto middle = [&](int32_t a, int32_t b) {
      const auto key = std::minmax(a, b);
      auto [at, created] = middles.try_emplace(key, static_cast<int32_t>(mesh.points.size()));
      if (created) {
        Vector3f m = mesh.points[static_cast<size_t>(a)] + mesh.points[static_cast<size_t>(b)];
        mesh.points.push_back(m * (1.0f / m.Length()));
      }
      return at->second;
    };
    std::vector<int32_t> next;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      const int32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      next.insert(next.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    mesh.indices = std::move(next);
  }
  return mesh;
}

// n by n unit squares in z = 0, two triangles each, open.
inline MeshArrays Grid(int32_t n) {
  MeshArrays mesh;
  for (int32_t y = 0; y <= n; ++y)
    for (int32_t x = 0; x <= n; ++x) mesh.points.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
  }
  return mesh;
}

inline MeshArrays Tetrahedron() {
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

inline MeshArrays SingleTriangle() { return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}}; }

inline CountedRef<SmartVector3fDataContainer> PointContainer(const std::vector<Vector3f>& points) {
  CountedRef<SmartVector3fDataContainer> container(new SmartVector3fDataContainer(static_cast<int32_t>(points.size())));
  for (size_t i = 0; i < points.size(); ++i) (*container)[static_cast<int32_t>(i)] = points[i];
  return container;
}

inline CountedRef<SmartIntDataContainer> IndexContainer(const std::vector<int32_t>& values) {
  CountedRef<SmartIntDataContainer> container(new SmartIntDataContainer(static_cast<int32_t>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) (*container)[static_cast<int32_t>(i)] = values[i];
  return container;
}

// A ClodMesh whose records the builder makes (positions and normals).
inline CountedRef<ClodMesh> BuiltClodMesh(const MeshArrays& arrays) {
  CountedRef<SmartVector3fDataContainer> normals = PointContainer(arrays.points);
  return CountedRef<ClodMesh>(new ClodMesh(static_cast<int32_t>(arrays.points.size()),
                                           PointContainer(arrays.points).Get(), normals.Get(), nullptr, nullptr,
                                           arrays.Triangles(), IndexContainer(arrays.indices).Get(), 0, nullptr));
}

// A triangle as its three corner points, rotated so that the smallest point
// comes first (orientation kept), for comparing meshes whose vertices were
// renumbered.
using PointTriangle = std::array<std::array<float, 3>, 3>;
inline PointTriangle CornerPoints(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
  PointTriangle t = {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
  while (!(t[0] <= t[1] && t[0] <= t[2])) t = {t[1], t[2], t[0]};
  return t;
}
