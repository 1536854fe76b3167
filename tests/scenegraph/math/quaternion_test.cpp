/*
 * Tests quaternion products, conversions, interpolation, exponential and logarithm, mostly by
 * turning results into matrices or comparing them with known values. The property tests draw
 * random unit quaternions and check identities that should hold for them; the remaining tests fix
 * edge cases with numbers worked out by hand. Since q and -q describe one rotation, a test
 * compares matrices or allows either sign where the sign is not settled, and compares components
 * directly where it is.
 */
#include <cmath>

#include "tests/scenegraph/math/math_test_support.h"

namespace {

using mathtest::ExpectMatrixNear;
using mathtest::ExpectQuaternionNear;
using mathtest::ExpectVectorNear;

// Double-precision rotation about a unit axis (Rodrigues), the oracle for both
// axis-angle constructions.
Matrix3f ReferenceRotation(const Vector3f& axis, double angle) {
  // The axis must have unit length. For z and a quarter turn, c = 0, s = 1 and t = 1, so the first
  // row is 0, -1, 0. Narrowing happens last, so the intermediate steps carry no float rounding.
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  return Matrix3f(static_cast<float>(c + t * x * x), static_cast<float>(t * x * y - s * z),
                  static_cast<float>(t * x * z + s * y), static_cast<float>(t * x * y + s * z),
                  static_cast<float>(c + t * y * y), static_cast<float>(t * y * z - s * x),
                  static_cast<float>(t * x * z - s * y), static_cast<float>(t * y * z + s * x),
                  static_cast<float>(c + t * z * z));
}

double Determinant(const Matrix3f& m) {
  // One factor of each product is widened first; otherwise the multiplication would run in float
  // and lose digits before the subtraction.
  return static_cast<double>(m(0, 0)) * (static_cast<double>(m(1, 1)) * m(2, 2) - static_cast<double>(m(1, 2)) * m(2, 1)) -
         static_cast<double>(m(0, 1)) * (static_cast<double>(m(1, 0)) * m(2, 2) - static_cast<double>(m(1, 2)) * m(2, 0)) +
         static_cast<double>(m(0, 2)) * (static_cast<double>(m(1, 0)) * m(2, 1) - static_cast<double>(m(1, 1)) * m(2, 0));
}

float Norm(const Quaternion& q) { return std::sqrt(q.Dot(q)); }

// q or -q, whichever is closer to the expected value.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tol) {
  // A matrix does not record which of the two signs produced it, so a quaternion recovered from
  // one may come back negated. A negative dot product means the negated one is nearer.
  ExpectQuaternionNear(actual.Dot(expected) < 0.0f ? actual.Negate() : actual, expected, tol);
}

TEST(QuaternionProperties, ProductMatchesMatrixProduct) {
  mathtest::Random rng(11);
  for (int i = 0; i < 300; ++i) {
    const Quaternion p = rng.UnitQuaternion();
    const Quaternion q = rng.UnitQuaternion();
    // Also fixes the order of the factors: rotations about different axes do not commute, so a
    // reversed product would fail.
    ExpectMatrixNear((p * q).ToMatrix3(), p.ToMatrix3() * q.ToMatrix3(), 2e-6f);
  }
}

TEST(QuaternionProperties, MatrixIsOrthonormalWithDeterminantOne) {
  mathtest::Random rng(12);
  for (int i = 0; i < 300; ++i) {
    const Matrix3f r = rng.UnitQuaternion().ToMatrix3();
    ExpectMatrixNear(r * r.Transpose(), Matrix3f::IDENTITY, 2e-6f);
    // A mirror passes the orthonormality check as well; only the determinant tells it from a
    // rotation.
    EXPECT_NEAR(Determinant(r), 1.0, 3e-6);
  }
}

