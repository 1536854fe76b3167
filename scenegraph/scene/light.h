// The lights: the abstract base with the colours, attenuation and switches
// every kind shares, and the ambient light, which adds nothing. A light node
// places a light each frame; a target node aims a TARGET light at itself.
// The operations take the nodes' world matrices (row-major, translation in
// elements 3, 7 and 11), so a light needs no node to be aimed or placed.
#pragma once
#include <cstdint>

#include "scenegraph/core/object.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/vector3f.h"

class Light : public Object {
  QB_OBJECT_STREAMED(Light)

  // type: how the light is oriented. A stored value outside the two is kept;
  // each kind says how it acts on one.
  static constexpr int32_t FREE = 0;
  static constexpr int32_t TARGET = 1;
  // Light kinds answered by GetLightKind.
  static constexpr int32_t AMBIENT = 0, DIRECTIONAL = 1, POINT = 2, SPOT = 3;

  // The kind each class gives at construction. Final, so that a call is
  // made without the table: the renderer asks it of every light of every
  // mesh.
  virtual int32_t GetLightKind() const final { return kind_; }
  // The target node's world matrix: its translation becomes the target.
  virtual void SetTargetFromNode(const Matrix4f& target_world) = 0;
  virtual void PointAtTarget() = 0;
  virtual void UpdateTargetDistance() = 0;
  // The light node's world matrix with offset.
  virtual void SetFrameFromNode(const Matrix4f& world) = 0;
  // Software lighting of a vertex array given in model space under the
  // transform (rotation, translation, uniform scale); a vertex is lit only
  // where its flag byte is not 0; contributions are added to the colours.
  // The diffuse part, then the specular part seen from the eye (model space).
  virtual void ComputeVertexLightVectors(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                         const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                         const uint8_t* flags, ColorRGB* colors) = 0;
  virtual void ComputeVertexLighting(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                     const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                     const uint8_t* flags, const Vector3f& eye, ColorRGB* colors) = 0;
  // Every controller of the chain, head first, whatever its mode.
  virtual void RunControllers(float time);

  int32_t type = FREE;
  // World position of the target; the origin until a target node hands its
  // own, so a target light refreshed before its target aims at a defined point.
  Vector3f target{0.0f, 0.0f, 0.0f};
  float targetDistance = 0.0f;
  ColorRGB ambient{0.0f, 0.0f, 0.0f};
  // Scaled by the intensity when applied.
  ColorRGB diffuse{0.0f, 0.0f, 0.0f};
  ColorRGB specular{0.0f, 0.0f, 0.0f};
  // Attenuation terms, used only while attenuate is set.
  float constant = 1.0f;
  float linear = 0.0f;
  float quadratic = 0.0f;
  float intensity = 1.0f;
  bool attenuate = false;
  // A light that is off is skipped.
  bool on = true;
  bool specularAfterTexture = true;

 private:
  // GetLightKind's answer, given by the class; not stored.
  uint8_t kind_;

 protected:
  explicit Light(int32_t kind);
  ~Light() override = default;

  // The turn a TARGET light gives its direction once it looks at its target:
  // the frame d = -direction and up (each made unit when longer than 1e-6),
  // r = unit(d × up), u = unit(r × d) and the right axis right_sign · r (the
  // kinds build it on opposite sides); then the
  // quarter or half turns that make view axis 0, 1 or 2 of that frame the
  // one the light looks along (flip looks the other way and turns the roll
  // back), and the roll in degrees about d. Any other view axis turns
  // nothing. Rotations keep the direction's length.
  static Vector3f TurnedByViewAxis(const Vector3f& direction, const Vector3f& up, int32_t view_axis, bool flip,
                                   float roll, float right_sign);
  // The three dump lines of a TARGET light's view values, from line first on.
  static void SetViewLines(DumpTree* node, int32_t first, uint8_t view_axis, bool flip, bool inherit_up);
};

class AmbientLight : public Light {
  QB_OBJECT_STREAMED(AmbientLight)

  AmbientLight() : Light(AMBIENT) {}

  void SetTargetFromNode(const Matrix4f&) override {}
  void PointAtTarget() override {}
  void UpdateTargetDistance() override { targetDistance = 0.0f; }
  void SetFrameFromNode(const Matrix4f&) override {}
  void ComputeVertexLightVectors(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                                 const uint8_t*, ColorRGB*) override {}
  void ComputeVertexLighting(const Matrix3f&, const Vector3f&, float, const Vector3f*, const Vector3f*, int32_t,
                             const uint8_t*, const Vector3f&, ColorRGB*) override {}

 protected:
  ~AmbientLight() override = default;
};
