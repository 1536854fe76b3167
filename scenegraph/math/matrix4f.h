// 4x4 float matrix stored row by row; vectors are columns. The translation
// sits in elements 3, 7 and 11; an affine transform has the last row (0, 0, 0, 1).
#pragma once
#include <type_traits>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/vector3f.h"

struct Quaternion;
struct AffineDecomposition;

struct Matrix4f {
  float m[16] = {};

  constexpr Matrix4f() = default;
  constexpr Matrix4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                     float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                     float m32, float m33)
      : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}

  static const Matrix4f ZERO;
  static const Matrix4f IDENTITY;

  constexpr float operator()(int row, int col) const { return m[4 * row + col]; }
  constexpr float& operator()(int row, int col) { return m[4 * row + col]; }
  constexpr bool operator==(const Matrix4f& b) const {
    for (int i = 0; i < 16; ++i) {
      if (m[i] != b.m[i]) return false;
    }
    return true;
  }
  constexpr bool operator!=(const Matrix4f& b) const { return !(*this == b); }

  // Elements 3, 7 and 11.
  constexpr Vector3f Translation() const { return {m[3], m[7], m[11]}; }
  // Column 0, 1 or 2 of the upper-left 3x3 part (an axis of the transform).
  constexpr Vector3f Column(int col) const { return {m[col], m[4 + col], m[8 + col]}; }

  // The 3x3 matrix in the upper left, no translation, last row (0, 0, 0, 1).
  static Matrix4f FromMatrix3(const Matrix3f& r);
  // Diagonal (s.x, s.y, s.z, 1).
  static Matrix4f FromScale(const Vector3f& s);
  static Matrix4f Multiply(const Matrix4f& a, const Matrix4f& b);
  Matrix4f operator*(const Matrix4f& b) const { return Multiply(*this, b); }
  // M·v for a four-component column vector; out may alias v.
  void MultiplyVector4(const float* v, float* out) const;
  Matrix4f Transpose() const;
  // (p, 1) through M, divided by the resulting w; a zero w is not guarded.
  Vector3f TransformPoint(const Vector3f& p) const;
  // M becomes M · R(q⁻¹) · S · R(q): a scale along the axes of the rotation q.
  void ApplyOrientedScale(const Quaternion& q, const Vector3f& s);
  // Cofactor inverse; ZERO when the determinant is exactly 0 or the result is
  // not finite.
  Matrix4f Inverse() const;
  // Polar decomposition of the affine transform (built with the geometry algorithms).
  AffineDecomposition DecomposeAffine() const;
};

// The identity with t in elements 3, 7 and 11.
Matrix4f MakeTranslationMatrix(const Vector3f& t);

inline constexpr Matrix4f Matrix4f::ZERO{};
inline constexpr Matrix4f Matrix4f::IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

static_assert(sizeof(Matrix4f) == 64);
static_assert(std::is_standard_layout_v<Matrix4f> && std::is_trivially_copyable_v<Matrix4f>);