TEST(QuaternionProperties, FromMatrixRecoversTheQuaternion) {
  mathtest::Random rng(13);
  for (int i = 0; i < 300; ++i) {
    const Quaternion q = rng.UnitQuaternion();
    ExpectSameRotation(Quaternion::FromMatrix3(q.ToMatrix3()), q, 3e-6f);
  }
  // Rotations near PI make the trace negative and pick each diagonal branch.
  const Vector3f axes[] = {Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z};
  for (const Vector3f& main_axis : axes) {
    for (int i = 0; i < 50; ++i) {
      // The main axis still dominates after this small offset, so its diagonal element is the
      // largest one.
      Vector3f axis = main_axis + rng.InBox(0.2f);
      axis.Normalize();
      const Quaternion q = Quaternion::FromAxisAngle(PI - rng.Uniform(0.0f, 0.3f), axis);
      const Matrix3f m = q.ToMatrix3();
      // The trace is 1 + 2·cos(angle), at most about -0.91 for angles within 0.3 of PI. The
      // assertion guards that the inputs really reach the negative-trace path.
      ASSERT_LE(m(0, 0) + m(1, 1) + m(2, 2), 0.0f);
      ExpectSameRotation(Quaternion::FromMatrix3(m), q, 3e-6f);
    }
  }
}

TEST(QuaternionProperties, AxisAngleRoundTripAndAgreesWithMatrix) {
  mathtest::Random rng(14);
  for (int i = 0; i < 300; ++i) {
    const Vector3f axis = rng.UnitVector();
    // Stays away from 0 and 2π, where the vector part vanishes and no axis can be recovered.
    const float angle = rng.Uniform(0.01f, 2.0f * PI - 0.01f);
    const Quaternion q = Quaternion::FromAxisAngle(angle, axis);
    float angle_back;
    Vector3f axis_back;
    q.ToAxisAngle(angle_back, axis_back);
    EXPECT_NEAR(angle_back, angle, 2e-3f);  // acos is ill-conditioned near 0 and 2π
    ExpectVectorNear(axis_back, axis, 1e-3f);
    const Matrix3f reference = ReferenceRotation(axis, angle);
    // The two constructions take their arguments in opposite order: the matrix wants the axis
    // first, the quaternion the angle first.
    ExpectMatrixNear(Matrix3f::FromAxisAngle(axis, angle), reference, 2e-6f);
    ExpectMatrixNear(q.ToMatrix3(), reference, 2e-6f);
  }
}

TEST(QuaternionProperties, SlerpStaysUnitAndHitsTheKeys) {
  mathtest::Random rng(15);
  for (int i = 0; i < 300; ++i) {
    const Quaternion p = rng.UnitQuaternion();
    const Quaternion q = rng.UnitQuaternion();
    // Compared without allowing a sign change: Slerp must return the keys as given, even if their
    // dot product is negative.
    ExpectQuaternionNear(Quaternion::Slerp(0.0f, p, q), p, 1e-6f);
    ExpectQuaternionNear(Quaternion::Slerp(1.0f, p, q), q, 2e-6f);
    for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) EXPECT_NEAR(Norm(Quaternion::Slerp(t, p, q)), 1.0f, 2e-5f);
  }
}

TEST(QuaternionProperties, OppositeKeysGiveOneOfThemNotACancelledSum) {
  mathtest::Random rng(16);
  // Halves are exact in float, so the dot product of this key with its negation is exactly -1;
  // random keys only come close.
  const Quaternion half(0.5f, 0.5f, 0.5f, 0.5f);
  for (int i = 0; i < 50; ++i) {
    const Quaternion p = i == 0 ? half : rng.UnitQuaternion();
    const Quaternion q = p.Negate();
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      SCOPED_TRACE(t);
      // The keys are PI apart on the sphere, where the sine that Slerp's weights divide by
      // vanishes and p and q cancel in a sum. Both keys have the same matrix, so the matrix check
      // accepts either one.
      const Quaternion s = Quaternion::Slerp(t, p, q);
      EXPECT_NEAR(Norm(s), 1.0f, 1e-6f);
      ExpectMatrixNear(s.ToMatrix3(), p.ToMatrix3(), 1e-6f);
      const Quaternion spun = Quaternion::SlerpWithSpins(t, p, q, 2);
      EXPECT_NEAR(Norm(spun), 1.0f, 1e-6f);
      const Quaternion squad = Quaternion::Squad(t, p, q, p, q, 1);
      EXPECT_NEAR(Norm(squad), 1.0f, 1e-6f);
      ExpectMatrixNear(squad.ToMatrix3(), p.ToMatrix3(), 1e-6f);
    }
    // Below t = 0.5 the result is the first key, from 0.5 on the second, with no blending.
    EXPECT_EQ(Quaternion::Slerp(0.4f, p, q), p);
    EXPECT_EQ(Quaternion::Slerp(0.5f, p, q), q);
  }
  // Keys a little short of opposite still interpolate along their arc.
  const Quaternion p(1, 0, 0, 0);
  const Quaternion q(std::cos(PI - 0.01f), std::sin(PI - 0.01f), 0, 0);
  const Quaternion mid = Quaternion::Slerp(0.5f, p, q);
  EXPECT_NEAR(Norm(mid), 1.0f, 1e-4f);
  // Half of the arc is just under a quarter circle, so w is about 0.005. Returning either key
  // would give w near 1 or -1.
  EXPECT_NEAR(mid.w, std::cos(0.5f * (PI - 0.01f)), 1e-4f);
}

