/*
 * Holds the vector operations that need a square root or a guarded division; the normalising
 * functions build on NormalizeIfLonger.
 */
#include "scenegraph/math/vector3f.h"

#include <cmath>

#include "scenegraph/math/constants.h"

float Vector3f::Length() const { return std::sqrt(SquaredLength()); }

Vector3f Vector3f::operator/(float s) const {
  if (s == 0.0f) return {MAX_FLOAT, MAX_FLOAT, MAX_FLOAT};
  return *this * (1.0f / s);
}

Vector3f& Vector3f::operator/=(float s) { return *this = *this / s; }

float Vector3f::NormalizeIfLonger(float tolerance) {
  const float length = Length();
  // The negated test also turns away a NaN length, which a plain "length <= tolerance" would let
  // through.
  if (!(length > tolerance)) return 0.0f;
  *this = *this * (1.0f / length);
  return length;
}

float Vector3f::Normalize() {
  const float length = NormalizeIfLonger(EPSILON);
  if (length == 0.0f) *this = ZERO;
  return length;
}

Vector3f Vector3f::NormalizedCross(const Vector3f& a, const Vector3f& b) {
  Vector3f c = a.Cross(b);
  c.Normalize();
  return c;
}

void Vector3f::CompleteOrthonormalBasis(Vector3f& w, bool is_unit, Vector3f& u, Vector3f& v) {
  Vector3f dir = w;
  if (!is_unit) dir.Normalize();
  Vector3f first;
  // Dropping the smaller of x and y keeps the root at least about 0.7 for a unit vector. For (0,
  // 0, 1) this gives u = (-1, 0, 0) and v = (0, -1, 0).
  if (std::fabs(dir.x) >= std::fabs(dir.y)) {
    first = Vector3f(-dir.z, 0.0f, dir.x) / std::sqrt(dir.x * dir.x + dir.z * dir.z);
  } else {
    first = Vector3f(0.0f, dir.z, -dir.y) / std::sqrt(dir.y * dir.y + dir.z * dir.z);
  }
  const Vector3f second = dir.Cross(first);
  w = dir;
  u = first;
  v = second;
}
