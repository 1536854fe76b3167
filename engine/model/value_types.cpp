/*
 * Normalises and clips rectangles and tests whether a point lies in a quadrilateral, without
 * changing its inputs.
 */
#include "engine/model/value_types.h"

#include <utility>

RectC RectC::normalized() const {
  RectC r(*this);
  if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
  if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
  return r;
}

RectC RectC::clipped(const RectC& c) const {
  RectC r = normalized();
  // Collapsing comes before the clamps: against 0..10, a span 12..15 becomes 10..10, where
  // clamping alone would leave 12..10.
  if (r.max.x < c.min.x) r.min.x = r.max.x = c.min.x;
  if (r.max.y < c.min.y) r.min.y = r.max.y = c.min.y;
  if (r.min.x > c.max.x) r.min.x = r.max.x = c.max.x;
  if (r.min.y > c.max.y) r.min.y = r.max.y = c.max.y;
  if (r.min.x < c.min.x) r.min.x = c.min.x;
  if (r.min.y < c.min.y) r.min.y = c.min.y;
  if (r.max.x > c.max.x) r.max.x = c.max.x;
  if (r.max.y > c.max.y) r.max.y = c.max.y;
  return r;
}

bool point_in_quad(const Vector2C corners[4], const Vector2C& point) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2C& a = corners[i];
    const Vector2C& b = corners[j];
    // Half open in y: a level edge fails both tests, so the division below never has a zero
    // divisor.
    if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y)) {
      const float x = a.x + (b.x - a.x) * (point.y - a.y) / (b.y - a.y);
      if (x > point.x) inside = !inside;
    }
  }
  return inside;
}
