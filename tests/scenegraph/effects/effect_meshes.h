// Meshes the effect tests put effects on: a cube with a vertex per face
// corner (24 vertices at 8 positions) and a flat-shaded icosahedron (three
// vertices of its own per face, 60 at 12 positions), both with face normals.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "scenegraph/scene/tri_mesh.h"

namespace effect_meshes {

// The corners of each face, counter-clockwise seen from outside.
inline CountedRef<TriMesh> Cube(float half = 0.5f) {
  struct Face {
    Vector3f normal, u, v;
  };
  const Face faces[6] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(24));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(24));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(36));
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int32_t f = 0; f < 6; ++f) {
    for (int32_t c = 0; c < 4; ++c) {
      const Face& face = faces[f];
      (*vertices)[4 * f + c] = (face.normal + face.u * corner[c][0] + face.v * corner[c][1]) * half;
      (*normals)[4 * f + c] = face.normal;
    }
    const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t k = 0; k < 6; ++k) (*indices)[6 * f + k] = 4 * f + quad[k];
  }
  return CountedRef<TriMesh>(new TriMesh(24, vertices.Get(), normals.Get(), nullptr, nullptr, 12, indices.Get()));
}

// Faces are the vertex triples at mutual distance 2 of the twelve points
// (0, ±1, ±φ) and their cyclic turns, wound outwards; each face has its own
// colour.
inline CountedRef<TriMesh> FlatIcosahedron(float radius) {
  const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
  std::vector<Vector3f> corners;
  for (float a : {-1.0f, 1.0f})
    for (float b : {-phi, phi}) {
      corners.push_back({0, a, b});
      corners.push_back({a, b, 0});
      corners.push_back({b, 0, a});
    }
  const auto edge = [&](int i, int j) { return std::fabs((corners[i] - corners[j]).Length() - 2.0f) < 1e-3f; };
  std::vector<int32_t> faces;
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k)
        if (edge(i, j) && edge(j, k) && edge(i, k)) {
          const Vector3f n = (corners[j] - corners[i]).Cross(corners[k] - corners[i]);
          const bool outward = n.Dot(corners[i] + corners[j] + corners[k]) > 0.0f;
          faces.insert(faces.end(), {i, outward ? j : k, outward ? k : j});
        }
  const int32_t count = static_cast<int32_t>(faces.size());
  const float scale = radius / std::sqrt(1.0f + phi * phi);
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(count));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(count));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(count));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(count));
  for (int32_t f = 0; f < count / 3; ++f) {
    Vector3f n = corners[faces[3 * f]] + corners[faces[3 * f + 1]] + corners[faces[3 * f + 2]];
    n.Normalize();
    const ColorRGB color(0.2f + 0.8f * float(f % 5) / 4.0f, 0.2f + 0.8f * float(f / 5) / 3.0f, 0.6f);
    for (int32_t c = 0; c < 3; ++c) {
      (*vertices)[3 * f + c] = corners[faces[3 * f + c]] * scale;
      (*normals)[3 * f + c] = n;
      (*colors)[3 * f + c] = color;
      (*indices)[3 * f + c] = 3 * f + c;
    }
  }
  return CountedRef<TriMesh>(
      new TriMesh(count, vertices.Get(), normals.Get(), colors.Get(), nullptr, count / 3, indices.Get()));
}

}  // namespace effect_meshes
