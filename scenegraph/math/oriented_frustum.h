// View frustum with origin E, right-handed axes L × U = D, near rectangle ±l
// along L and ±u along U at distance n along D, far rectangle scaled by f/n.
#pragma once
#include <type_traits>

#include "scenegraph/math/oriented_box.h"
#include "scenegraph/math/vector3f.h"

struct OrientedFrustum {
  Vector3f origin;
  Vector3f left = Vector3f::UNIT_X;
  Vector3f up = Vector3f::UNIT_Y;
  Vector3f direction = Vector3f::UNIT_Z;
  float left_extent = 1.0f;
  float up_extent = 1.0f;
  float near_distance = 1.0f;
  float far_distance = 2.0f;
  // Derived from the four values above; kept consistent by UpdateDerived.
  float far_ratio = 2.0f;
  float minus_2lf = -4.0f;
  float minus_2uf = -4.0f;

  // Recomputes far ratio f/n, -2·l·f and -2·u·f after the extents or distances change.
  void UpdateDerived();
  // False when a separating axis keeps the box apart from the frustum; touching counts as meeting.
  bool IntersectsBox(const OrientedBox& box) const;
};

static_assert(sizeof(OrientedFrustum) == 76);
static_assert(std::is_standard_layout_v<OrientedFrustum> && std::is_trivially_copyable_v<OrientedFrustum>);
