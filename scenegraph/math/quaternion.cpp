#include "scenegraph/math/quaternion.h"

#include <cmath>

#include "scenegraph/math/constants.h"

namespace {

// Arc cosine clamped to [0, PI] for arguments outside [-1, 1].
float ClampedAcos(float v) {
  if (v <= -1.0f) return PI;
  if (v >= 1.0f) return 0.0f;
  return std::acos(v);
}

// Whether opposite keys p and q stand for one rotation: sin a below eps, or
// the true angle within eps of PI while rounding of the norms moved d off -1
// (the wedge terms cancel exactly for q = -p, unlike 1 + d).
bool SameRotationOpposite(const Quaternion& p, const Quaternion& q, float d, float sin_a) {
  if (std::fabs(sin_a) < EPSILON) return true;
  if (!(d < 0.0f)) return false;
  const float pv[4] = {p.w, p.x, p.y, p.z};
  const float qv[4] = {q.w, q.x, q.y, q.z};
  float wedge = 0.0f;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      const float e = pv[i] * qv[j] - pv[j] * qv[i];
      wedge += e * e;
    }
  }
  return wedge < EPSILON * EPSILON * p.Dot(p) * q.Dot(q);
}

Vector3f VectorPart(const Quaternion& q, float c) { return {c * q.x, c * q.y, c * q.z}; }

}  // namespace

Quaternion Quaternion::Multiply(const Quaternion& p, const Quaternion& q) {
  return {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z,
          p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w};
}

Matrix3f Quaternion::ToMatrix3() const {
  return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z),        2.0f * (x * z + w * y),
          2.0f * (x * y + w * z),        1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
          2.0f * (x * z - w * y),        2.0f * (y * z + w * x),        1.0f - 2.0f * (x * x + y * y)};
}

Quaternion Quaternion::FromMatrix3(const Matrix3f& m) {
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  if (trace > 0.0f) {
    float r = std::sqrt(trace + 1.0f);
    const float w = 0.5f * r;
    r = 0.5f / r;
    return {w, (m(2, 1) - m(1, 2)) * r, (m(0, 2) - m(2, 0)) * r, (m(1, 0) - m(0, 1)) * r};
  }
  // Largest diagonal element; strict comparisons keep the lower index on ties
  // (and on NaN), so every index below stays in 0..2.
  static constexpr int kNext[3] = {1, 2, 0};
  int i = 0;
  if (m(1, 1) > m(0, 0)) i = 1;
  if (m(2, 2) > m(i, i)) i = 2;
  const int j = kNext[i];
  const int k = kNext[j];
  float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
  float v[3];
  v[i] = 0.5f * r;
  r = 0.5f / r;
  const float w = (m(k, j) - m(j, k)) * r;
  v[j] = (m(j, i) + m(i, j)) * r;
  v[k] = (m(k, i) + m(i, k)) * r;
  return {w, v[0], v[1], v[2]};
}

Quaternion Quaternion::FromAxisAngle(float angle, const Vector3f& axis) {
  const float half = 0.5f * angle;
  const float s = std::sin(half);
  return {std::cos(half), s * axis.x, s * axis.y, s * axis.z};
}

void Quaternion::ToAxisAngle(float& angle, Vector3f& axis) const {
  const float n = x * x + y * y + z * z;
  if (n > 0.0f) {
    const Vector3f unit = Vector3f(x, y, z) / std::sqrt(n);
    angle = 2.0f * ClampedAcos(w);
    axis = unit;
  } else {
    angle = 0.0f;
    axis = Vector3f::UNIT_X;
  }
}

Quaternion Quaternion::Inverse() const {
  const float n = Dot(*this);
  if (!(n > 0.0f)) return ZERO;
  return {w / n, -x / n, -y / n, -z / n};
}

Quaternion Quaternion::Exp() const {
  const float a = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(a);
  return {std::cos(a), VectorPart(*this, std::fabs(s) >= EPSILON ? s / a : 1.0f)};
}

Quaternion Quaternion::Log() const {
  float scale = 1.0f;
  if (std::fabs(w) < 1.0f) {
    const float a = ClampedAcos(w);
    const float s = std::sin(a);
    if (std::fabs(s) >= EPSILON) scale = a / s;
  }
  return {0.0f, VectorPart(*this, scale)};
}

Quaternion Quaternion::Slerp(float t, const Quaternion& p, const Quaternion& q) {
  return SlerpWithSpins(t, p, q, 0);
}

Quaternion Quaternion::SlerpWithSpins(float t, const Quaternion& p, const Quaternion& q, int spins) {
  const float d = p.Dot(q);
  const float a = ClampedAcos(d);
  if (std::fabs(a) < EPSILON) return p;
  const float sin_a = std::sin(a);
  // Opposite keys: 1/sin a would be huge and the weighted sum cancels to a
  // short or zero quaternion; both keys are one rotation, so pick one.
  if (SameRotationOpposite(p, q, d, sin_a)) return t < 0.5f ? p : q;
  const float s = 1.0f / sin_a;
  const float phase = static_cast<float>(spins) * PI * t;
  const float c0 = std::sin((1.0f - t) * a - phase) * s;
  const float c1 = std::sin(t * a + phase) * s;
  return p * c0 + q * c1;
}

Quaternion Quaternion::Squad(float t, const Quaternion& p, const Quaternion& q, const Quaternion& a,
                             const Quaternion& b, int spins) {
  const Quaternion outer = SlerpWithSpins(t, p, q, spins);
  const Quaternion inner = SlerpWithSpins(t, a, b, spins);
  return Slerp(2.0f * t * (1.0f - t), outer, inner);
}
