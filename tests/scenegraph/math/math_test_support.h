// Shared helpers of the mathematics tests: seeded random values and
// element-wise comparisons that print both sides.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scenegraph/math/math.h"

namespace mathtest {

// All values come from one seeded engine, so a test's data depends on the order and number of its
// earlier draws.
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
  Vector3f InBox(float half) { return {Uniform(-half, half), Uniform(-half, half), Uniform(-half, half)}; }
  Vector3f UnitVector() {
    // Redraws until the length lies above 0.1 and at most 1, then scales to length 1. The upper
    // limit cuts off the cube's corners, the lower one avoids dividing by a tiny length.
    for (;;) {
      Vector3f v = InBox(1.0f);
      const float l = v.Length();
      if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
    }
  }
  // The same rejection in four dimensions, with the length taken from the dot product of q with
  // itself.
  Quaternion UnitQuaternion() {
    for (;;) {
      Quaternion q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
      const float l = std::sqrt(q.Dot(q));
      if (l > 0.1f && l <= 1.0f) return q * (1.0f / l);
    }
  }

 private:
  std::mt19937 engine_;
};

// The tolerance is absolute and applies to each component separately, not to the length of the
// difference.
inline void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void ExpectQuaternionNear(const Quaternion& actual, const Quaternion& expected, float tol) {
  EXPECT_NEAR(actual.w, expected.w, tol);
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void ExpectMatrixNear(const Matrix3f& actual, const Matrix3f& expected, float tol) {
  // EXPECT continues after a failure, so one run lists each wrong element with its index.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tol) << "element " << i;
}

inline void ExpectMatrixNear(const Matrix4f& actual, const Matrix4f& expected, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tol) << "element " << i;
}

// Compares by value without tolerance: 0 and -0 pass as equal, and a NaN fails even against a NaN.
inline void ExpectBitsEqual(const Vector3f& actual, const Vector3f& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

}  // namespace mathtest
