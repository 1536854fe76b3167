/*
 * Builds, multiplies, applies and inverts 4x4 transforms whose vectors are columns, so in a
 * product the rightmost factor acts first. Multiplication and transposition go through the raw
 * array helpers, and the 3x3 rotations of a quaternion are widened by FromMatrix3 before they join
 * a product. ApplyOrientedScale changes the matrix in place, while Inverse returns a new one and
 * signals failure with ZERO, which callers have to check for.
 */
#include "scenegraph/math/matrix4f.h"

#include <cmath>

#include "scenegraph/math/matrix_arrays.h"
#include "scenegraph/math/quaternion.h"

Matrix4f Matrix4f::FromMatrix3(const Matrix3f& r) {
  return {r.m[0], r.m[1], r.m[2], 0, r.m[3], r.m[4], r.m[5], 0, r.m[6], r.m[7], r.m[8], 0, 0, 0, 0, 1};
}

Matrix4f Matrix4f::FromScale(const Vector3f& s) {
  return {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1};
}

Matrix4f MakeTranslationMatrix(const Vector3f& t) {
  return {1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1};
}

Matrix4f Matrix4f::Multiply(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f r;
  MultiplyMatrix4(a.m, b.m, r.m);
  return r;
}

void Matrix4f::MultiplyVector4(const float* v, float* out) const {
  // Rows are gathered in r first: with out equal to v, storing out[0] early would feed a changed
  // v[0] to the remaining rows.
  float r[4];
  for (int i = 0; i < 4; ++i) r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
  for (int i = 0; i < 4; ++i) out[i] = r[i];
}

Matrix4f Matrix4f::Transpose() const {
  Matrix4f r;
  TransposeMatrix4(m, r.m);
  return r;
}

Vector3f Matrix4f::TransformPoint(const Vector3f& p) const {
  // For an affine matrix the last row makes w exactly 1 for finite points, so the division matters
  // only for projective ones.
  const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
  return {(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w,
          (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w,
          (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]) / w};
}

void Matrix4f::ApplyOrientedScale(const Quaternion& q, const Vector3f& s) {
  // Along unrotated axes the products by the identity add only zeros, so
  // scaling the columns gives the same matrix for a fraction of the work.
  if (q.IsExactIdentityRotation()) {
    if (s == Vector3f(1.0f, 1.0f, 1.0f)) return;
    // All four rows are scaled, including the last, so that a projective matrix also matches the
    // full product.
    for (int row = 0; row < 4; ++row) {
      m[4 * row] *= s.x;
      m[4 * row + 1] *= s.y;
      m[4 * row + 2] *= s.z;
    }
    return;
  }
  // Read from the right, a vector is turned by q, scaled along the coordinate axes, turned back
  // and then passed through the old matrix.
  const Matrix4f rotation = FromMatrix3(q.ToMatrix3());
  const Matrix4f inverse_rotation = FromMatrix3(q.Inverse().ToMatrix3());
  *this = *this * inverse_rotation * FromScale(s) * rotation;
}

Matrix4f Matrix4f::Inverse() const {
  // a0 to a5 are the 2x2 minors of rows 0 and 1, b0 to b5 those of rows 2 and 3, both over column
  // pairs 01, 02, 03, 12, 13, 23. The determinant pairs each minor with the one over the other two
  // columns.
  const float a0 = m[0] * m[5] - m[4] * m[1];
  const float a1 = m[0] * m[6] - m[4] * m[2];
  const float a2 = m[0] * m[7] - m[4] * m[3];
  const float a3 = m[1] * m[6] - m[5] * m[2];
  const float a4 = m[1] * m[7] - m[5] * m[3];
  const float a5 = m[2] * m[7] - m[6] * m[3];
  const float b0 = m[8] * m[13] - m[12] * m[9];
  const float b1 = m[8] * m[14] - m[12] * m[10];
  const float b2 = m[8] * m[15] - m[12] * m[11];
  const float b3 = m[9] * m[14] - m[13] * m[10];
  const float b4 = m[9] * m[15] - m[13] * m[11];
  const float b5 = m[10] * m[15] - m[14] * m[11];
  const float det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
  // Only an exact zero is singular: a small uniform scale has a tiny but
  // perfectly usable determinant.
  if (det == 0.0f) return ZERO;

  Matrix4f r(+m[5] * b5 - m[6] * b4 + m[7] * b3, -m[1] * b5 + m[2] * b4 - m[3] * b3,
             +m[13] * a5 - m[14] * a4 + m[15] * a3, -m[9] * a5 + m[10] * a4 - m[11] * a3,
             -m[4] * b5 + m[6] * b2 - m[7] * b1, +m[0] * b5 - m[2] * b2 + m[3] * b1,
             -m[12] * a5 + m[14] * a2 - m[15] * a1, +m[8] * a5 - m[10] * a2 + m[11] * a1,
             +m[4] * b4 - m[5] * b2 + m[7] * b0, -m[0] * b4 + m[1] * b2 - m[3] * b0,
             +m[12] * a4 - m[13] * a2 + m[15] * a0, -m[8] * a4 + m[9] * a2 - m[11] * a0,
             -m[4] * b3 + m[5] * b1 - m[6] * b0, +m[0] * b3 - m[1] * b1 + m[2] * b0,
             -m[12] * a3 + m[13] * a1 - m[14] * a0, +m[8] * a3 - m[9] * a1 + m[10] * a0);
  // A uniform 3x3 scale of 0.001 has determinant 1e-9 and still inverts to 1000. For a far smaller
  // determinant the reciprocal can overflow, which the check on each element catches.
  const float inv_det = 1.0f / det;
  for (float& e : r.m) {
    e *= inv_det;
    if (!std::isfinite(e)) return ZERO;
  }
  return r;
}