TEST(Quaternion, EdgeCases) {
  // The zero quaternion is no rotation, yet it must convert to exactly the identity.
  EXPECT_EQ(Quaternion::ZERO.ToMatrix3(), Matrix3f::IDENTITY);
  EXPECT_EQ(Quaternion::FromMatrix3(Matrix3f::IDENTITY), Quaternion(1, 0, 0, 0));
  // PI about y: trace -1, m11 the largest diagonal element.
  ExpectQuaternionNear(Quaternion::FromMatrix3(Matrix3f::FromAxisAngle(Vector3f::UNIT_Y, PI)),
                       Quaternion(0, 0, 1, 0), 1e-6f);

  const Quaternion p(0.6f, 0.8f, 0, 0);
  // Equal keys have angle 0 and therefore sine 0; the result must be the key itself, not 0/0.
  EXPECT_EQ(Quaternion::Slerp(0.3f, p, p), p);
  const float r = std::sqrt(0.5f);
  ExpectQuaternionNear(Quaternion::Slerp(0.5f, {1, 0, 0, 0}, {0, 1, 0, 0}), {r, r, 0, 0}, 1e-6f);
  // p·q < 0: no flip, the longer arc passes through the far side.
  const Quaternion q(-0.6f, 0.8f, 0, 0);
  // The midpoint is the normalised sum: (0.4, 0.8) / 0.8944 = (0.447, 0.894). Flipping q to take
  // the shorter arc would give (0.894, -0.447) instead.
  const Quaternion mid = Quaternion::Slerp(0.5f, {1, 0, 0, 0}, q);
  ExpectQuaternionNear(mid, {0.4472136f, 0.8944272f, 0, 0}, 1e-6f);

  float angle;
  Vector3f axis;
  // w = -1 gives 2·acos(-1) = 2π, and the axis comes from the short but non-zero vector part.
  Quaternion(-1, 0, 0, 0.001f).ToAxisAngle(angle, axis);
  EXPECT_FLOAT_EQ(angle, 2.0f * PI);
  ExpectVectorNear(axis, Vector3f::UNIT_Z, 1e-6f);
  // With no vector part there is no axis to recover, so the angle is 0 and the axis falls back to
  // x, whatever w is.
  Quaternion(0.3f, 0, 0, 0).ToAxisAngle(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, Vector3f::UNIT_X);
  // w = 2 lies outside the domain of acos; the result must be 0, not NaN.
  Quaternion(2.0f, 0, 1, 0).ToAxisAngle(angle, axis);
  EXPECT_EQ(angle, 0.0f);

  EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
  // The squared length is 30, so conjugating alone would give 30 instead of the identity.
  ExpectQuaternionNear(Quaternion(1, 2, 3, 4).Inverse() * Quaternion(1, 2, 3, 4), Quaternion::IDENTITY, 1e-6f);
}

