/*
 * Tests the symmetric 3x3 eigen solver and the point fits. The solver is checked against the
 * definition of eigenvectors, and its rotation flag against the parity of the column swaps made by
 * sorting. The fits run on small clouds with known spread, and on input where no point is flagged,
 * to see which outputs a failing call touches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenegraph/math/point_fit.h"
#include "scenegraph/math/symmetric_eigen_solver.h"
#include "tests/scenegraph/math/geometry_test_support.h"

namespace {

using namespace geometry_test;

// The steps must run in this order: construct, tridiagonalize, iterate. The result is left
// unsorted so that callers can compare it with a sorted copy.
SymmetricEigenSolver Solved(const float (&m)[3][3]) {
  SymmetricEigenSolver solver(m);
  solver.Tridiagonalize();
  EXPECT_TRUE(solver.IterateQL());
  return solver;
}

// Parity of the permutation that took the unsorted columns to the sorted ones.
bool OddPermutation(const SymmetricEigenSolver& before, const SymmetricEigenSolver& after) {
  int to[3];
  for (int j = 0; j < 3; ++j) {
    to[j] = -1;
    for (int i = 0; i < 3; ++i) {
      // Exact equality is enough because sorting moves columns without recomputing them.
      bool same = before.Eigenvalue(i) == after.Eigenvalue(j);
      for (int row = 0; row < 3; ++row) same = same && before.Element(row, i) == after.Element(row, j);
      // The search through the earlier entries keeps two identical columns from claiming the same
      // source.
      if (same && std::find(to, to + j, i) == to + j) {
        to[j] = i;
        break;
      }
    }
    EXPECT_GE(to[j], 0) << "sorted column " << j << " is no unsorted column";
    if (to[j] < 0) return false;
  }
  int inversions = 0;
  for (int i = 0; i < 3; ++i) {
    // Counts pairs that are out of order. For to = {1, 2, 0} these are (1, 0) and (2, 0), so two
    // inversions and an even permutation.
    for (int j = i + 1; j < 3; ++j) inversions += to[i] > to[j];
  }
  return inversions % 2 == 1;
}

TEST(SymmetricEigenSolver, DecomposesRandomSymmetricMatrices) {
  Random random(21);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = i; j < 3; ++j) m[i][j] = m[j][i] = random.Uniform(-5.0f, 5.0f);
    }
    if (trial % 4 == 0) m[0][2] = m[2][0] = 0.0f;  // already tridiagonal
    if (trial % 7 == 0) m[1][1] = m[0][0];         // repeated diagonal
    const bool decreasing = trial % 2 == 0;
    const SymmetricEigenSolver unsorted = Solved(m);
    // Sorting works in place, so a copy is sorted and the original order stays available for the
    // parity check.
    SymmetricEigenSolver solver = unsorted;
    if (decreasing) {
      solver.SortDecreasing();
    } else {
      solver.SortIncreasing();
    }
    // The flag starts out false and each swap toggles it, so it must be true exactly after an odd
    // permutation.
    EXPECT_EQ(solver.IsRotation(), OddPermutation(unsorted, solver));
    for (int i = 0; i + 1 < 3; ++i) {
      if (decreasing) {
        EXPECT_GE(solver.Eigenvalue(i), solver.Eigenvalue(i + 1));
      } else {
        EXPECT_LE(solver.Eigenvalue(i), solver.Eigenvalue(i + 1));
      }
    }
    for (int i = 0; i < 3; ++i) {
      const double lambda = solver.Eigenvalue(i);
      for (int row = 0; row < 3; ++row) {
        double av = 0.0;
        for (int k = 0; k < 3; ++k) av += static_cast<double>(m[row][k]) * solver.Element(k, i);
        // Column i must satisfy A * v = lambda * v. Three entries of at most 5 in a row bound the
        // eigenvalues by 15, which scales the tolerance.
        EXPECT_NEAR(av, lambda * solver.Element(row, i), 2e-5 * 15.0) << "column " << i;
      }
      for (int j = 0; j < 3; ++j) {
        double dot = 0.0;
        for (int row = 0; row < 3; ++row) dot += static_cast<double>(solver.Element(row, i)) * solver.Element(row, j);
        // The columns must have unit length and be perpendicular to each other.
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5) << i << ", " << j;
      }
    }
  }
}

TEST(SymmetricEigenSolver, SortsSwapColumnsAndToggleTheFlag) {
  const float diagonal[3][3] = {{1, 0, 0}, {0, 3, 0}, {0, 0, 2}};
  SymmetricEigenSolver solver = Solved(diagonal);
  EXPECT_FALSE(solver.IsRotation());
  solver.SortDecreasing();  // 3, 2, 1: swaps (0, 1) then (1, 2)
  EXPECT_FALSE(solver.IsRotation());
  EXPECT_EQ(solver.Eigenvalue(0), 3.0f);
  EXPECT_EQ(solver.Eigenvalue(2), 1.0f);
  // Column 0 belongs to the value 3, which came from the y axis; column 2 belongs to 1, from the x
  // axis.
  EXPECT_EQ(solver.Element(1, 0), 1.0f);
  EXPECT_EQ(solver.Element(0, 2), 1.0f);
  solver.SortIncreasing();  // 1, 2, 3: one swap
  EXPECT_TRUE(solver.IsRotation());
  EXPECT_EQ(solver.Eigenvalue(0), 1.0f);
}

TEST(PointFit, DistributionAlongXHasAxisTwoAlongX) {
  const Vector3f points[] = {{-2, 0, 0}, {2, 0, 0},     {-1, 0, 0},    {1, 0, 0},
                             {0, 0.1f, 0}, {0, -0.1f, 0}, {0, 0, 0.05f}, {0, 0, -0.05f}};
  const unsigned char flags[] = {1, 1, 1, 1, 1, 1, 1, 1};
  Vector3f centre, axis[3];
  float value[3];
  ASSERT_TRUE(FitPointDistribution(8, points, flags, centre, axis, value));
  // An eigenvector's sign is arbitrary, so only the magnitude is compared. The axes come in
  // increasing order of spread, with the widest last.
  EXPECT_NEAR(std::fabs(axis[2].x), 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(axis[0].z), 1.0f, 1e-6f);
  // The values are mean squares about the centre: z sums to 2 * 0.0025, y to 2 * 0.01 and x to 4 +
  // 4 + 1 + 1, each divided by 8 points.
  EXPECT_NEAR(value[0], 0.005f / 8, 1e-7f);
  EXPECT_NEAR(value[1], 0.02f / 8, 1e-7f);
  EXPECT_NEAR(value[2], 10.0f / 8, 1e-6f);
  EXPECT_NEAR(centre.Length(), 0.0f, 1e-6f);

  // A tilted cloud along x still finds x as its main axis.
  const Vector3f tilted[] = {{-2, 0, 0}, {-1, 0.1f, 0}, {0, 0, 0.05f}, {1, -0.1f, 0}, {2, 0, -0.05f}};
  ASSERT_TRUE(FitPointDistribution(5, tilted, flags, centre, axis, value));
  // The cross sums are -0.2 for xy and -0.1 for xz against 10 for x squared. This tips the axis by
  // about 0.022 radians, and its x stays well within 1e-3 of 1.
  EXPECT_NEAR(std::fabs(axis[2].x), 1.0f, 1e-3f);
  EXPECT_LE(value[0], value[1]);
  EXPECT_LE(value[1], value[2]);

  Line line;
  ASSERT_TRUE(FitLine(8, points, flags, line));
  EXPECT_NEAR(std::fabs(line.direction.x), 1.0f, 1e-6f);
  EXPECT_NEAR(line.direction.Length(), 1.0f, 1e-6f);
}

TEST(PointFit, NothingFlaggedFailsAndWritesOnlyTheDocumentedZeros) {
  const Vector3f points[] = {{1, 2, 3}, {4, 5, 6}};
  const unsigned char none[] = {0, 0};
  // A value that differs from zero tells an output left alone from one that was cleared.
  const Vector3f marker{7, 7, 7};

  Vector3f centre = marker, axis[3] = {marker, marker, marker};
  float value[3] = {5, 5, 5};
  EXPECT_FALSE(FitPointDistribution(2, points, none, centre, axis, value));
  // A failed fit clears the centre, or the line's origin below, but leaves the axes and the
  // direction as they were.
  EXPECT_EQ(centre, Vector3f::ZERO);
  EXPECT_EQ(axis[0], marker);

  Line line{marker, marker};
  EXPECT_FALSE(FitLine(2, points, none, line));
  EXPECT_EQ(line.origin, Vector3f::ZERO);
  EXPECT_EQ(line.direction, marker);

  BoundingSphere sphere(marker, 5.0f);
  EXPECT_FALSE(EncloseSphere(2, points, none, sphere));
  // Sphere, capsule and lozenge leave their outputs untouched on failure; the shared radius is
  // checked once after both calls that take it.
  EXPECT_EQ(sphere.centre, marker);
  Segment segment{marker, marker};
  float radius = 5.0f;
  EXPECT_FALSE(EncloseCapsule(2, points, none, segment, radius));
  EXPECT_EQ(segment.origin, marker);
  Rectangle rectangle{marker, marker, marker};
  EXPECT_FALSE(EncloseLozenge(2, points, none, rectangle, radius));
  EXPECT_EQ(rectangle.origin, marker);
  EXPECT_EQ(radius, 5.0f);
  OrientedBox box;
  box.centre = marker;
  box.extent[0] = 5.0f;
  EXPECT_FALSE(EncloseBox(2, points, none, box));
  // The box does clear its centre, while its extents keep their old values.
  EXPECT_EQ(box.centre, Vector3f::ZERO);
  EXPECT_EQ(box.extent[0], 5.0f);
  // A count of zero fails in the same way as points without flags.
  EXPECT_FALSE(EncloseBox(0, points, none, box));
}

}  // namespace
