/*
 * Checks the 3x3 and 4x4 matrices: inverse, products, transposes, point transforms, oriented scale
 * and the extraction of Euler angles. Products and inverses are judged against a double-precision
 * product, and angles by composing a rotation and extracting them again. Degenerate input has its
 * own cases: singular matrices, NaN entries, a zero w and the poles of the angles.
 */
#include <cmath>

#include "tests/scenegraph/math/math_test_support.h"

namespace {

using mathtest::ExpectMatrixNear;
using mathtest::ExpectVectorNear;

// With column vectors the rightmost factor acts first, so this turns about x, then y, then z. It
// is the composition that ExtractEulerZYX has to undo.
Matrix3f EulerZYX(float z, float y, float x) {
  return Matrix3f::FromAxisAngle(Vector3f::UNIT_Z, z) * Matrix3f::FromAxisAngle(Vector3f::UNIT_Y, y) *
         Matrix3f::FromAxisAngle(Vector3f::UNIT_X, x);
}

// Double-precision product, the oracle for the float ones.
Matrix4f ReferenceProduct(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      // The cast comes before the multiplication, so each product is exact in double and the sum
      // is rounded to float only once, when stored.
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a(i, k)) * b(k, j);
      r(i, j) = static_cast<float>(sum);
    }
  }
  return r;
}

Matrix4f RandomTransform(mathtest::Random& rng, float scale) {
  const Quaternion q = rng.UnitQuaternion();
  Matrix4f m = Matrix4f::FromMatrix3(q.ToMatrix3()) * Matrix4f::FromScale(Vector3f(scale, scale, scale));
  const Vector3f t = rng.InBox(5.0f);
  // Written after the scaling, so the translation keeps its size whatever the scale. The
  // determinant is scale cubed.
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

TEST(Matrix4fInverse, WellConditionedMatricesInvert) {
  mathtest::Random rng(21);
  for (int i = 0; i < 300; ++i) {
    Matrix4f m;
    // Diagonally dominant, hence well conditioned.
    for (float& e : m.m) e = rng.Uniform(-1.0f, 1.0f);
    // Moves each diagonal entry to a magnitude of 4 to 6, while the other three in its row add up
    // to at most 3. The alternating signs cover negative entries too.
    for (int d = 0; d < 4; ++d) m(d, d) += d % 2 ? -5.0f : 5.0f;
    ExpectMatrixNear(ReferenceProduct(m, m.Inverse()), Matrix4f::IDENTITY, 2e-6f);
  }
}

TEST(Matrix4fInverse, SmallUniformScalesAreNotSingular) {
  mathtest::Random rng(22);
  // The determinants are about 6.4e-8 and 1e-12, both below EPSILON. An inverse that compared the
  // determinant with such a fixed threshold would wrongly report these matrices as singular.
  for (float scale : {0.004f, 0.0001f}) {
    for (int i = 0; i < 50; ++i) {
      SCOPED_TRACE(scale);
      const Matrix4f m = RandomTransform(rng, scale);
      const Matrix4f inverse = m.Inverse();
      ASSERT_NE(inverse, Matrix4f::ZERO);
      ExpectMatrixNear(ReferenceProduct(m, inverse), Matrix4f::IDENTITY, 2e-5f);
    }
  }
}

TEST(Matrix4fInverse, SingularMatricesGiveZero) {
  // The last two rows are equal, so the determinant is zero. The zero matrix is how Inverse
  // reports failure.
  Matrix4f equal_rows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12);
  EXPECT_EQ(equal_rows.Inverse(), Matrix4f::ZERO);
  EXPECT_EQ(Matrix4f::ZERO.Inverse(), Matrix4f::ZERO);
  Matrix4f with_nan = Matrix4f::IDENTITY;
  // One NaN must give the same zero matrix, not an inverse full of NaNs.
  with_nan(1, 2) = std::nanf("");
  EXPECT_EQ(with_nan.Inverse(), Matrix4f::ZERO);
  // A determinant of 1e-40 is a subnormal: its reciprocal overflows.
  const Matrix4f tiny = Matrix4f::FromScale(Vector3f(1e-20f, 1e-20f, 1.0f));
  EXPECT_EQ(tiny.Inverse(), Matrix4f::ZERO);
  EXPECT_EQ(Matrix4f::IDENTITY.Inverse(), Matrix4f::IDENTITY);
}

