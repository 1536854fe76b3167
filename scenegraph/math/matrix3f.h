// 3x3 float matrix stored row by row (m00 m01 m02 m10 ...); vectors are
// columns, v' = M·v.
#pragma once
#include <type_traits>

#include "scenegraph/math/vector3f.h"

struct Matrix3f {
  float m[9] = {};

  constexpr Matrix3f() = default;
  constexpr Matrix3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                     float m21, float m22)
      : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}

  static const Matrix3f IDENTITY;

  constexpr float operator()(int row, int col) const { return m[3 * row + col]; }
  constexpr float& operator()(int row, int col) { return m[3 * row + col]; }
  constexpr bool operator==(const Matrix3f& b) const {
    for (int i = 0; i < 9; ++i) {
      if (m[i] != b.m[i]) return false;
    }
    return true;
  }
  constexpr bool operator!=(const Matrix3f& b) const { return !(*this == b); }

  // M·v: component i is row i dotted with v.
  Vector3f MultiplyVector(const Vector3f& v) const;
  // transpose(M)·v: component i is column i dotted with v.
  Vector3f TransposeMultiplyVector(const Vector3f& v) const;
  static Matrix3f Multiply(const Matrix3f& a, const Matrix3f& b);
  Matrix3f operator*(const Matrix3f& b) const { return Multiply(*this, b); }
  Vector3f operator*(const Vector3f& v) const { return MultiplyVector(v); }
  Matrix3f Transpose() const;

  // Rotation by angle (radians) about axis; the axis is used as given, not normalised.
  static Matrix3f FromAxisAngle(const Vector3f& axis, float angle);
  // Angles of M = Rz(z)·Ry(y)·Rx(x). Returns false at the poles (m20 = ±1),
  // where x is 0 and y is ±HALF_PI.
  bool ExtractEulerZYX(float& z, float& y, float& x) const;
};

inline constexpr Matrix3f Matrix3f::IDENTITY{1, 0, 0, 0, 1, 0, 0, 0, 1};

static_assert(sizeof(Matrix3f) == 36);
static_assert(std::is_standard_layout_v<Matrix3f> && std::is_trivially_copyable_v<Matrix3f>);
