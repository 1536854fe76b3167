// World matrices built by hand for the light and node tests, a near
// comparison of vectors, and the aiming of a TARGET light.
#pragma once
#include <gtest/gtest.h>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/light.h"

// A world matrix: rotation r, then translation t.
inline Matrix4f World(const Matrix3f& r, const Vector3f& t) {
  Matrix4f m = Matrix4f::FromMatrix3(r);
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}
inline Matrix4f At(const Vector3f& t) { return World(Matrix3f::IDENTITY, t); }

inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A TARGET light of kind L at the location, turned by those view values
// once the target node's matrix is handed to it; its direction then.
template <class L>
Vector3f AimedDirection(uint8_t axis, bool flip, float roll, bool inherit, const Vector3f& location,
                        const Matrix4f& target_world) {
  CountedRef<L> light(new L);
  light->type = Light::TARGET;
  light->viewAxis = axis;
  light->viewFlip = flip;
  light->roll = roll;
  light->inheritTargetUp = inherit;
  light->SetFrameFromNode(At(location));
  light->SetTargetFromNode(target_world);
  EXPECT_EQ(light->target, target_world.Translation());
  return light->direction;
}
