/*
 * Checks an affine decomposition by multiplying its parts back together and comparing the product
 * with the source matrix. The helpers build test matrices in double, narrow them to float for the
 * code under test, then redo the product in double so that the check adds little rounding of its
 * own. Random, exact, singular and non-finite inputs go through DecomposeAffine, and the first
 * three kinds also cover InvertAffineDecomposition. Where several decompositions are equally
 * right, the tests compare the product or allow either sign instead of fixing the parts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/polar_decomposition.h"
#include "tests/scenegraph/math/geometry_test_support.h"

namespace {

using namespace geometry_test;

using M3 = std::array<std::array<double, 3>, 3>;

// The result has to start zeroed, because the innermost loop accumulates into it.
M3 Times(const M3& a, const M3& b) {
  M3 c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    }
  }
  return c;
}

M3 Transposed(const M3& a) {
  M3 t{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
  }
  return t;
}

// Rotation of the quaternion stored x, y, z, w.
M3 Rotation(const AffineVector& q) {
  // The formula assumes a unit quaternion and does not normalise, so a wrong length shows up as a
  // wrong matrix. For z = w = √½ the first row is 1 - 2·½ = 0, then 2·(0 - ½) = -1, then 0: a
  // quarter turn about z.
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  return M3{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// T · F · R(q) · R(u) · K · R(u)⁻¹ as a 3x4 matrix (translation in column 3).
std::array<std::array<double, 4>, 3> Rebuild(const AffineDecomposition& d) {
  const M3 u = Rotation(d.u);
  M3 k{};
  k[0][0] = d.k.x;
  k[1][1] = d.k.y;
  k[2][2] = d.k.z;
  // R(u) is a rotation, so its transpose serves as the inverse.
  const M3 linear = Times(Times(Rotation(d.q), u), Times(k, Transposed(u)));
  std::array<std::array<double, 4>, 3> m{};
  // The factor f multiplies the linear part only; the translation is applied after it and keeps
  // its sign.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = d.f * linear[i][j];
  }
  m[0][3] = d.t.x;
  m[1][3] = d.t.y;
  m[2][3] = d.t.z;
  return m;
}

// A matching product does not prove that the parts are well formed: f = 2 with every stretch
// factor halved would rebuild the same matrix. The unit lengths, the ±1 factor and the fixed w
// components are therefore checked separately.
void ExpectRebuilds(const AffineDecomposition& d, const Matrix4f& m, double tolerance) {
  const auto rebuilt = Rebuild(d);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(rebuilt[i][j], m(i, j), tolerance) << "element " << i << ", " << j;
  }
  EXPECT_NEAR(d.q.x * d.q.x + d.q.y * d.q.y + d.q.z * d.q.z + d.q.w * d.q.w, 1.0, 1e-5);
  EXPECT_NEAR(d.u.x * d.u.x + d.u.y * d.u.y + d.u.z * d.u.z + d.u.w * d.u.w, 1.0, 1e-5);
  EXPECT_TRUE(d.f == 1.0f || d.f == -1.0f);
  EXPECT_EQ(d.t.w, 0.0f);
  EXPECT_EQ(d.k.w, 1.0f);
}

// Starting from the identity keeps the bottom row at 0, 0, 0, 1. The entries are rounded to float
// here, which is why callers compare against the returned matrix and not against the double input.
Matrix4f Affine(const M3& linear, const Vector3f& t) {
  Matrix4f m = Matrix4f::IDENTITY;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(linear[i][j]);
  }
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

M3 RandomRotation(Random& random) {
  const Matrix3f r = Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(-3.1f, 3.1f));
  M3 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = r(i, j);
  }
  return m;
}

// Zero and negative entries are allowed; the tests use them for singular and mirrored matrices.
M3 Diagonal(double a, double b, double c) { return M3{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }

bool Finite(const AffineDecomposition& d) {
  // Reads the struct as 17 consecutive floats: four parts of four components and the factor f.
  // Adding a member or changing a component type means changing this count and the table in
  // HandComputedResults.
  const float* f = reinterpret_cast<const float*>(&d);
  for (int i = 0; i < 17; ++i) {
    if (!std::isfinite(f[i])) return false;
  }
  return true;
}

TEST(PolarDecomposition, RebuildsRandomAffineMatrices) {
  Random random(51);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    M3 linear{};
    // The 400 trials split evenly, 100 for each kind of matrix.
    switch (trial % 4) {
      case 0:  // general, mirrors included
        for (auto& row : linear) {
          for (double& e : row) e = random.Uniform(-2.0f, 2.0f);
        }
        break;
      case 1:  // a stretch with three different factors, maybe mirrored
        // Trials 1, 9, 17 and so on get the negative factor, while 5, 13, 21 do not, so half of
        // this kind is mirrored.
        linear = Times(Times(RandomRotation(random),
                             Diagonal(random.Uniform(0.3f, 3.0f), random.Uniform(0.3f, 3.0f),
                                      (trial % 8 == 1 ? -1 : 1) * random.Uniform(0.3f, 3.0f))),
                       RandomRotation(random));
        break;
      case 2: {  // two equal stretch factors, along any of the three axes
        const double s = random.Uniform(0.3f, 3.0f), other = random.Uniform(0.3f, 3.0f);
        // Trials of this kind are 2, 6, 10 and so on, whose remainders by 3 run 2, 0, 1, so the
        // differing factor visits each axis in turn.
        const int lone = trial % 3;
        const M3 k = Diagonal(lone == 0 ? other : s, lone == 1 ? other : s, lone == 2 ? other : s);
        const M3 u = RandomRotation(random);
        // U·K·Uᵀ is a symmetric stretch along the axes of U; the rotation in front gives the
        // matrix the same structure as the decomposition.
        linear = Times(RandomRotation(random), Times(Times(u, k), Transposed(u)));
        break;
      }
      default:  // a rotation with a uniform scale
        linear = Times(RandomRotation(random), Diagonal(1.7, 1.7, 1.7));
        break;
    }
    const Matrix4f m = Affine(linear, random.Vector(5.0f));
    const AffineDecomposition d = m.DecomposeAffine();
    ExpectRebuilds(d, m, 1e-4 * 4.0);
    double det = 0.0;
    // Expands along the first row with cyclic column indices, which makes the alternating signs
    // unnecessary. For j = 1 the term is a01·(a12·a20 - a10·a22).
    for (int j = 0; j < 3; ++j) {
      det += linear[0][j] * (linear[1][(j + 1) % 3] * linear[2][(j + 2) % 3] -
                             linear[1][(j + 2) % 3] * linear[2][(j + 1) % 3]);
    }
    // Rotations have determinant +1, so a mirrored matrix can only show in f, as the sign of the
    // determinant.
    EXPECT_EQ(d.f, det < 0 ? -1.0f : 1.0f);
  }
}

TEST(PolarDecomposition, HandComputedResults) {
  const AffineDecomposition identity = Matrix4f::IDENTITY.DecomposeAffine();
  // In index order: translation at 0 to 3, a unit quaternion at 4 to 7, another at 8 to 11,
  // stretch at 12 to 15 and f at 16.
  const float parts[17] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  const float* got = reinterpret_cast<const float*>(&identity);
  for (int i = 0; i < 17; ++i) {
    // Entries 8 to 11 are left unchecked: with three equal stretch factors, any stretch axes
    // rebuild the same matrix.
    if (i >= 4 && i < 8) {
      EXPECT_NEAR(got[i], parts[i], 1e-7f) << i;
    } else if (i < 4 || i >= 12) {
      EXPECT_EQ(got[i], parts[i]) << i;
    }
  }

  const Matrix4f scaled(2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1);
  const AffineDecomposition s = scaled.DecomposeAffine();
  EXPECT_EQ(s.t.x, 1.0f);
  EXPECT_EQ(s.t.y, 2.0f);
  EXPECT_EQ(s.t.z, 3.0f);
  EXPECT_EQ(s.t.w, 0.0f);
  EXPECT_NEAR(s.k.x, 2.0f, 1e-6f);
  EXPECT_NEAR(s.k.y, 2.0f, 1e-6f);
  EXPECT_NEAR(s.k.z, 2.0f, 1e-6f);
  EXPECT_EQ(s.k.w, 1.0f);
  // q and -q are the same rotation, so only the size of w is fixed.
  EXPECT_NEAR(std::fabs(s.q.w), 1.0f, 1e-6f);
  EXPECT_EQ(s.f, 1.0f);

  // With f = -1 the rest is diag(1, -1, -1), a half turn about x with unit stretch. The test looks
  // only at f and the rebuilt matrix.
  const Matrix4f mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const AffineDecomposition md = mirror.DecomposeAffine();
  EXPECT_EQ(md.f, -1.0f);
  ExpectRebuilds(md, mirror, 1e-6);

  const Matrix4f turn(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const AffineDecomposition td = turn.DecomposeAffine();
  const float h = std::sqrt(0.5f);
  // A quarter turn about z is (0, 0, √½, √½) or its negative; multiplying by the sign of w brings
  // both to the same form.
  const float sign = td.q.w < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(td.q.x, 0.0f, 1e-6f);
  EXPECT_NEAR(td.q.y, 0.0f, 1e-6f);
  EXPECT_NEAR(sign * td.q.z, h, 1e-6f);
  EXPECT_NEAR(sign * td.q.w, h, 1e-6f);
  EXPECT_EQ(td.f, 1.0f);
}

// Exactly singular matrices (integer rows, so the float determinant is 0) take
// the rank-deficient steps and still rebuild; nearly singular and
// ill-conditioned ones finish with finite parts.
// Exact stretch factors reach every branch of the axis adjustment: repeated
// factors along each axis, all equal, and distinct ones in permuted axes.
TEST(PolarDecomposition, RebuildsExactStretches) {
  // swapXY has determinant -1, so its product is a mirrored matrix. The other two are proper
  // rotations: cycle sends x to y, y to z and z to x, and quarterX turns y to z.
  const M3 swapXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
  const M3 cycle{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  const M3 quarterX{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
  // The conjugated entries are diagonal matrices with their factors moved: cycle turns (1, 2, 3)
  // into diag(3, 1, 2) and (5, 1, 5) into diag(5, 5, 1), and quarterX turns (1, 4, 2) into diag(1,
  // 2, 4).
  const M3 linears[] = {
      Diagonal(2, 2, 3),
      Diagonal(3, 2, 2),
      Diagonal(2, 3, 2),
      Diagonal(-2, 2, 2),
      Diagonal(0.5, 0.5, 0.5),
      Times(swapXY, Diagonal(1, 2, 3)),
      Times(cycle, Times(Diagonal(1, 2, 3), Transposed(cycle))),
      Times(quarterX, Times(Diagonal(1, 4, 2), Transposed(quarterX))),
      Times(cycle, Times(Diagonal(5, 1, 5), Transposed(cycle))),
      Times(quarterX, Diagonal(3, 1, 1)),
  };
  int index = 0;
  for (const M3& linear : linears) {
    SCOPED_TRACE(index++);
    const Matrix4f m = Affine(linear, Vector3f(-1, 0.5f, 2));
    ExpectRebuilds(m.DecomposeAffine(), m, 1e-5);
  }
}

TEST(PolarDecomposition, SingularAndIllConditionedMatricesFinish) {
  Random random(52);
  struct Case {
    const char* name;
    M3 linear;
    bool rebuilds;
  };
  // In the full rank 2 rows the third row is the sum of the first two, for example (1, 2, 0) + (0,
  // 1, 1) = (1, 3, 1). Products with random rotations are rounded when narrowed to float, so those
  // cases ask only for finite parts.
  const Case cases[] = {
      {"rank 2", M3{{{1, 2, 0}, {0, 1, 1}, {1, 3, 1}}}, true},
      {"rank 2 diagonal", Diagonal(1, 1, 0), true},
      {"rank 2 mirrored", M3{{{0, -2, 1}, {3, 0, 0}, {3, -2, 1}}}, true},
      {"rank 1", M3{{{1, 2, -1}, {2, 4, -2}, {3, 6, -3}}}, true},
      {"rank 1 negative", M3{{{0, 0, 0}, {0, 0, 0}, {0, 0, -2}}}, true},
      {"rank 0", M3{}, true},
      {"nearly rank 1", Times(RandomRotation(random), Times(Diagonal(0, 3, 0), RandomRotation(random))), false},
      {"nearly rank 2", Times(RandomRotation(random), Times(Diagonal(2, 0.5, 0), RandomRotation(random))), false},
      {"ill-conditioned", Times(RandomRotation(random), Times(Diagonal(1e4, 1, 1e-6), RandomRotation(random))), false},
      {"ill-conditioned mirror", Times(RandomRotation(random), Times(Diagonal(-1e6, 1e-3, 1e-7), RandomRotation(random))), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix4f m = Affine(c.linear, Vector3f(1, 2, 3));
    const AffineDecomposition d = m.DecomposeAffine();
    // Checked first and fatally, since comparing non-finite parts would only add noise. A failure
    // here also ends the loop, so later cases do not run.
    ASSERT_TRUE(Finite(d));
    if (c.rebuilds) ExpectRebuilds(d, m, 1e-5);
    // Singular inputs have zero stretch factors, for which a plain reciprocal would be infinite.
    EXPECT_TRUE(Finite(InvertAffineDecomposition(d)));
  }
}

TEST(PolarDecomposition, NonFiniteMatricesFinish) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    // Entries 0 and 5 lie on the diagonal and 7 lies off it, whether the array is stored by rows
    // or by columns.
    for (int element : {0, 5, 7}) {
      Matrix4f m = Matrix4f::IDENTITY;
      m.m[element] = bad;
      const AffineDecomposition d = m.DecomposeAffine();  // returns; the values are unspecified
      EXPECT_TRUE(d.f == 1.0f || d.f == -1.0f);
    }
  }
}

TEST(PolarDecomposition, InverseMatchesTheDecompositionOfTheInverse) {
  Random random(53);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    M3 linear;
    for (auto& row : linear) {
      for (double& e : row) e = random.Uniform(-2.0f, 2.0f);
    }
    // Every third trial swaps the random entries for a stretch with two equal factors. Its
    // determinant is ±1.125, positive for odd trials, so these trials always pass the cutoff
    // below.
    if (trial % 3 == 0) linear = Times(RandomRotation(random), Diagonal(1.5, 1.5, trial % 2 ? 0.5 : -0.5));
    const Vector3f t = random.Vector(3.0f);
    const Matrix4f m = Affine(linear, t);
    const AffineDecomposition inverse = InvertAffineDecomposition(m.DecomposeAffine());

    // M⁻¹ in double: the inverse linear part and -L⁻¹·t.
    const auto& a = linear;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (std::fabs(det) < 0.2) continue;  // too ill-conditioned for float inputs
    M3 inv{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Entry (i, j) of the inverse is the cofactor of (j, i), hence rows come from j and
        // columns from i. For i = 0, j = 1 this gives (a21·a02 - a22·a01) / det.
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        inv[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
      }
    }
    const double tv[3] = {t.x, t.y, t.z};
    Matrix4f expectedM = Affine(inv, Vector3f::ZERO);
    for (int i = 0; i < 3; ++i) {
      double sum = 0.0;
      for (int j = 0; j < 3; ++j) sum -= inv[i][j] * tv[j];
      expectedM(i, 3) = static_cast<float>(sum);
    }
    // Errors grow as the determinant shrinks, so the tolerance grows with them. With |det| at
    // least 0.2 the scale is at most 5 and the tolerance at most 5e-3.
    const double scale = std::max(1.0, 1.0 / std::fabs(det));
    ExpectRebuilds(inverse, expectedM, 2e-4 * scale * scale);
    EXPECT_EQ(inverse.f, det < 0 ? -1.0f : 1.0f);
  }
}

TEST(PolarDecomposition, InverseKeepsZeroStretchFactors) {
  // f is not assigned, so the expected translation relies on it being +1 by default. With both
  // rotations the identity, the inverse translation is -t times the inverted factors: -1·0.5, -2·0
  // and -3·0.25.
  AffineDecomposition parts;
  parts.q = AffineVector{0, 0, 0, 1};
  parts.u = AffineVector{0, 0, 0, 1};
  parts.k = AffineVector{2, 0, 4, 1};
  parts.t = AffineVector{1, 2, 3, 0};
  const AffineDecomposition inverse = InvertAffineDecomposition(parts);
  EXPECT_EQ(inverse.k.x, 0.5f);
  // A zero factor stays zero instead of becoming 1/0, which also removes the y translation.
  EXPECT_EQ(inverse.k.y, 0.0f);
  EXPECT_EQ(inverse.k.z, 0.25f);
  EXPECT_EQ(inverse.k.w, 1.0f);
  EXPECT_FLOAT_EQ(inverse.t.x, -0.5f);
  EXPECT_FLOAT_EQ(inverse.t.y, 0.0f);
  EXPECT_FLOAT_EQ(inverse.t.z, -0.75f);
}

}  // namespace