TEST(Matrix4f, RawArrayHelpersAgreeWithMembers) {
  mathtest::Random rng(23);
  for (int i = 0; i < 50; ++i) {
    Matrix4f a, b;
    for (int k = 0; k < 16; ++k) {
      a.m[k] = rng.Uniform(-3, 3);
      b.m[k] = rng.Uniform(-3, 3);
    }
    float out[16];
    MultiplyMatrix4(a.m, b.m, out);
    // The raw helper and the member must agree exactly, while the comparison with the
    // double-precision product allows for float rounding.
    EXPECT_EQ(Matrix4f::Multiply(a, b), Matrix4f(out[0], out[1], out[2], out[3], out[4], out[5], out[6],
                                                  out[7], out[8], out[9], out[10], out[11], out[12],
                                                  out[13], out[14], out[15]));
    ExpectMatrixNear(a * b, ReferenceProduct(a, b), 1e-5f);
    TransposeMatrix4(a.m, out);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(out[4 * r + c], a(c, r));
        EXPECT_EQ(a.Transpose()(r, c), a(c, r));
      }
    }
    // A row vector times M is M's transpose times the column vector.
    const float v[4] = {rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1), 1.0f};
    float row[4], column[4];
    MultiplyRowVector4(v, a.m, row);
    a.Transpose().MultiplyVector4(v, column);
    // The comparison is exact, so changing the order of summation in either function could break
    // it.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], column[k]);
  }
  // 3 * 7 - 2 * 5 = 11.
  EXPECT_EQ(Determinant2x2(3, 2, 5, 7), 11.0f);
}

TEST(Matrix4f, OperandsMayBeTheDestination) {
  // Small integers keep the float products and sums exact, so the result can be compared for
  // equality. Writing elements before all operands are read would spoil the later ones.
  Matrix4f m(1, 2, 0, 1, 0, 1, 3, 2, 4, 0, 1, 3, 0, 0, 0, 1);
  const Matrix4f expected = ReferenceProduct(m, m);
  m = m * m;
  EXPECT_EQ(m, expected);
  float raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<float>(i);
  float copy[16];
  for (int i = 0; i < 16; ++i) copy[i] = raw[i];
  TransposeMatrix4(raw, raw);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(raw[4 * r + c], copy[4 * c + r]);
  MultiplyMatrix4(raw, raw, raw);
  float v[4] = {1, 2, 3, 4};
  // Input and output are the same array; the identity must leave it unchanged.
  Matrix4f::IDENTITY.MultiplyVector4(v, v);
  EXPECT_EQ(v[3], 4.0f);
  MultiplyRowVector4(v, Matrix4f::IDENTITY.m, v);
  EXPECT_EQ(v[2], 3.0f);
}

TEST(Matrix4f, TransformPointDividesByW) {
  const Matrix4f affine = MakeTranslationMatrix({1, 2, 3}) * Matrix4f::FromScale({2, 2, 2});
  // The scale acts before the translation: 1 * 2 + 1 = 3, and likewise 4 and 5.
  mathtest::ExpectBitsEqual(affine.TransformPoint({1, 1, 1}), Vector3f(3, 4, 5));
  Matrix4f projective = Matrix4f::IDENTITY;
  // The last row becomes (0, 0, 1, 0), so w equals z. The point (2, 4, 8) is divided by 8, which
  // is exact in float and allows a tolerance of 0.
  projective(3, 2) = 1.0f;
  projective(3, 3) = 0.0f;
  ExpectVectorNear(projective.TransformPoint({2, 4, 8}), {0.25f, 0.5f, 1.0f}, 0.0f);
  // Here w is 0 and the division is carried out regardless: 2 / 0 is +inf, -4 / 0 is -inf and 0 /
  // 0 is NaN.
  const Vector3f at_zero = projective.TransformPoint({2, -4, 0});
  EXPECT_TRUE(std::isinf(at_zero.x) && at_zero.x > 0);
  EXPECT_TRUE(std::isinf(at_zero.y) && at_zero.y < 0);
  EXPECT_TRUE(std::isnan(at_zero.z));
}

