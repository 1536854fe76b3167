// Three-double vector for the double-precision box intersection code.
#pragma once
#include <type_traits>

// A plain value of three doubles whose operators return new vectors and can run at compile time.
struct Vector3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vector3d() = default;
  constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  constexpr Vector3d operator+(const Vector3d& b) const { return {x + b.x, y + b.y, z + b.z}; }
  constexpr Vector3d operator-(const Vector3d& b) const { return {x - b.x, y - b.y, z - b.z}; }
  constexpr Vector3d operator-() const { return {-x, -y, -z}; }
  constexpr Vector3d operator*(double s) const { return {s * x, s * y, s * z}; }
  // Compares exactly, so results that differ by rounding are unequal.
  constexpr bool operator==(const Vector3d& b) const { return x == b.x && y == b.y && z == b.z; }
  constexpr bool operator!=(const Vector3d& b) const { return !(*this == b); }

  constexpr double Dot(const Vector3d& b) const { return x * b.x + y * b.y + z * b.z; }
  constexpr double SquaredLength() const { return x * x + y * y + z * z; }
  // Follows the right-hand rule: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping the operands
  // flips the sign.
  constexpr Vector3d Cross(const Vector3d& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
};

constexpr Vector3d operator*(double s, const Vector3d& v) { return v * s; }

static_assert(sizeof(Vector3d) == 24);
// These properties allow copying the vectors as raw bytes, which a virtual function would break.
static_assert(std::is_standard_layout_v<Vector3d> && std::is_trivially_copyable_v<Vector3d>);
