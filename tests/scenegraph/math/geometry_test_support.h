// Random shapes and double-precision references for the geometry tests.
#pragma once

#include <cmath>
#include <random>

#include "scenegraph/math/distance.h"
#include "scenegraph/math/vector3d.h"
#include "scenegraph/math/vector3f.h"

namespace geometry_test {

// Each draw advances the one engine, so adding or reordering draws changes the later shapes of a
// test.
class Random {
 public:
  explicit Random(unsigned seed) : m_engine(seed) {}

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
  // The distribution includes both bounds, hence count - 1; count must be at least 1.
  int Index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_engine); }
  Vector3f Vector(float range) { return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
  // A unit vector, uniform enough for tests.
  Vector3f Direction() {
    // Draws from a cube and keeps what falls inside the unit sphere, since the cube's corners
    // would favour diagonals. Very short vectors are dropped too.
    for (;;) {
      Vector3f v = Vector(1.0f);
      const float length = v.Length();
      if (length > 0.1f && length <= 1.0f) return v * (1.0f / length);
    }
  }
  // A rectangle with perpendicular edges of random lengths.
  Rectangle PerpendicularRectangle(float range) {
    const Vector3f e0 = Direction() * Uniform(0.2f, range);
    // The cross product is perpendicular to e0; normalizing it lets the second edge get its own
    // random length.
    Vector3f e1 = e0.Cross(Direction());
    e1.Normalize();
    return {Vector(range), e0, e1 * Uniform(0.2f, range)};
  }

 private:
  std::mt19937 m_engine;
};

inline Vector3d ToDouble(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Converts before the arithmetic, so no float rounding is added. t is not limited to 0..1.
inline Vector3d PointOn(const Segment& s, double t) { return ToDouble(s.origin) + ToDouble(s.direction) * t; }

inline Vector3d PointOn(const Rectangle& r, double s, double t) {
  return ToDouble(r.origin) + ToDouble(r.edge0) * s + ToDouble(r.edge1) * t;
}

inline double SquaredDistance(const Vector3d& a, const Vector3d& b) { return (a - b).SquaredLength(); }

// Parameters 0, 1/(n-1), ..., 1.
template <class Visit>
void Grid(int n, Visit visit) {
  // n must be at least 2, because n - 1 is the divisor.
  for (int i = 0; i < n; ++i) visit(static_cast<double>(i) / (n - 1));
}

}  // namespace geometry_test
