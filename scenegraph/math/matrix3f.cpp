/*
 * Products, transpose and conversions between angles and rotation matrices for 3x3 matrices stored
 * by rows. The products build a fresh result, so it may be assigned over either operand. Euler
 * extraction treats the poles apart, because there only a combination of z and x can be read back.
 */
#include "scenegraph/math/matrix3f.h"

#include <cmath>

#include "scenegraph/math/constants.h"

Vector3f Matrix3f::MultiplyVector(const Vector3f& v) const {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Vector3f Matrix3f::TransposeMultiplyVector(const Vector3f& v) const {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

Matrix3f Matrix3f::Multiply(const Matrix3f& a, const Matrix3f& b) {
  Matrix3f r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  }
  return r;
}

Matrix3f Matrix3f::Transpose() const { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Matrix3f Matrix3f::FromAxisAngle(const Vector3f& axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  // Rodrigues' formula, a pure rotation only for a unit axis. Axis (0, 0, 1) with 90 degrees gives
  // c = 0, s = 1, t = 1, so column 0 is (0, 1, 0): x turns to y.
  return {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,
          t * x * y + s * z, c + t * y * y,     t * y * z - s * x,
          t * x * z - s * y, t * y * z + s * x, c + t * z * z};
}

bool Matrix3f::ExtractEulerZYX(float& z, float& y, float& x) const {
  const float m20 = m[6];
  float rz, ry, rx = 0.0f;
  bool unique = false;
  // Since m20 is -sin(y), cos(y) is positive here and cancels from both arguments of each atan2.
  if (m20 < 1.0f && m20 > -1.0f) {
    rz = std::atan2(m[3], m[0]);
    ry = std::asin(-m20);
    rx = std::atan2(m[7], m[8]);
    unique = true;
  } else if (m20 <= -1.0f) {
    // Pole y = +HALF_PI: only z - x is determined; x is taken as 0.
    rz = -std::atan2(m[1], m[2]);
    ry = HALF_PI;
  } else {
    // Only z + x is determined at this pole; x stays 0, so z receives the whole sum.
    rz = std::atan2(-m[1], -m[2]);
    ry = -HALF_PI;
  }
  z = rz;
  y = ry;
  x = rx;
  return unique;
}
