// Sphere bound of every scene object: centre then radius, as stored in streams.
#pragma once
#include <type_traits>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/math/vector3f.h"

struct BoundingSphere {
  Vector3f centre;
  float radius = 0.0f;

  constexpr BoundingSphere() = default;
  constexpr BoundingSphere(const Vector3f& centre_, float radius_) : centre(centre_), radius(radius_) {}

  // Centre of the points' axis-aligned box and the largest distance from it;
  // a count of 0 or less gives the zero sphere.
  static BoundingSphere FromPoints(const Vector3f* points, int count);
  // The sphere moved by x → s·(R·x) + T (s a uniform scale).
  BoundingSphere Transform(const Matrix3f& rotation, const Vector3f& translation, float scale) const;
  // Grows this sphere in place so that it contains other.
  void Merge(const BoundingSphere& other);
  // Whether the ray origin + t·direction, t >= 0, meets the sphere; the
  // direction is expected to be unit length.
  bool IntersectsRay(const Vector3f& origin, const Vector3f& direction) const;
  // 2 wholly on the negative side, 1 wholly on the positive side, 0 straddling;
  // touching from one side counts as that side.
  static int PlaneSide(const Plane& plane, const BoundingSphere& sphere);
};

static_assert(sizeof(BoundingSphere) == 16);
static_assert(std::is_standard_layout_v<BoundingSphere> && std::is_trivially_copyable_v<BoundingSphere>);
