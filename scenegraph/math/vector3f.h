// Three-float vector for points, directions, normals and scales.
// Stored x, y, z without padding: the layout is part of the stream format.
#pragma once
#include <type_traits>

struct Vector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3f() = default;
  constexpr Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static const Vector3f ZERO;
  static const Vector3f UNIT_X;
  static const Vector3f UNIT_Y;
  static const Vector3f UNIT_Z;
  static const Vector3f ONE;

  // Component i (0 x, 1 y, anything else z).
  constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

  constexpr Vector3f operator+(const Vector3f& b) const { return {x + b.x, y + b.y, z + b.z}; }
  constexpr Vector3f operator-(const Vector3f& b) const { return {x - b.x, y - b.y, z - b.z}; }
  constexpr Vector3f operator-() const { return {-x, -y, -z}; }
  constexpr Vector3f operator*(float s) const { return {s * x, s * y, s * z}; }
  // Division by zero of either sign gives the largest float in every component.
  Vector3f operator/(float s) const;
  Vector3f& operator/=(float s);
  constexpr Vector3f& operator+=(const Vector3f& b) { return *this = *this + b; }
  constexpr Vector3f& operator-=(const Vector3f& b) { return *this = *this - b; }
  constexpr Vector3f& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vector3f& b) const { return x == b.x && y == b.y && z == b.z; }
  constexpr bool operator!=(const Vector3f& b) const { return !(*this == b); }

  constexpr float Dot(const Vector3f& b) const { return x * b.x + y * b.y + z * b.z; }
  constexpr float SquaredLength() const { return x * x + y * y + z * z; }
  float Length() const;
  constexpr Vector3f Cross(const Vector3f& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }

  // Makes the vector unit length and returns its old length; a vector no longer
  // than EPSILON becomes (0, 0, 0) and 0 is returned.
  float Normalize();
  // As Normalize when longer than tolerance; otherwise unchanged and 0 returned.
  float NormalizeIfLonger(float tolerance);
  // a × b made unit length; parallel or zero operands give (0, 0, 0).
  static Vector3f NormalizedCross(const Vector3f& a, const Vector3f& b);
  // u and v such that (u, v, w) is a right-handed orthonormal basis; w is
  // normalised in place first unless is_unit.
  static void CompleteOrthonormalBasis(Vector3f& w, bool is_unit, Vector3f& u, Vector3f& v);
};

constexpr Vector3f operator*(float s, const Vector3f& v) { return v * s; }

inline constexpr Vector3f Vector3f::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::UNIT_X{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::UNIT_Y{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::UNIT_Z{0.0f, 0.0f, 1.0f};
inline constexpr Vector3f Vector3f::ONE{1.0f, 1.0f, 1.0f};

static_assert(sizeof(Vector3f) == 12);
static_assert(std::is_standard_layout_v<Vector3f> && std::is_trivially_copyable_v<Vector3f>);
