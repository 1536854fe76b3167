/*
 * Derives a directional light's direction from scene nodes and adds its diffuse and specular
 * shares to vertex colours. The node methods store the world-space state, which the two vertex
 * loops then read, so they have to run before lighting. Neither loop uses the light's location, so
 * brightness does not fall off with distance.
 */
#include "scenegraph/scene/directional_light.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

QB_OBJECT_ENROLL(DirectionalLight)

// The roll turns the light but is not stored.
constexpr auto kDirectionalLightFields = StreamFields(
    Dumped("direction =", &DirectionalLight::direction), &DirectionalLight::viewAxis, &DirectionalLight::viewFlip,
    &DirectionalLight::inheritTargetUp, Published(DirectionalLight::kRollId, Unstored(&DirectionalLight::roll)));

DirectionalLight::DirectionalLight() : Light(DIRECTIONAL) { kDirectionalLightFields.Publish(*this); }

void DirectionalLight::SetTargetFromNode(const Matrix4f& target_world) {
  target = target_world.Translation();
  if (type != TARGET) return;
  PointAtTarget();
  // The right axis up × d, opposite to the spot light's.
  const Vector3f up = inheritTargetUp ? target_world.Column(2) : Vector3f::UNIT_Z;
  // Axis numbers above 2 count as 2. This turn is applied only here, not in SetFrameFromNode.
  const int32_t axis = viewAxis <= 2 ? viewAxis : 2;
  direction = TurnedByViewAxis(direction, up, axis, viewFlip, roll, -1.0f);
}

void DirectionalLight::SetFrameFromNode(const Matrix4f& world) {
  location = world.Translation();
  if (type != FREE) {
    PointAtTarget();
  } else {
    // A free light shines along its node's negative third axis: an identity matrix gives (0, 0,
    // -1).
    direction = -world.Column(2);
  }
}

void DirectionalLight::ComputeVertexLightVectors(const Matrix3f& rotation, const Vector3f&, float, const Vector3f*,
                                                 const Vector3f* normals, int32_t count, const uint8_t* flags,
                                                 ColorRGB* colors) {
  // The transpose of a rotation is its inverse, so one product replaces turning every normal.
  const Vector3f light = rotation.TransposeMultiplyVector(direction);
  const ColorRGB color = intensity * diffuse;
  for (int32_t i = 0; i < count; ++i) {
    if (flags[i] == 0) continue;
    const float g = light.Dot(normals[i]);
    // The direction points away from the light, so a lit face has a negative dot product and
    // subtracting adds light. Direction (0, 0, -1) on normal (0, 0, 1) gives -1 and adds the full
    // colour.
    if (g < 0.0f) colors[i] -= g * color;
  }
}

void DirectionalLight::ComputeVertexLighting(const Matrix3f& rotation, const Vector3f&, float,
                                             const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                             const uint8_t* flags, const Vector3f& eye, ColorRGB* colors) {
  const Vector3f light = rotation.TransposeMultiplyVector(direction);
  const ColorRGB color = intensity * specular;
  for (int32_t i = 0; i < count; ++i) {
    if (flags[i] == 0) continue;
    const Vector3f to_eye = eye - vertices[i];
    const Vector3f reflected = light - normals[i] * (2.0f * light.Dot(normals[i]));
    // The square of c over the squared eye distance is the squared cosine, without a square root,
    // given unit vectors. With the reflection (0, 0, 1), an eye offset of (2, 0, 2) gives 4 / 8 =
    // 0.5.
    const float c = to_eye.Dot(reflected);
    // Positive only when the eye is off the vertex.
    if (c > 0.0f) colors[i] += (c * c / to_eye.SquaredLength()) * color;
  }
}

QB_STREAM_FIELDS_ONLY(DirectionalLight, Light, kDirectionalLightFields)

int32_t DirectionalLight::MemoryBytes() const { return ObjectMemoryBytes<DirectionalLight>(*this); }

DumpTree* DirectionalLight::BuildDumpTree(bool expand) {
  return DumpPart<DirectionalLight, Light>(
      this, expand, [this] { return kDirectionalLightFields.Lines(*this); },
      [this](DumpTree* node) {
        if (type == TARGET) SetViewLines(node, 2, viewAxis, viewFlip, inheritTargetUp);
      });
}