TEST(Matrix4f, OrientedScaleStretchesAlongTheRotatedAxes) {
  // Scale 3 along the axis that q maps x to: R(q⁻¹) first brings that axis back to x.
  const Quaternion q = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_Z);
  Matrix4f m = MakeTranslationMatrix({1, 0, 0});
  m.ApplyOrientedScale(q, {3, 1, 1});
  const Matrix3f r = q.ToMatrix3();
  // Read from the right: rotate, scale x by 3, rotate back.
  const Matrix3f expected_linear = r.Transpose() * Matrix3f(3, 0, 0, 0, 1, 0, 0, 0, 1) * r;
  Matrix4f expected = Matrix4f::FromMatrix3(expected_linear);
  expected(0, 3) = 1.0f;
  ExpectMatrixNear(m, expected, 1e-6f);
  // The point's y of 1 is stretched to 3, then the translation adds 1 to x.
  ExpectVectorNear(m.TransformPoint({0, 1, 0}), {1, 3, 0}, 1e-6f);
}

TEST(Matrix3f, ProductsAndTransposeProduct) {
  const Matrix3f m(1, 2, 3, 4, 5, 6, 7, 8, 10);
  // The rows give 1 - 3, 4 - 6 and 7 - 10; the columns, used by the transpose product below, give
  // 1 - 7, 2 - 8 and 3 - 10.
  mathtest::ExpectBitsEqual(m.MultiplyVector({1, 0, -1}), Vector3f(-2, -2, -3));
  mathtest::ExpectBitsEqual(m.TransposeMultiplyVector({1, 0, -1}), Vector3f(-6, -6, -7));
  Matrix3f a = m;
  a = a * a;
  EXPECT_EQ(a, Matrix3f(30, 36, 45, 66, 81, 102, 109, 134, 169));
}

TEST(Matrix3fEuler, RandomAnglesComeBack) {
  mathtest::Random rng(24);
  for (int i = 0; i < 300; ++i) {
    // y stays short of HALF_PI, about 1.5708, where the three angles are no longer unique.
    const float z = rng.Uniform(-PI, PI), y = rng.Uniform(-1.5f, 1.5f), x = rng.Uniform(-PI, PI);
    float ez, ey, ex;
    EXPECT_TRUE(EulerZYX(z, y, x).ExtractEulerZYX(ez, ey, ex));
    EXPECT_NEAR(ez, z, 5e-5f);
    EXPECT_NEAR(ey, y, 5e-5f);
    EXPECT_NEAR(ex, x, 5e-5f);
  }
}

TEST(Matrix3fEuler, PolesAnswerWithXZero) {
  mathtest::Random rng(25);
  for (int i = 0; i < 50; ++i) {
    const float z = rng.Uniform(-3.0f, 3.0f);
    // Set m20 exactly: the float rotation by HALF_PI misses ±1 by rounding.
    for (float sign : {1.0f, -1.0f}) {
      // At a pole the z and x turns share one axis, so only their combination can be recovered.
      // Building the matrix with x = 0 matches the extraction's choice, and z must then come back
      // unchanged.
      Matrix3f m = EulerZYX(z, sign * HALF_PI, 0.0f);
      // This element is -sin(y), hence the opposite sign.
      m(2, 0) = -sign;
      float ez, ey, ex;
      EXPECT_FALSE(m.ExtractEulerZYX(ez, ey, ex));
      EXPECT_EQ(ey, sign * HALF_PI);
      EXPECT_EQ(ex, 0.0f);
      EXPECT_NEAR(ez, z, 1e-5f);
    }
  }
  Matrix3f nan_matrix;
  // Ordered comparisons with NaN are false; the expected outcome is the answer of the negative
  // pole.
  nan_matrix(2, 0) = std::nanf("");
  float ez, ey, ex;
  EXPECT_FALSE(nan_matrix.ExtractEulerZYX(ez, ey, ex));
  EXPECT_EQ(ey, -HALF_PI);
}

}  // namespace
