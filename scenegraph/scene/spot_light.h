// A cone of light from a point. A FREE spot light looks along its node's
// negative z axis; a TARGET one looks at its target and is turned by the
// view axis, flip and roll that a 3D package exports with a targeted light.
#pragma once
#include "scenegraph/scene/point_light.h"

class SpotLight : public PointLight {
  QB_OBJECT_STREAMED(SpotLight)

  SpotLight();

  // Takes the target; a TARGET light then looks at it and is turned by its
  // view axis, flip and roll (with the target node's z axis as up when
  // inheritTargetUp is set).
  void SetTargetFromNode(const Matrix4f& target_world) override;
  // direction = target - location, not normalised.
  void PointAtTarget() override { direction = target - location; }
  void UpdateTargetDistance() override { targetDistance = (target - location).Length(); }
  // location = the translation; a TARGET light looks at its target, any
  // other looks along the negated third column.
  void SetFrameFromNode(const Matrix4f& world) override;
  void ComputeVertexLightVectors(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                                 const uint8_t*, ColorRGB*) override {}
  void ComputeVertexLighting(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                             const uint8_t*, const Vector3f&, ColorRGB*) override {}

  Vector3f direction{0.0f, 0.0f, -1.0f};
  // Cone cut-off in degrees.
  float angle = 90.0f;
  // Spot exponent as a fraction of 128.
  float exponent = 0.0f;
  // Which axis of the target frame a TARGET light looks along: 0, 1 or 2;
  // any other value turns nothing (as 2 does without flip).
  uint8_t viewAxis = 2;
  bool viewFlip = false;
  bool inheritTargetUp = false;
  // Degrees about the view direction. Not streamed.
  float roll = 0.0f;

 protected:
  ~SpotLight() override = default;
};
