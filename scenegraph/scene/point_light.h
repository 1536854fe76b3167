// A light at a point of the world, placed by its light node. The spot light
// builds on it.
#pragma once
#include "scenegraph/scene/light.h"

class PointLight : public Light {
  QB_OBJECT_STREAMED(PointLight)

  PointLight() : Light(POINT) {}

  void SetTargetFromNode(const Matrix4f&) override {}
  void PointAtTarget() override {}
  void UpdateTargetDistance() override { targetDistance = 0.0f; }
  void SetFrameFromNode(const Matrix4f& world) override { location = world.Translation(); }
  // Lambert's term of the light seen from each vertex, intensity × diffuse
  // scaled by the cosine between the normal and the way to the light.
  void ComputeVertexLightVectors(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                 const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                 const uint8_t* flags, ColorRGB* colors) override;
  // intensity × specular scaled by the cosine between the way to the eye and
  // the light's reflection about the normal; no exponent.
  void ComputeVertexLighting(const Matrix3f& rotation, const Vector3f& translation, float scale,
                             const Vector3f* vertices, const Vector3f* normals, int32_t count, const uint8_t* flags,
                             const Vector3f& eye, ColorRGB* colors) override;

  // World position.
  Vector3f location{0.0f, 0.0f, 0.0f};

 protected:
  explicit PointLight(int32_t kind) : Light(kind) {}
  ~PointLight() override = default;

  // The location in the model space of the transform (rotation, translation,
  // uniform scale).
  Vector3f LocationInModel(const Matrix3f& rotation, const Vector3f& translation, float scale) const;
};
