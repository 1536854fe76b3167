// The red unit quad the renderer's GL tests draw, and the colour comparison
// they read pixels back with (about 2/255 either way).
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>

#include "scenegraph/scene/tri_mesh.h"

using Rgb = std::array<int, 3>;
inline const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255};

inline bool Near(const std::array<uint8_t, 3>& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - b[i]) > 2) return false;
  return true;
}

// A unit quad around the origin in red; counter-clockwise seen from +z
// unless clockwise is asked.
inline CountedRef<TriMesh> RedQuad(bool clockwise = false) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  (*vertices)[0] = Vector3f(-0.5f, -0.5f, 0.0f);
  (*vertices)[1] = Vector3f(0.5f, -0.5f, 0.0f);
  (*vertices)[2] = Vector3f(0.5f, 0.5f, 0.0f);
  (*vertices)[3] = Vector3f(-0.5f, 0.5f, 0.0f);
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(4));
  for (int32_t i = 0; i < 4; ++i) (*colors)[i] = ColorRGB(1.0f, 0.0f, 0.0f);
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
  const int32_t ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
  for (int32_t i = 0; i < 6; ++i) (*indices)[i] = clockwise ? cw[i] : ccw[i];
  return CountedRef<TriMesh>(new TriMesh(4, vertices.Get(), nullptr, colors.Get(), nullptr, 2, indices.Get()));
}

