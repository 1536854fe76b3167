// Three-float colour r, g, b for vertex, light and material colours.
#pragma once
#include <type_traits>

struct ColorRGB {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  constexpr ColorRGB() = default;
  constexpr ColorRGB(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

  constexpr ColorRGB operator+(const ColorRGB& c) const { return {r + c.r, g + c.g, b + c.b}; }
  constexpr ColorRGB operator-(const ColorRGB& c) const { return {r - c.r, g - c.g, b - c.b}; }
  constexpr ColorRGB operator*(const ColorRGB& c) const { return {r * c.r, g * c.g, b * c.b}; }
  // Component by component, dividing by zero as the floating-point unit does.
  constexpr ColorRGB operator/(const ColorRGB& c) const { return {r / c.r, g / c.g, b / c.b}; }
  constexpr ColorRGB operator*(float s) const { return {r * s, g * s, b * s}; }
  constexpr ColorRGB operator-() const { return {-r, -g, -b}; }
  constexpr ColorRGB& operator+=(const ColorRGB& c) { return *this = *this + c; }
  constexpr ColorRGB& operator-=(const ColorRGB& c) { return *this = *this - c; }
  constexpr ColorRGB& operator*=(const ColorRGB& c) { return *this = *this * c; }
  constexpr ColorRGB& operator/=(const ColorRGB& c) { return *this = *this / c; }
  constexpr bool operator==(const ColorRGB& c) const { return r == c.r && g == c.g && b == c.b; }
  constexpr bool operator!=(const ColorRGB& c) const { return !(*this == c); }

  // Each component limited to [0, 1].
  void Clamp();
  // Divides by the largest component when that exceeds 1.
  void ScaleByMax();
};

constexpr ColorRGB operator*(float s, const ColorRGB& c) { return c * s; }

static_assert(sizeof(ColorRGB) == 12);
static_assert(std::is_standard_layout_v<ColorRGB> && std::is_trivially_copyable_v<ColorRGB>);
