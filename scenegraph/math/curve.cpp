/*
 * Samples a curve at evenly spaced times through the virtual Position.
 */
#include "scenegraph/math/curve.h"

void Curve::SamplePositions(float t0, float t1, int count, Vector3f* out) const {
  if (count <= 0 || out == nullptr) return;
  // With one sample, last would be 0 and the time 0 / 0.
  if (count == 1) {
    out[0] = Position(t0);
    return;
  }
  const float span = t1 - t0;
  const float last = static_cast<float>(count - 1);
  for (int i = 0; i < count; ++i) out[i] = Position(t0 + static_cast<float>(i) * span / last);
}
