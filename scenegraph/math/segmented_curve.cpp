/*
 * Maps between time and arc length on a curve made of consecutive segments, each evaluated in its
 * own local time. Lookup turns a global time into a segment and offset, which Length and Variation
 * use to add up partial and whole segments. Length and TimeForLength first call BuildLengths,
 * which fills the length tables once and keeps them for later calls.
 */
#include "scenegraph/math/segmented_curve.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/math/constants.h"

// times must hold segment_count + 1 entries; without an array or a positive count the curve has no
// segments.
SegmentedCurve::SegmentedCurve(int segment_count, std::unique_ptr<float[]> times)
    : Curve(0.0f, 0.0f), segment_count_(times && segment_count > 0 ? segment_count : 0), times_(std::move(times)) {
  if (segment_count_ > 0) {
    min_time_ = times_[0];
    max_time_ = times_[segment_count_];
    ascending_ = true;
    for (int i = 0; i < segment_count_; ++i) ascending_ = ascending_ && times_[i] <= times_[i + 1];
  }
}

SegmentedCurve::~SegmentedCurve() = default;

void SegmentedCurve::Lookup(float t, int& segment, float& offset) const {
  const int n = segment_count_;
  const float* times = times_.get();
  // Written so that a time that is not a number takes the first branch.
  if (!(t > times[0])) {
    segment = 0;
    offset = 0.0f;
  } else if (t >= times[n]) {
    segment = n - 1;
    offset = times[n] - times[n - 1];
  } else {
    // The first segment whose end lies beyond t; halving finds the same one
    // as the walk over ascending times, in steps a long curve can afford.
    int i = 0;
    if (ascending_) {
      // A time on a boundary belongs to the later segment: with times 0, 1, 3 and t = 1 this gives
      // i = 1 and offset 0.
      i = static_cast<int>(std::upper_bound(times + 1, times + n, t) - (times + 1));
    } else {
      while (i < n - 1 && !(t < times[i + 1])) ++i;
    }
    segment = i;
    offset = t - times[i];
  }
}

void SegmentedCurve::BuildLengths() {
  if (lengths_) return;
  const int n = segment_count_;
  lengths_ = std::make_unique<float[]>(n);
  accumulated_ = std::make_unique<float[]>(n);
  for (int i = 0; i < n; ++i) {
    lengths_[i] = SegmentLength(i, 0.0f, Span(i));
    accumulated_[i] = i == 0 ? lengths_[0] : accumulated_[i - 1] + lengths_[i];
  }
}

float SegmentedCurve::Length(float t0, float t1) {
  if (segment_count_ < 1) return 0.0f;
  BuildLengths();
  int i0, i1;
  float x0, x1;
  Lookup(t0, i0, x0);
  Lookup(t1, i1, x1);
  if (i0 >= i1) return SegmentLength(i0, x0, x1);
  float sum = 0.0f;
  for (int i = i0 + 1; i < i1; ++i) sum += lengths_[i];
  return sum + SegmentLength(i0, x0, Span(i0)) + SegmentLength(i1, 0.0f, x1);
}

float SegmentedCurve::TimeForLength(float length, int iterations, float tolerance) {
  if (segment_count_ < 1) return min_time_;
  BuildLengths();
  const int n = segment_count_;
  if (length <= 0.0f) return min_time_;
  if (length >= accumulated_[n - 1]) return max_time_;
  int i = 0;
  while (i < n && !(length < accumulated_[i])) ++i;
  // Reached when a comparison involved a value that is not a number, since the range tests above
  // cover the rest.
  if (i == n) return times_[n];
  const float distance = i == 0 ? length : length - accumulated_[i - 1];
  const float segment_length = i == 0 ? accumulated_[0] : accumulated_[i] - accumulated_[i - 1];
  // The first guess assumes constant speed: 5 of 10 units over a span of 2 starts at 1. Newton
  // steps then divide the length error by the speed, the derivative of length.
  float x = Span(i) * distance / segment_length;
  for (int k = 0; k < iterations; ++k) {
    const float error = SegmentLength(i, 0.0f, x) - distance;
    if (std::fabs(error) <= tolerance) return times_[i] + x;
    x -= error / SegmentSpeed(i, x);
  }
  // MAX_FLOAT signals that the iterations ran out.
  return MAX_FLOAT;
}

float SegmentedCurve::Variation(float t0, float t1, const Vector3f* p0, const Vector3f* p1) {
  if (segment_count_ < 1) return 0.0f;
  const Vector3f start = p0 ? *p0 : Position(t0);
  const Vector3f end = p1 ? *p1 : Position(t1);
  const Vector3f slope = (end - start) / (t1 - t0);
  int i0, i1;
  float x0, x1;
  Lookup(t0, i0, x0);
  Lookup(t1, i1, x1);
  auto part = [&](int i, float xa, float xb) {
    // Each segment starts at local time 0, so it gets the chord's point at its own start time.
    const Vector3f point = start + slope * (times_[i] - t0);
    return SegmentVariation(i, xa, xb, point, slope);
  };
  if (i0 >= i1) return part(i0, x0, x1);
  float sum = part(i0, x0, Span(i0));
  for (int i = i0 + 1; i < i1; ++i) sum += part(i, 0.0f, Span(i));
  return sum + part(i1, 0.0f, x1);
}
