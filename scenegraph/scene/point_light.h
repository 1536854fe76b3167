// A light at a point of the world, placed by its light node. The spot light
// builds on it.
#pragma once
#include "scenegraph/scene/light.h"

class PointLight : public Light {
  QB_OBJECT_STREAMED(PointLight)

  PointLight() = default;

  int32_t GetLightKind() const override { return POINT; }
  void SetTargetFromNode(const Matrix4f&) override {}
  void PointAtTarget() override {}
  void UpdateTargetDistance() override { targetDistance = 0.0f; }
  void SetFrameFromNode(const Matrix4f& world) override { location = world.Translation(); }
  // The software lighting of a point light is not built yet: both leave the
  // colours as they are.
  void ComputeVertexLightVectors(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                                 const uint8_t*, ColorRGB*) override {}
  void ComputeVertexLighting(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                             const uint8_t*, const Vector3f&, ColorRGB*) override {}

  // World position.
  Vector3f location{0.0f, 0.0f, 0.0f};

 protected:
  ~PointLight() override = default;
};
