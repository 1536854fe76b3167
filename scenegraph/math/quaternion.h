// Quaternion stored w first (w, x, y, z). A unit quaternion is a rotation;
// the zero quaternion is a legal stored value and converts to the identity.
#pragma once
#include <type_traits>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/vector3f.h"

struct Quaternion {
  float w = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
  constexpr Quaternion(float w_, const Vector3f& v) : w(w_), x(v.x), y(v.y), z(v.z) {}

  static const Quaternion IDENTITY;
  static const Quaternion ZERO;

  constexpr Quaternion operator+(const Quaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
  constexpr Quaternion operator-(const Quaternion& q) const { return {w - q.w, x - q.x, y - q.y, z - q.z}; }
  constexpr Quaternion operator*(float s) const { return {s * w, s * x, s * y, s * z}; }
  constexpr bool operator==(const Quaternion& q) const {
    return w == q.w && x == q.x && y == q.y && z == q.z;
  }
  constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }
  constexpr float Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }

  // The same rotation with every component negated.
  constexpr Quaternion Negate() const { return {-w, -x, -y, -z}; }
  // Hamilton product p·q.
  static Quaternion Multiply(const Quaternion& p, const Quaternion& q);
  Quaternion operator*(const Quaternion& q) const { return Multiply(*this, q); }

  // Rotation matrix without normalising.
  Matrix3f ToMatrix3() const;
  // True when ToMatrix3 gives the identity exactly: a finite w and no vector
  // part (the zero quaternion included), so products with it can be skipped.
  constexpr bool IsExactIdentityRotation() const { return x == 0.0f && y == 0.0f && z == 0.0f && w - w == 0.0f; }
  // Quaternion of a rotation matrix.
  static Quaternion FromMatrix3(const Matrix3f& m);
  // (cos(angle/2), sin(angle/2)·axis); the axis is used as given.
  static Quaternion FromAxisAngle(float angle, const Vector3f& axis);
  // angle = 2·acos(w) clamped to [0, 2·PI], unit axis; a zero vector part gives
  // angle 0 about (1, 0, 0).
  void ToAxisAngle(float& angle, Vector3f& axis) const;
  // Conjugate over the squared norm; the zero quaternion stays zero.
  Quaternion Inverse() const;
  // Exponential of the pure quaternion (x, y, z); w is ignored.
  Quaternion Exp() const;
  Quaternion Log() const;

  // Spherical interpolation from p (t = 0) to q (t = 1) without flipping to the
  // shorter arc. Keys that stand for one rotation (angle 0 or PI) give p for
  // t < 0.5 and q from 0.5 on.
  static Quaternion Slerp(float t, const Quaternion& p, const Quaternion& q);
  // Slerp with an integer number of extra half-turns.
  static Quaternion SlerpWithSpins(float t, const Quaternion& p, const Quaternion& q, int spins);
  // Spherical quadrangle interpolation with the inner control quaternions a and b.
  static Quaternion Squad(float t, const Quaternion& p, const Quaternion& q, const Quaternion& a,
                          const Quaternion& b, int spins);
};

constexpr Quaternion operator*(float s, const Quaternion& q) { return q * s; }

inline constexpr Quaternion Quaternion::IDENTITY{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Quaternion Quaternion::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

static_assert(sizeof(Quaternion) == 16);
static_assert(std::is_standard_layout_v<Quaternion> && std::is_trivially_copyable_v<Quaternion>);
