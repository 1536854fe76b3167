/*
 * Limits colours component by component or by one common factor that keeps their ratios.
 */
#include "scenegraph/math/color_rgb.h"

#include <algorithm>

namespace {

float ClampUnit(float c) {
  if (c < 0.0f) return 0.0f;
  if (c > 1.0f) return 1.0f;
  return c;
}

}  // namespace

void ColorRGB::Clamp() { *this = {ClampUnit(r), ClampUnit(g), ClampUnit(b)}; }

void ColorRGB::ScaleByMax() {
  // (2, 1, 0) becomes (1, 0.5, 0).
  const float largest = std::max({r, g, b});
  if (largest > 1.0f) *this = *this * (1.0f / largest);
}
