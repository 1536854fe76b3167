// A curve made of segments between ascending key times. The length, time and
// variation operations take bounds as time offsets within a segment (0 to the
// segment's time span) and measure in time, so lengths are true arc lengths.
#pragma once
#include <memory>

#include "scenegraph/math/curve.h"

class SegmentedCurve : public Curve {
 public:
  // Takes the segment_count + 1 key times; a count below 1 makes an empty curve.
  SegmentedCurve(int segment_count, std::unique_ptr<float[]> times);
  ~SegmentedCurve() override;

  float Length(float t0, float t1) override;
  float TimeForLength(float length, int iterations, float tolerance) override;
  float Variation(float t0, float t1, const Vector3f* p0, const Vector3f* p1) override;

  // Speed |dP/dt| at time offset x into the segment.
  virtual float SegmentSpeed(int segment, float x) const = 0;
  // Arc length between the offsets x0 and x1.
  virtual float SegmentLength(int segment, float x0, float x1) const = 0;
  // Integral over [x0, x1] of |point + slope·x - P(x)|².
  virtual float SegmentVariation(int segment, float x0, float x1, const Vector3f& point,
                                 const Vector3f& slope) const = 0;

  int SegmentCount() const { return segment_count_; }
  const float* Times() const { return times_.get(); }

 protected:
  // Segment and offset of t: below the start (or not a number) the start of
  // segment 0, beyond the end the end of the last segment.
  void Lookup(float t, int& segment, float& offset) const;
  float Span(int segment) const { return times_[segment + 1] - times_[segment]; }

 private:
  void BuildLengths();

  int segment_count_;
  std::unique_ptr<float[]> times_;
  // Key times in order (none falling, none not a number): the lookup may halve.
  bool ascending_ = false;
  std::unique_ptr<float[]> lengths_;
  std::unique_ptr<float[]> accumulated_;
};
