// Control nets for the surface tests: random or given nets of rectangle
// patches, laid into one BezierMesh's control arrays in a shuffled order
// (so that every patch reads its points through its indices), and the same
// nets as oracle surfaces.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "tests/scenegraph/surfaces/bezier_oracle.h"

struct PatchNet {
  int32_t degree = 2;
  std::vector<Vector3f> points;
  std::vector<ColorRGB> colors;
  std::vector<Vector2f> textures;
};

inline PatchNet RandomNet(int32_t degree, std::mt19937& rng) {
  std::uniform_real_distribution<float> wide(-2.0f, 2.0f), unit(0.0f, 1.0f);
  PatchNet net;
  net.degree = degree;
  const int32_t count = (degree + 1) * (degree + 1);
  for (int32_t k = 0; k < count; ++k) {
    // A bumpy sheet over the unit square keeps the normals well defined.
    const float row = static_cast<float>(k / (degree + 1)), column = static_cast<float>(k % (degree + 1));
    net.points.push_back({column + 0.3f * wide(rng), row + 0.3f * wide(rng), wide(rng)});
    net.colors.push_back({unit(rng), unit(rng), unit(rng)});
    net.textures.push_back({unit(rng), unit(rng)});
  }
  return net;
}

// The net on a regular grid of the plane through origin spanned by along
// (columns) and down (rows).
inline PatchNet PlanarNet(int32_t degree, const Vector3f& origin, const Vector3f& along, const Vector3f& down) {
  PatchNet net;
  net.degree = degree;
  for (int32_t row = 0; row <= degree; ++row) {
    for (int32_t column = 0; column <= degree; ++column) {
      net.points.push_back(origin + along * static_cast<float>(column) + down * static_cast<float>(row));
      net.colors.push_back({0.5f, 0.5f, 0.5f});
      net.textures.push_back({static_cast<float>(column) / degree, static_cast<float>(row) / degree});
    }
  }
  return net;
}

template <class T>
oracle::TensorNet OracleOf(const std::vector<T>& values, int32_t degree) {
  oracle::TensorNet net;
  net.rows_degree = degree;
  net.columns_degree = degree;
  for (const T& value : values) net.points.push_back(oracle::Of(value));
  return net;
}

struct MeshWants {
  bool normals = true;
  bool colors = true;
  bool textures = true;
};

// A mesh of the nets' patches (tessellated at level 0 by the constructor),
// their control values stored in a shuffled order.
inline CountedRef<BezierMesh> MeshOf(const std::vector<PatchNet>& nets, MeshWants wants = {}, uint32_t seed = 7) {
  int32_t total = 0;
  for (const PatchNet& net : nets) total += static_cast<int32_t>(net.points.size());
  std::vector<int32_t> slot(static_cast<size_t>(total));
  std::iota(slot.begin(), slot.end(), 0);
  std::mt19937 rng(seed);
  std::shuffle(slot.begin(), slot.end(), rng);
  CountedRef<SmartVector3fDataContainer> points(new SmartVector3fDataContainer(total));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(wants.colors ? total : 0));
  CountedRef<SmartVector2fDataContainer> textures(new SmartVector2fDataContainer(wants.textures ? total : 0));
  std::vector<CountedRef<BezierPatch>> patches;
  int32_t next = 0;
  for (const PatchNet& net : nets) {
    const int32_t count = static_cast<int32_t>(net.points.size());
    std::unique_ptr<int32_t[]> indices(new int32_t[static_cast<size_t>(count)]);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t at = slot[static_cast<size_t>(next++)];
      indices[static_cast<size_t>(k)] = at;
      (*points)[at] = net.points[static_cast<size_t>(k)];
      if (wants.colors) (*colors)[at] = net.colors[static_cast<size_t>(k)];
      if (wants.textures) (*textures)[at] = net.textures[static_cast<size_t>(k)];
    }
    if (net.degree == 2) {
      patches.emplace_back(new BezierRectangle2(std::move(indices)));
    } else {
      patches.emplace_back(new BezierRectangle3(std::move(indices)));
    }
  }
  return CountedRef<BezierMesh>(
      new BezierMesh(total, points.Get(), wants.normals, colors.Get(), textures.Get(), std::move(patches)));
}
