#include "scenegraph/math/oriented_frustum.h"

#include <cmath>

void OrientedFrustum::UpdateDerived() {
  far_ratio = far_distance / near_distance;
  minus_2lf = -2.0f * left_extent * far_distance;
  minus_2uf = -2.0f * up_extent * far_distance;
}

namespace {

// Axis and box given in the frustum's (L, U, D) frame.
struct FrameBox {
  Vector3f delta;    // box centre minus frustum origin
  Vector3f axis[3];  // box axes
  const float* extent;
};

struct Interval {
  float lo;
  float hi;
};

// The box's projection onto m: [c - r, c + r].
bool SeparatedBy(const FrameBox& box, const Vector3f& m, Interval frustum) {
  const float c = m.Dot(box.delta);
  const float r = box.extent[0] * std::fabs(m.Dot(box.axis[0])) +
                  box.extent[1] * std::fabs(m.Dot(box.axis[1])) +
                  box.extent[2] * std::fabs(m.Dot(box.axis[2]));
  return c + r < frustum.lo || c - r > frustum.hi;
}

}  // namespace

bool OrientedFrustum::IntersectsBox(const OrientedBox& box) const {
  const float l = left_extent, u = up_extent, n = near_distance, f = far_distance;
  const Vector3f d = box.centre - origin;
  FrameBox fb{{d.Dot(left), d.Dot(up), d.Dot(direction)}, {}, box.extent};
  for (int i = 0; i < 3; ++i) {
    fb.axis[i] = {box.axis[i].Dot(left), box.axis[i].Dot(up), box.axis[i].Dot(direction)};
  }

  // The frustum's projection onto m: its near rectangle, scaled to the far one
  // on the side that grows.
  auto project = [&](const Vector3f& m) {
    const float p = n * m.z;
    const float h = l * std::fabs(m.x) + u * std::fabs(m.y);
    float lo = p - h;
    float hi = p + h;
    if (lo < 0.0f) lo *= far_ratio;
    if (hi > 0.0f) hi *= far_ratio;
    return Interval{lo, hi};
  };

  const float minus_2lf_now = -2.0f * l * f;
  const float minus_2uf_now = -2.0f * u * f;
  if (SeparatedBy(fb, {0.0f, 0.0f, 1.0f}, {n, f})) return false;
  if (SeparatedBy(fb, {n, 0.0f, -l}, {minus_2lf_now, 0.0f})) return false;
  if (SeparatedBy(fb, {n, 0.0f, l}, {0.0f, -minus_2lf_now})) return false;
  if (SeparatedBy(fb, {0.0f, n, -u}, {minus_2uf_now, 0.0f})) return false;
  if (SeparatedBy(fb, {0.0f, n, u}, {0.0f, -minus_2uf_now})) return false;

  for (const Vector3f& a : fb.axis) {
    if (SeparatedBy(fb, a, project(a))) return false;
  }
  for (const Vector3f& a : fb.axis) {
    const Vector3f m(0.0f, -a.z, a.y);  // L × A
    if (SeparatedBy(fb, m, project(m))) return false;
  }
  for (const Vector3f& a : fb.axis) {
    const Vector3f m(a.z, 0.0f, -a.x);  // U × A
    if (SeparatedBy(fb, m, project(m))) return false;
  }
  const Vector3f edges[4] = {{l, u, n}, {l, -u, n}, {-l, u, n}, {-l, -u, n}};
  for (const Vector3f& e : edges) {
    for (const Vector3f& a : fb.axis) {
      const Vector3f m = e.Cross(a);
      if (SeparatedBy(fb, m, project(m))) return false;
    }
  }
  return true;
}
