/*
 * Evaluates a spline whose segments are cubics computed once, in the constructor, from the keys
 * and their tension, continuity and bias. The evaluators turn a time into a segment and a local
 * parameter u through Locate and then read that segment's four coefficients. The segment functions
 * take time offsets instead and convert them by the segment's span. Speed feeds the numeric arc
 * length, while the variation is integrated as a polynomial.
 */
#include "scenegraph/math/tcb_curve.h"

#include "scenegraph/math/polynomial.h"
#include "scenegraph/math/romberg.h"

// The base class is initialised before the members, so the null tests see the arrays before they
// are moved from. One missing array makes the count 0.
TCBCurve::TCBCurve(int segment_count, std::unique_ptr<float[]> times, std::unique_ptr<Vector3f[]> points,
                   std::unique_ptr<float[]> tension, std::unique_ptr<float[]> continuity,
                   std::unique_ptr<float[]> bias)
    : SegmentedCurve(points && tension && continuity && bias ? segment_count : 0, std::move(times)),
      points_(std::move(points)),
      tension_(std::move(tension)),
      continuity_(std::move(continuity)),
      bias_(std::move(bias)) {
  // The count is read back from the base class, which may hold 0 instead of the argument; the
  // coefficient arrays then stay null, and the evaluators test the count before touching them.
  const int n = SegmentCount();
  if (n < 1) return;
  a_ = std::make_unique<Vector3f[]>(n);
  b_ = std::make_unique<Vector3f[]>(n);
  c_ = std::make_unique<Vector3f[]>(n);
  d_ = std::make_unique<Vector3f[]>(n);
  for (int i = 0; i < n; ++i) ComputeSegment(i);
}

TCBCurve::~TCBCurve() = default;

void TCBCurve::ComputeSegment(int i) {
  const int n = SegmentCount();
  const float* t = Times();
  const Vector3f* p = points_.get();
  // The first segment has no key before it and the last none after it: each
  // uses its own end point there (both rules apply to a single segment).
  const int k1 = i;
  const int k2 = i + 1;
  const int k0 = i == 0 ? k1 : i - 1;
  const int k3 = i == n - 1 ? k2 : i + 2;

  // These factors adjust the tangents for uneven key spacing. Even spacing gives 1; for keys at 0,
  // 1 and 3, f1 of the segment from 1 to 3 is 2 * 2 / 3, about 1.33. In the first segment k0
  // equals k1, so f1 is 2 and makes up for the vanished difference p[k1] - p[k0].
  const float f1 = 2.0f * (t[k2] - t[k1]) / (t[k2] - t[k0]);
  const float f2 = 2.0f * (t[k2] - t[k1]) / (t[k3] - t[k1]);
  const float t1 = tension_[k1], c1 = continuity_[k1], b1 = bias_[k1];
  const float t2 = tension_[k2], c2 = continuity_[k2], b2 = bias_[k2];

  const Vector3f out_tangent = (p[k1] - p[k0]) * (0.5f * (1.0f - t1) * (1.0f + b1) * (1.0f + c1) * f1) +
                               (p[k2] - p[k1]) * (0.5f * (1.0f - t1) * (1.0f - b1) * (1.0f - c1) * f1);
  const Vector3f in_tangent = (p[k2] - p[k1]) * (0.5f * (1.0f - t2) * (1.0f + b2) * (1.0f - c2) * f2) +
                              (p[k3] - p[k2]) * (0.5f * (1.0f - t2) * (1.0f - b2) * (1.0f + c2) * f2);
  const Vector3f delta = p[k2] - p[k1];
  a_[i] = p[k1];
  b_[i] = out_tangent;
  // The coefficients follow from the end conditions: the cubic reaches p[k2] at u = 1 with
  // in_tangent as its slope there.
  c_[i] = delta * 3.0f - out_tangent * 2.0f - in_tangent;
  d_[i] = out_tangent + in_tangent - delta * 2.0f;
}

void TCBCurve::Locate(float t, int& segment, float& u) const {
  float offset;
  Lookup(t, segment, offset);
  // For a segment from time 2 to 6, t = 3 has offset 1 and span 4, so u is 0.25.
  u = offset / Span(segment);
}

Vector3f TCBCurve::Position(float t) const {
  if (SegmentCount() < 1) return Vector3f::ZERO;
  int i;
  float u;
  Locate(t, i, u);
  return a_[i] + (b_[i] + (c_[i] + d_[i] * u) * u) * u;
}

// The derivative is taken by u, not by time, as are the two below; SegmentSpeed is the one that
// divides by the span.
Vector3f TCBCurve::FirstDerivative(float t) const {
  if (SegmentCount() < 1) return Vector3f::ZERO;
  int i;
  float u;
  Locate(t, i, u);
  return b_[i] + (c_[i] * 2.0f + d_[i] * (3.0f * u)) * u;
}

Vector3f TCBCurve::SecondDerivative(float t) const {
  if (SegmentCount() < 1) return Vector3f::ZERO;
  int i;
  float u;
  Locate(t, i, u);
  return c_[i] * 2.0f + d_[i] * (6.0f * u);
}

Vector3f TCBCurve::ThirdDerivative(float t) const {
  if (SegmentCount() < 1) return Vector3f::ZERO;
  int i;
  float u;
  Locate(t, i, u);
  return d_[i] * 6.0f;
}

float TCBCurve::SegmentSpeed(int i, float x) const {
  // The cubic runs over u = x / span, so |dP/dt| = |dP/du| / span.
  const float span = Span(i);
  const float u = x / span;
  return (b_[i] + (c_[i] * 2.0f + d_[i] * (3.0f * u)) * u).Length() / span;
}

namespace {

// Carries the curve and segment through the integrator's untyped data pointer.
struct SpeedArgs {
  const TCBCurve* curve;
  int segment;
};

float SpeedAt(float x, void* data) {
  const auto* args = static_cast<const SpeedArgs*>(data);
  return args->curve->SegmentSpeed(args->segment, x);
}

}  // namespace

float TCBCurve::SegmentLength(int i, float x0, float x1) const {
  SpeedArgs args{this, i};
  // The speed is the root of a quartic in x, so its integral is found numerically.
  return IntegrateRomberg(x0, x1, SpeedAt, &args);
}

float TCBCurve::SegmentVariation(int i, float x0, float x1, const Vector3f& point,
                                 const Vector3f& slope) const {
  // The cubic rewritten in the time offset x = u·span, so that it matches the line.
  const float span = Span(i);
  const float s1 = 1.0f / span;
  const float s2 = s1 * s1;
  const float s3 = s2 * s1;
  Polynomial sum(0);
  for (int axis = 0; axis < 3; ++axis) {
    Polynomial diff(3);
    diff[0] = point[axis] - a_[i][axis];
    diff[1] = slope[axis] - b_[i][axis] * s1;
    diff[2] = -c_[i][axis] * s2;
    diff[3] = -d_[i][axis] * s3;
    // Each squared difference has degree 6 and the axes add up to the squared distance, so the
    // integral needs no sampling.
    sum = sum + diff * diff;
  }
  const Polynomial integral = sum.Integral();
  return integral.Evaluate(x1) - integral.Evaluate(x0);
}
