/*
 * Pins down the vector and colour arithmetic at its edges: division by zero, length thresholds,
 * clamping and out-of-range arguments. Tables and literals hold results worked out by hand, and a
 * random loop checks the orthonormal basis by its defining properties. Results that must be exact
 * are compared bit for bit, rounded ones with a tolerance.
 */
#include <cmath>
#include <limits>

#include "tests/scenegraph/math/math_test_support.h"

namespace {

using mathtest::ExpectBitsEqual;
using mathtest::ExpectVectorNear;

TEST(Vector3f, DivisionByZeroOfEitherSignGivesLargestFloat) {
  // A zero divisor sets each component to MAX_FLOAT whatever the numerator, so neither the sign of
  // -3 nor the 0, which would otherwise give NaN, shows in the result.
  const Vector3f big(MAX_FLOAT, MAX_FLOAT, MAX_FLOAT);
  ExpectBitsEqual(Vector3f(3, 4, 0) / 0.0f, big);
  ExpectBitsEqual(Vector3f(3, 4, 0) / -0.0f, big);
  ExpectBitsEqual(Vector3f(-3, -4, 0) / 0.0f, big);
  Vector3f v(1, 2, 3);
  v /= -0.0f;
  ExpectBitsEqual(v, big);
  ExpectBitsEqual(Vector3f(2, 4, 8) / 2.0f, Vector3f(1, 2, 4));
  // Non-finite divisors go through the formula.
  ExpectBitsEqual(Vector3f(2, 4, 8) / std::numeric_limits<float>::infinity(), Vector3f(0, 0, 0));
  EXPECT_TRUE(std::isnan((Vector3f(1, 1, 1) / std::nanf("")).x));
}

// The length column is the value Normalize returns; it is 0 when the input counts as too short,
// and the vector then becomes zero.
struct NormalizeCase {
  Vector3f input;
  Vector3f output;
  float length;
};

TEST(Vector3f, NormalizeThresholds) {
  // The rows with 1e-8 and 2e-7 lie on either side of EPSILON, and the second row sits exactly on
  // it.
  const NormalizeCase cases[] = {
      {{1e-8f, 0, 0}, {0, 0, 0}, 0.0f},
      {{EPSILON, 0, 0}, {0, 0, 0}, 0.0f},  // exactly eps is not longer than eps
      {{0, 3, 4}, {0, 0.6f, 0.8f}, 5.0f},
      {{0, 0, 0}, {0, 0, 0}, 0.0f},
      {{2e-7f, 0, 0}, {1, 0, 0}, 2e-7f},
  };
  for (const auto& c : cases) {
    Vector3f v = c.input;
    EXPECT_FLOAT_EQ(v.Normalize(), c.length);
    ExpectVectorNear(v, c.output, 1e-6f);
  }
  // A NaN length fails the longer-than-eps comparison, so the vector is cleared like a short one.
  Vector3f nan_vector(std::nanf(""), 0, 0);
  EXPECT_EQ(nan_vector.Normalize(), 0.0f);
  ExpectBitsEqual(nan_vector, Vector3f::ZERO);
}

TEST(Vector3f, NormalizeIfLongerKeepsShortVectors) {
  Vector3f v(0.3f, 0, 0);
  // Unlike Normalize, a vector below the limit keeps its value; only the returned 0 tells the
  // caller that nothing was done.
  EXPECT_EQ(v.NormalizeIfLonger(0.5f), 0.0f);
  ExpectBitsEqual(v, Vector3f(0.3f, 0, 0));
  Vector3f w(0, 0.6f, 0.8f);
  EXPECT_FLOAT_EQ(w.NormalizeIfLonger(0.5f), 1.0f);
  ExpectVectorNear(w, {0, 0.6f, 0.8f}, 1e-7f);
}

TEST(Vector3f, NormalizedCross) {
  ExpectBitsEqual(Vector3f::NormalizedCross(Vector3f::UNIT_X, Vector3f::UNIT_Y), Vector3f::UNIT_Z);
  // Parallel inputs have an exactly zero cross product, which must stay zero instead of being
  // divided by its length.
  ExpectBitsEqual(Vector3f::NormalizedCross({1, 2, 3}, {2, 4, 6}), Vector3f::ZERO);
  ExpectVectorNear(Vector3f::NormalizedCross({2, 0, 0}, {0, 0, 5}), {0, -1, 0}, 1e-7f);
}

struct BasisCase {
  Vector3f w;
  bool is_unit;
  Vector3f u;
  Vector3f v;
};

TEST(Vector3f, CompleteOrthonormalBasis) {
  const float r = std::sqrt(0.5f);
  const BasisCase cases[] = {
      {{1, 0, 0}, true, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, true, {0, 0, -1}, {-1, 0, 0}},
      // abs(x) = abs(y) takes the first rule: u = (-z, 0, x) / |(x, z)|.
      {{1, 1, 0}, false, {0, 0, 1}, {r, -r, 0}},
      {{-1, 1, 0}, false, {0, 0, -1}, {-r, -r, 0}},
  };
  for (const auto& c : cases) {
    // Works on a copy, because the call normalises its first argument in place when it is not
    // flagged as unit length.
    Vector3f w = c.w;
    Vector3f u, v;
    Vector3f::CompleteOrthonormalBasis(w, c.is_unit, u, v);
    ExpectVectorNear(u, c.u, 1e-6f);
    ExpectVectorNear(v, c.v, 1e-6f);
  }
  mathtest::Random rng(7);
  for (int i = 0; i < 200; ++i) {
    Vector3f w = rng.InBox(10.0f);
    Vector3f u, v;
    Vector3f::CompleteOrthonormalBasis(w, false, u, v);
    EXPECT_NEAR(w.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(u.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(w), 0.0f, 1e-6f);
    EXPECT_NEAR(v.Dot(w), 0.0f, 1e-6f);
    EXPECT_NEAR(u.Dot(v), 0.0f, 1e-6f);
    ExpectVectorNear(u.Cross(v), w, 1e-5f);  // right-handed
  }
}

TEST(Vector3f, OutputMayAliasTheDirection) {
  Vector3f w(0, 2, 0);
  // With one variable for all three, the last write wins: u would be (0, 0, -1), and v = w × u is
  // (-1, 0, 0).
  Vector3f::CompleteOrthonormalBasis(w, false, w, w);
  // u written then v; both read the normalised direction taken before.
  ExpectVectorNear(w, {-1, 0, 0}, 1e-7f);
}

TEST(ColorRGB, ClampAndScaleByMax) {
  ColorRGB c(-0.5f, 0.5f, 1.5f);
  c.Clamp();
  EXPECT_EQ(c, ColorRGB(0, 0.5f, 1));
  // The largest channel is 2, so all three are halved and their ratios kept. A colour whose
  // largest channel is exactly 1, as below, stays unchanged.
  ColorRGB s(0.5f, 2.0f, 1.0f);
  s.ScaleByMax();
  EXPECT_FLOAT_EQ(s.r, 0.25f);
  EXPECT_FLOAT_EQ(s.g, 1.0f);
  EXPECT_FLOAT_EQ(s.b, 0.5f);
  ColorRGB keep(0.5f, 1.0f, 0.25f);
  keep.ScaleByMax();
  EXPECT_EQ(keep, ColorRGB(0.5f, 1.0f, 0.25f));
  ColorRGB a(1, 2, 3);
  // Colours divide channel by channel with no special case for zero: 3/0 is infinite here, unlike
  // the MAX_FLOAT of Vector3f.
  a /= ColorRGB(2, 4, 0);
  EXPECT_EQ(a.r, 0.5f);
  EXPECT_TRUE(std::isinf(a.b));
  EXPECT_EQ(-ColorRGB(1, 2, 3), ColorRGB(-1, -2, -3));
  EXPECT_NE(ColorRGB(1, 2, 3), ColorRGB(1, 2, 4));
}

TEST(Vector3d, KeepsDoublePrecision) {
  const Vector3d a(1.0, 1e-12, 3.0);
  const Vector3d b(0.5, 1e-12, -1.0);
  const Vector3d sum = a + b;
  // Exact comparison is meant: a detour through float would round 1e-12 and miss the double value.
  EXPECT_EQ(sum.y, 2e-12);
  EXPECT_EQ((a - b).x, 0.5);
  EXPECT_EQ((a * 0.1).z, 3.0 * 0.1);
}

// Each order lists which source axis goes to x, y and z: order 2 gives (y, z, x), so (10, 20, 30)
// becomes (20, 30, 10). Anything outside 0 to 5 leaves the vector as it is.
TEST(PermuteAxes, SixRowsAndOutOfRangeIndices) {
  const Vector3f v(10, 20, 30);
  const struct {
    int order;
    Vector3f expected;
  } cases[] = {
      {0, {10, 20, 30}}, {1, {10, 30, 20}}, {2, {20, 30, 10}}, {3, {20, 10, 30}},
      {4, {30, 10, 20}}, {5, {30, 20, 10}}, {-1, {10, 20, 30}}, {6, {10, 20, 30}},
      {1000, {10, 20, 30}}, {std::numeric_limits<int>::min(), {10, 20, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    ExpectBitsEqual(PermuteAxes(v, c.order), c.expected);
  }
}

}  // namespace
