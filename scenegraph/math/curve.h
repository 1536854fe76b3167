// A 3D curve over the time interval [min time, max time].
#pragma once

#include "scenegraph/math/vector3f.h"

class Curve {
 public:
  Curve(float min_time, float max_time) : min_time_(min_time), max_time_(max_time) {}
  virtual ~Curve() = default;
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;

  virtual Vector3f Position(float t) const = 0;
  virtual Vector3f FirstDerivative(float t) const = 0;
  virtual Vector3f SecondDerivative(float t) const = 0;
  virtual Vector3f ThirdDerivative(float t) const = 0;
  // Arc length between the times t0 <= t1.
  virtual float Length(float t0, float t1) = 0;
  // The time at which the arc length from the start reaches length; MAX_FLOAT
  // when Newton's method does not reach the tolerance in the given iterations.
  virtual float TimeForLength(float length, int iterations, float tolerance) = 0;
  // Integrated squared distance of the curve from the line through p0 at t0 and
  // p1 at t1; a null point means the curve's own position there.
  virtual float Variation(float t0, float t1, const Vector3f* p0, const Vector3f* p1) = 0;

  // out[i] = Position(t0 + i·(t1 - t0)/(count - 1)); a count of 0 or less writes
  // nothing and a count of 1 writes Position(t0).
  void SamplePositions(float t0, float t1, int count, Vector3f* out) const;

  float MinTime() const { return min_time_; }
  float MaxTime() const { return max_time_; }

 protected:
  float min_time_;
  float max_time_;
};
