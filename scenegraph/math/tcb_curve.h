// Kochanek-Bartels (tension, continuity, bias) cubic spline through keyed points.
#pragma once
#include <memory>

#include "scenegraph/math/segmented_curve.h"

class TCBCurve : public SegmentedCurve {
 public:
  // Takes ownership of the five arrays of segment_count + 1 entries each and
  // computes every segment's cubic.
  TCBCurve(int segment_count, std::unique_ptr<float[]> times, std::unique_ptr<Vector3f[]> points,
           std::unique_ptr<float[]> tension, std::unique_ptr<float[]> continuity,
           std::unique_ptr<float[]> bias);
  ~TCBCurve() override;

  Vector3f Position(float t) const override;
  Vector3f FirstDerivative(float t) const override;
  Vector3f SecondDerivative(float t) const override;
  Vector3f ThirdDerivative(float t) const override;

  float SegmentSpeed(int segment, float x) const override;
  float SegmentLength(int segment, float x0, float x1) const override;
  float SegmentVariation(int segment, float x0, float x1, const Vector3f& point,
                         const Vector3f& slope) const override;

  // Segment i is P_i(u) = A_i + B_i·u + C_i·u² + D_i·u³ over u in [0, 1].
  const Vector3f* A() const { return a_.get(); }
  const Vector3f* B() const { return b_.get(); }
  const Vector3f* C() const { return c_.get(); }
  const Vector3f* D() const { return d_.get(); }

 private:
  void ComputeSegment(int segment);
  // Segment and local parameter u of t.
  void Locate(float t, int& segment, float& u) const;

  std::unique_ptr<Vector3f[]> points_;
  std::unique_ptr<float[]> tension_;
  std::unique_ptr<float[]> continuity_;
  std::unique_ptr<float[]> bias_;
  std::unique_ptr<Vector3f[]> a_;
  std::unique_ptr<Vector3f[]> b_;
  std::unique_ptr<Vector3f[]> c_;
  std::unique_ptr<Vector3f[]> d_;
};
