// Two-float vector: texture coordinates and 2-vector keys.
#pragma once

// A pair of floats with value semantics: the operators work by component and return new vectors.
struct Vector2f {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2f() = default;
  constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vector2f operator+(const Vector2f& b) const { return {x + b.x, y + b.y}; }
  constexpr Vector2f operator-(const Vector2f& b) const { return {x - b.x, y - b.y}; }
  constexpr Vector2f operator*(float s) const { return {s * x, s * y}; }
  // Exact comparison without tolerance: 0 equals -0, and a NaN component makes a vector unequal
  // even to itself.
  constexpr bool operator==(const Vector2f& b) const { return x == b.x && y == b.y; }
  constexpr bool operator!=(const Vector2f& b) const { return !(*this == b); }
};

static_assert(sizeof(Vector2f) == 8);
