// Fields of random tension/continuity/bias splines drawn as fading line
// strips: curves in a box, curves fanning out from the owner's origin, or
// curves joining the owner mesh's corners. The field draws every curve; the
// morph draws one strip that passes from curve to curve as its morph value
// grows. Both are static in time: controllers animate their parameters, and
// the curves are rebuilt only when a value they depend on changes (a moving
// sample range only resamples them).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scenegraph/effects/distinct_point_list.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/tcb_curve.h"
#include "scenegraph/scene/effect_state.h"

// What the two effects share: the parameters, the curves and their samples,
// the point list and the change detection. Not a stream class of its own.
class TCBCurveEffect : public EffectState {
 public:
  static constexpr int32_t BOX = 0;
  static constexpr int32_t FAN = 1;
  static constexpr int32_t VERTEX_PAIR = 2;
  static constexpr int32_t VERTEX_CHAIN = 3;
  // More keys or sample points than these over all curves build no curves:
  // at both, the curves and their samples stay within 64 MiB and a frame's
  // strips within 50 ms.
  static constexpr int64_t kMaxKeys = int64_t{1} << 13;
  static constexpr int64_t kMaxPoints = int64_t{1} << 13;

  bool Update(float time) override;

  // Rebuilds the curves from the parameters and the point list, seeding the
  // shared generator with the seed; false, with no curves, for fewer than
  // one curve, fewer than three segments, an unknown layout, a vertex
  // layout without points, or counts beyond the bounds above.
  bool BuildCurves();
  // Samples every curve at samples points from sample start to sample end;
  // nothing for fewer than two samples.
  void SampleCurves();
  // The point list from the owner mesh's vertices; empty without one.
  void SetUpFromOwner();

  int32_t CurveCount() const { return static_cast<int32_t>(curves_.size()); }
  // Null past the list.
  const TCBCurve* CurveAt(int32_t i) const;
  // Samples points of curve i; null past the list or when nothing was sampled.
  const Vector3f* SamplesOf(int32_t i) const;
  const DistinctPointList& PointList() const { return points_; }
  float GetEffectTime() const { return effectTime_; }
  // How often the curves were built and sampled (the change detection's
  // work, for tests).
  int32_t BuildsDone() const { return builds_; }
  int32_t SamplingsDone() const { return samplings_; }

  int32_t layout = BOX;
  int32_t curveCount = 10;
  // Keys per curve: segments + 1.
  int32_t segments = 8;
  float boxSizeX = 100.0f;
  float boxSizeY = 100.0f;
  float boxSizeZ = 100.0f;
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  int32_t seed = 0;
  int32_t samples = 50;
  float sampleStart = 0.0f;
  float sampleEnd = 1.0f;
  float lineWidth = 1.0f;

 protected:
  TCBCurveEffect();
  ~TCBCurveEffect() override;

  // The first steps of both draws: sets up the point list once, rebuilds or
  // resamples what changed, pushes the attributes, takes the owner's diffuse
  // colour and sets the line state. The seam to draw through, or null, with
  // nothing pushed, without one.
  DrawingSeam* BeginDraw();
  // One line strip of samples points at (1 - f) * a[k] + f * b[k] (b may be
  // null for f = 0), alpha falling from 1 by 1 / samples per point.
  void DrawBlendedStrip(DrawingSeam& seam, const Vector3f* a, const Vector3f* b, float f) const;

 private:
  // The parameters the curves depend on, as they were at the last build.
  struct BuiltFrom {
    int32_t layout = -1, curveCount = -1, segments = -1;
    float boxSizeX, boxSizeY, boxSizeZ, tension, continuity, bias;
    int32_t seed = -1, samples = -1;
    bool operator==(const BuiltFrom&) const = default;
  };
  BuiltFrom Current() const;
  // A key position of curve c at key j of n + 1 keys, time t.
  Vector3f KeyPosition(int32_t c, int32_t j, int32_t n, float t) const;

  BuiltFrom built_;
  float sampledStart_;
  float sampledEnd_;
  std::vector<std::unique_ptr<TCBCurve>> curves_;
  std::vector<std::unique_ptr<Vector3f[]>> samples_;
  DistinctPointList points_;
  bool setUp_ = false;
  float effectTime_ = 0.0f;
  ColorRGB lineColor_{1.0f, 1.0f, 1.0f};
  int32_t builds_ = 0;
  int32_t samplings_ = 0;
};

class EffectTCBCurveField : public TCBCurveEffect {
  QB_OBJECT_STREAMED(EffectTCBCurveField)

  EffectTCBCurveField() = default;
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return TCB_CURVE_FIELD; }
  // Every sampled curve as one strip, opaque at its first point. True.
  bool Draw() override;

 protected:
  ~EffectTCBCurveField() override = default;
};

class EffectTCBCurveMorph : public TCBCurveEffect {
  QB_OBJECT_STREAMED(EffectTCBCurveMorph)

  static constexpr int32_t MORPH_PARAMETER = kFirstParameterId + 14;

  EffectTCBCurveMorph();
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return TCB_CURVE_MORPH; }
  // One strip blending curve floor(morph) mod N with the next; nothing
  // without curves or for a morph that is not a finite number. True.
  bool Draw() override;

  // Position in the curve sequence: curve floor(morph) blended toward the next.
  float morph = 0.0f;

 protected:
  ~EffectTCBCurveMorph() override = default;
};