TEST(Quaternion, ExpAndLogAreInverseOnUnitQuaternions) {
  mathtest::Random rng(17);
  for (int i = 0; i < 200; ++i) {
    Quaternion q = rng.UnitQuaternion();
    // With w ≥ 0 the angle acos(w) is at most PI/2, which keeps clear of w = -1, where the vector
    // part vanishes although the angle does not.
    if (q.w < 0) q = q.Negate();
    const Quaternion log = q.Log();
    EXPECT_EQ(log.w, 0.0f);
    ExpectQuaternionNear(log.Exp(), q, 2e-5f);
  }
  // Tiny angles keep the vector part as it is.
  EXPECT_EQ(Quaternion(0, 1e-8f, 0, 0).Exp(), Quaternion(1, 1e-8f, 0, 0));
  // w = 1 means angle 0, so the vector part is copied rather than scaled by angle/sine.
  EXPECT_EQ(Quaternion(1, 0.5f, 0, 0).Log(), Quaternion(0, 0.5f, 0, 0));
  ExpectQuaternionNear(Quaternion(0, HALF_PI, 0, 0).Exp(), {0, 1, 0, 0}, 1e-6f);
}

TEST(Quaternion, SpinsAndSquad) {
  const Quaternion p = Quaternion::IDENTITY;
  const Quaternion q = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_Z);
  for (int spins : {0, 1, 2}) {
    SCOPED_TRACE(spins);
    ExpectQuaternionNear(Quaternion::SlerpWithSpins(0, p, q, spins), p, 1e-6f);
    // Each spin adds PI on the sphere, which leads from q to -q, so an odd count ends on the
    // negated key.
    ExpectQuaternionNear(Quaternion::SlerpWithSpins(1, p, q, spins), spins % 2 ? q.Negate() : q, 2e-6f);
    EXPECT_NEAR(Norm(Quaternion::SlerpWithSpins(0.3f, p, q, spins)), 1.0f, 1e-5f);
  }
  // The keys are PI/4 apart on the sphere; one spin adds PI·t, so half-way
  // lies PI/8 + PI/2 from p.
  const Quaternion mid = Quaternion::SlerpWithSpins(0.5f, p, q, 1);
  // p is the identity, so the dot product is w of the midpoint. PI/8 + PI/2 is below PI, so acos
  // can return it unchanged.
  EXPECT_NEAR(std::acos(mid.Dot(p)), PI / 8.0f + HALF_PI, 1e-5f);
  const Quaternion a = Quaternion::FromAxisAngle(0.2f, Vector3f::UNIT_X);
  const Quaternion b = Quaternion::FromAxisAngle(-0.2f, Vector3f::UNIT_Y);
  // The inner weight 2t(1 - t) is 0 at both ends, so a and b have no influence there.
  ExpectQuaternionNear(Quaternion::Squad(0, p, q, a, b, 0), p, 1e-6f);
  ExpectQuaternionNear(Quaternion::Squad(1, p, q, a, b, 0), q, 2e-6f);
  // At t = 0.5 the weight of the inner pair is 2t(1 - t) = 0.5.
  const Quaternion expected =
      Quaternion::Slerp(0.5f, Quaternion::Slerp(0.5f, p, q), Quaternion::Slerp(0.5f, a, b));
  ExpectQuaternionNear(Quaternion::Squad(0.5f, p, q, a, b, 0), expected, 1e-7f);
}

TEST(Quaternion, NonRotationsStayInBounds) {
  const float nan = std::nanf("");
  // Every comparison with NaN is false, yet the search for the largest diagonal element must still
  // end on a valid index. The negated identity has trace -3 and a three-way tie; the last matrix
  // has its largest diagonal element, -3, in the middle.
  const Matrix3f odd[] = {
      Matrix3f(), Matrix3f(-1, 0, 0, 0, -1, 0, 0, 0, -1), Matrix3f(nan, 0, 0, 0, nan, 0, 0, 0, nan),
      Matrix3f(-5, 7, 1, 2, -3, 9, 4, 4, -8)};
  for (const Matrix3f& m : odd) {
    const Quaternion q = Quaternion::FromMatrix3(m);
    (void)q;  // finite or not a number; the sanitizer checks the indexing
  }
  const Quaternion s = Quaternion::Slerp(nan, Quaternion::IDENTITY, {0, 1, 0, 0});
  EXPECT_TRUE(std::isnan(s.w));
}

}  // namespace
