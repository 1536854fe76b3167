// The oracle against what it must be: its derivatives against central
// differences of itself, a ruled surface against the straight line between
// its curves, a triangle net against its corners and a raised net against
// the original.
#include "tests/scenegraph/surfaces/bezier_oracle.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using oracle::Value;

void ExpectNear(const Value& a, const Value& b, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

Value Mix(const Value& a, const Value& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// With h = 1 this is the plain difference, which the ruled-surface test uses as the expected
// slope.
Value Difference(const Value& a, const Value& b, double h) {
  return {(a[0] - b[0]) / h, (a[1] - b[1]) / h, (a[2] - b[2]) / h};
}

oracle::TensorNet RandomTensor(int rows, int columns, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-3, 3);
  oracle::TensorNet net{rows, columns, {}};
  // Stored row by row as TensorNet::at reads it. Braces fix the order of the three draws, so a
  // seed gives one net.
  for (int k = 0; k < (rows + 1) * (columns + 1); ++k) net.points.push_back({value(rng), value(rng), value(rng)});
  return net;
}

TEST(BezierOracle, TensorDerivativesAreTheSlopesOfTheSurface) {
  std::mt19937 rng(1);
  const double h = 1e-5;
  // The unequal pairs would expose rows and columns being swapped, which square nets could hide.
  for (auto [rows, columns] : {std::pair{2, 2}, {3, 3}, {1, 3}, {3, 2}}) {
    const oracle::TensorNet net = RandomTensor(rows, columns, rng);
    for (auto [s, t] : {std::pair{0.3, 0.6}, {0.05, 0.95}, {0.5, 0.5}}) {
      SCOPED_TRACE(testing::Message() << rows << "x" << columns << " at " << s << "," << t);
      // The slopes are divided by s1 - s0 and t1 - t0, the steps really taken after rounding,
      // rather than by 2h.
      const double s0 = s - h, s1 = s + h, t0 = t - h, t1 = t + h;
      ExpectNear(oracle::Evaluate(net, s, t, 1, 0),
                 Difference(oracle::Evaluate(net, s1, t), oracle::Evaluate(net, s0, t), s1 - s0), 1e-4);
      ExpectNear(oracle::Evaluate(net, s, t, 0, 1),
                 Difference(oracle::Evaluate(net, s, t1), oracle::Evaluate(net, s, t0), t1 - t0), 1e-4);
      // The third-order derivative is checked as the slope along s of the (1, 1) derivative, which
      // is itself evaluated through difference nets. With one row degree both sides are 0.
      ExpectNear(oracle::Evaluate(net, s, t, 2, 1),
                 Difference(oracle::Evaluate(net, s1, t, 1, 1), oracle::Evaluate(net, s0, t, 1, 1), s1 - s0), 1e-3);
    }
    // The corners are the corner points; past the degree every derivative is 0.
    ExpectNear(oracle::Evaluate(net, 1, 0), net.at(rows, 0), 1e-12);
    // One order more than the degree takes the rows to degree -1, the case that returns zero.
    ExpectNear(oracle::Evaluate(net, 0.4, 0.7, rows + 1, 0), {0, 0, 0}, 1e-12);
  }
}

TEST(BezierOracle, ARuledSurfaceIsStraightAcross) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> value(-3, 3);
  std::vector<Value> first, second;
  for (int k = 0; k < 4; ++k) {
    first.push_back({value(rng), value(rng), value(rng)});
    second.push_back({value(rng), value(rng), value(rng)});
  }
  const oracle::TensorNet ruled = oracle::Ruled(first, second);
  // A curve is a net of row degree 0 with a single row of four points, so the s passed for it does
  // not matter.
  const oracle::TensorNet curve_a{0, 3, first}, curve_b{0, 3, second};
  for (double t : {0.0, 0.25, 0.8}) {
    const Value a = oracle::Evaluate(curve_a, 0, t), b = oracle::Evaluate(curve_b, 0, t);
    ExpectNear(oracle::Evaluate(ruled, 0.3, t), Mix(a, b, 0.3), 1e-12);
    // Across the rulings the slope is b - a at every s, and since the degree there is 1, the
    // second derivative is zero.
    ExpectNear(oracle::Evaluate(ruled, 0.3, t, 1, 0), Difference(b, a, 1), 1e-12);
    ExpectNear(oracle::Evaluate(ruled, 0.3, t, 2, 0), {0, 0, 0}, 1e-12);
  }
}

TEST(BezierOracle, ARaisedNetIsTheSameSurface) {
  std::mt19937 rng(3);
  const oracle::TensorNet net = RandomTensor(2, 2, rng);
  const oracle::TensorNet raised = oracle::Elevated(net);
  ASSERT_EQ(raised.rows_degree, 3);
  // Degree 3 both ways needs 4 x 4 points. The nets themselves differ, so the surfaces are
  // compared by value and mixed derivative.
  ASSERT_EQ(raised.points.size(), 16u);
  for (auto [s, t] : {std::pair{0.1, 0.9}, {0.5, 0.3}}) {
    ExpectNear(oracle::Evaluate(raised, s, t), oracle::Evaluate(net, s, t), 1e-12);
    ExpectNear(oracle::Evaluate(raised, s, t, 1, 1), oracle::Evaluate(net, s, t, 1, 1), 1e-10);
  }
}

TEST(BezierOracle, TriangleNetsMeetTheirCornersAndSlopes) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> value(-3, 3);
  for (int degree : {2, 3}) {
    SCOPED_TRACE(degree);
    // A full square, though fewer entries are used: for degree 3, 10 of 16. The index needs just i
    // and j, since k follows from them.
    std::vector<Value> points((degree + 1) * (degree + 1));
    for (Value& p : points) p = {value(rng), value(rng), value(rng)};
    const oracle::TriangleNet net{
        degree, [&points, degree](int i, int j, int) { return points[static_cast<size_t>(i * (degree + 1) + j)]; }};
    // At a corner two of the three coordinates are 0, so a single control value keeps a weight,
    // and that weight is 1.
    ExpectNear(oracle::Evaluate(net, 1, 0), net.point(degree, 0, 0), 1e-12);
    ExpectNear(oracle::Evaluate(net, 0, 1), net.point(0, degree, 0), 1e-12);
    ExpectNear(oracle::Evaluate(net, 0, 0), net.point(0, 0, degree), 1e-12);
    const double h = 1e-6, u = 0.2, v = 0.3;
    // Moving u with v held also moves w = 1 - u - v, the same convention as the derivative nets.
    ExpectNear(oracle::Evaluate(net, u, v, 1, 0),
               Difference(oracle::Evaluate(net, u + h, v), oracle::Evaluate(net, u - h, v), 2 * h), 1e-4);
    ExpectNear(oracle::Evaluate(net, u, v, 0, 1),
               Difference(oracle::Evaluate(net, u, v + h), oracle::Evaluate(net, u, v - h), 2 * h), 1e-4);
    // The mixed derivative is checked as the slope along v of the derivative by u.
    ExpectNear(oracle::Evaluate(net, u, v, 1, 1),
               Difference(oracle::Evaluate(net, u, v + h, 1, 0), oracle::Evaluate(net, u, v - h, 1, 0), 2 * h), 1e-3);
  }
}

}  // namespace
