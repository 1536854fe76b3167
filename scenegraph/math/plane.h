// Plane normal·X = constant with a unit normal; the positive side is where
// normal·X > constant.
#pragma once
#include <type_traits>

#include "scenegraph/math/vector3f.h"

struct Plane {
  Vector3f normal;
  float constant = 0.0f;

  constexpr Plane() = default;
  constexpr Plane(const Vector3f& normal_, float constant_) : normal(normal_), constant(constant_) {}

  // Normal (P1 - P0) × (P2 - P0) made unit length, constant normal·P0;
  // collinear points give the zero normal and constant 0.
  static Plane FromPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
};

static_assert(sizeof(Plane) == 16);
static_assert(std::is_standard_layout_v<Plane> && std::is_trivially_copyable_v<Plane>);
