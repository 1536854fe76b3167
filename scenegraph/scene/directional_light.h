// Light from far away along one direction. A FREE directional light looks
// along its node's negative z axis; a TARGET one looks at its target and is
// turned by the view axis, flip and roll exported with a targeted light.
// Its location serves only the aiming and is not stored.
#pragma once
#include "scenegraph/scene/light.h"

class DirectionalLight : public Light {
  QB_OBJECT_STREAMED(DirectionalLight)

  static constexpr int32_t kRollId = 1724;

  DirectionalLight();

  // Takes the target; a TARGET light then looks at it and is turned by its
  // view axis, flip and roll (with the target node's z axis as up when
  // inheritTargetUp is set).
  void SetTargetFromNode(const Matrix4f& target_world) override;
  // direction = target - location, not normalised.
  void PointAtTarget() override { direction = target - location; }
  void UpdateTargetDistance() override { targetDistance = (target - location).Length(); }
  // location = the translation; a light of any type but FREE then looks at
  // its target, a FREE one along the negated third column.
  void SetFrameFromNode(const Matrix4f& world) override;
  // Lambert's term of the light's direction: intensity × diffuse scaled by
  // the cosine between the normal and the way against the light.
  void ComputeVertexLightVectors(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                 const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                 const uint8_t* flags, ColorRGB* colors) override;
  // intensity × specular scaled by the squared cosine-like term of the eye
  // vector against the light's reflection about the normal; no exponent.
  void ComputeVertexLighting(const Matrix3f& rotation, const Vector3f& translation, float scale,
                             const Vector3f* vertices, const Vector3f* normals, int32_t count, const uint8_t* flags,
                             const Vector3f& eye, ColorRGB* colors) override;

  // World position, from the light node; not stored.
  Vector3f location{0.0f, 0.0f, 0.0f};
  Vector3f direction{0.0f, 0.0f, 1.0f};
  // Which axis of the target frame a TARGET light looks along: 0, 1 or 2;
  // any other value acts as 2.
  uint8_t viewAxis = 2;
  bool viewFlip = false;
  bool inheritTargetUp = false;
  // Degrees about the view direction. Not stored.
  float roll = 0.0f;

 protected:
  ~DirectionalLight() override = default;
};
