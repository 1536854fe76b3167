/*
 * Builds planes and bounding spheres and tests spheres against rays and planes. A sphere fitted to
 * points is centred on their box, so it need not be the smallest one. Transform returns a moved
 * copy, while Merge changes the sphere it is called on.
 */
#include "scenegraph/math/bounding_sphere.h"

#include <algorithm>
#include <cmath>

Plane Plane::FromPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2) {
  const Vector3f normal = Vector3f::NormalizedCross(p1 - p0, p2 - p0);
  // With this constant, normal.Dot(x) - constant is the signed distance that PlaneSide compares
  // with the radius.
  return {normal, normal.Dot(p0)};
}

BoundingSphere BoundingSphere::FromPoints(const Vector3f* points, int count) {
  if (count <= 0 || points == nullptr) return {Vector3f::ZERO, 0.0f};
  Vector3f lo = points[0];
  Vector3f hi = points[0];
  for (int i = 1; i < count; ++i) {
    const Vector3f& p = points[i];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vector3f centre = (lo + hi) * 0.5f;
  float largest = 0.0f;
  for (int i = 0; i < count; ++i) largest = std::max(largest, (points[i] - centre).SquaredLength());
  return {centre, std::sqrt(largest)};
}

BoundingSphere BoundingSphere::Transform(const Matrix3f& rotation, const Vector3f& translation,
                                         float scale) const {
  return {rotation.MultiplyVector(centre) * scale + translation, scale * radius};
}

void BoundingSphere::Merge(const BoundingSphere& other) {
  const Vector3f c0 = centre;
  const Vector3f c1 = other.centre;
  const float r0 = radius;
  const float r1 = other.radius;
  const float d2 = (c0 - c1).SquaredLength();
  const float dr = r1 - r0;
  // One sphere holds the other when the radii differ by at least the distance between centres;
  // squaring drops the sign, so dr is tested separately.
  if (dr >= 0.0f && dr * dr >= d2) {
    *this = other;
    return;
  }
  if (dr < 0.0f && dr * dr >= d2) return;
  const float len = std::sqrt(d2);
  Vector3f merged = c0;
  // Nearly equal centres keep this one; the ratio would divide by almost 0.
  if (len > 1e-6f) merged = c1 + (c0 - c1) * ((len - dr) / (2.0f * len));
  centre = merged;
  // Centres at x = 0 and 4 with radii 1 and 2 give centre 2.5 and radius 3.5, which spans -1 to 6.
  radius = (len + r0 + r1) * 0.5f;
}

bool BoundingSphere::IntersectsRay(const Vector3f& origin, const Vector3f& direction) const {
  const Vector3f w = origin - centre;
  const float q = w.Dot(w) - radius * radius;
  if (q <= 0.0f) return true;
  const float b = w.Dot(direction);
  // From outside, a hit needs b < 0, heading towards the centre, and a non-negative discriminant b
  // * b - q.
  return b < 0.0f && b * b >= q;
}

int BoundingSphere::PlaneSide(const Plane& plane, const BoundingSphere& sphere) {
  const float s = plane.normal.Dot(sphere.centre) - plane.constant;
  // Tested first, so a zero-radius sphere on the plane gives 2.
  if (s <= -sphere.radius) return 2;
  if (s >= sphere.radius) return 1;
  return 0;
}
