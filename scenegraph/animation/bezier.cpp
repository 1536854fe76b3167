/*
 * Evaluates one eased Bezier segment: a bisection turns the elapsed fraction into the curve
 * parameter, which then weighs both key values and their handle offsets.
 */
#include "scenegraph/animation/bezier.h"

#include <cmath>

float CubicBezierValue(float p0, float p1, float p2, float p3, float t) {
  const float c1 = 3.0f * (p1 - p0);
  const float c2 = 3.0f * (p2 - p1) - c1;
  const float c3 = p3 - p0 - c1 - c2;
  return p0 + c1 * t + c2 * t * t + c3 * t * t * t;
}

float SolveBezierParameter(float p0, float p1, float p2, float p3, float x) {
  float lo = 0.0f, hi = 1.0f, t = 0.0f;
  for (int32_t step = 0; step < 50; ++step) {
    t = lo + (hi - lo) * 0.5f;
    const float v = CubicBezierValue(p0, p1, p2, p3, t);
    // Where handle times make the cubic fold back, this settles on one of several crossings.
    if (v > x) {
      hi = t;
    } else {
      lo = t;
    }
    if (std::fabs(x - v) <= 0.0001f) break;
  }
  return t;
}

float EaseBezierParameter(float p0, float p1, float p2, float p3, float x) {
  if (x >= 1.0f) return 1.0f;
  if (x <= 0.0f) return 0.0f;
  return SolveBezierParameter(p0, p1, p2, p3, x);
}

float EvaluateBezierSegment(float f, float left, const BezierHandle& out, float right, const BezierHandle& in) {
  // in.time counts back from the right key; with both times 1/3 the cubic is x = t, so h is about
  // f.
  const float h = EaseBezierParameter(0.0f, out.time, 1.0f - in.time, 1.0f, f);
  const float l = 1.0f - h;
  return left * l * l * l + 3.0f * (left + out.value) * l * l * h + 3.0f * (right + in.value) * l * h * h +
         right * h * h * h;
}
