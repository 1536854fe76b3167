/*
 * Adds a point light's diffuse and specular terms to vertex colours on the CPU. Both routines
 * first bring the light's world position into the mesh's model space, once per call, so that the
 * loops can use the stored vertices and normals untransformed. They add to the colours they are
 * given, which lets the terms of several lights pile up in one array. Neither term fades with
 * distance.
 */
#include "scenegraph/scene/point_light.h"

#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"

QB_OBJECT_ENROLL(PointLight)

Vector3f PointLight::LocationInModel(const Matrix3f& rotation, const Vector3f& translation, float scale) const {
  // Undoes world = rotation * (scale * model) + translation; the transpose serves as the inverse
  // of a pure rotation, and scale must not be 0. Without rotation, a light at (5, 0, 0),
  // translation (1, 0, 0) and scale 2 give (2, 0, 0).
  return rotation.TransposeMultiplyVector(location - translation) / scale;
}

void PointLight::ComputeVertexLightVectors(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                           const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                           const uint8_t* flags, ColorRGB* colors) {
  const Vector3f light = LocationInModel(rotation, translation, scale);
  const ColorRGB color = intensity * diffuse;
  for (int32_t i = 0; i < count; ++i) {
    if (flags[i] == 0) continue;
    const Vector3f to_light = light - vertices[i];
    // A vertex on the light (within rounding) has no way to it: it stays as
    // it was.
    const float length = to_light.Length();
    // Written as a negated test so that a NaN length is skipped too.
    if (!(length > EPSILON)) continue;
    // Divides by the length of to_light alone, so the normals must have unit length for this to be
    // a cosine.
    const float cosine = to_light.Dot(normals[i]) / length;
    if (cosine > 0.0f) colors[i] += cosine * color;
  }
}

void PointLight::ComputeVertexLighting(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                       const Vector3f* vertices, const Vector3f* normals, int32_t count,
                                       const uint8_t* flags, const Vector3f& eye, ColorRGB* colors) {
  const Vector3f light = LocationInModel(rotation, translation, scale);
  const ColorRGB color = intensity * specular;
  for (int32_t i = 0; i < count; ++i) {
    if (flags[i] == 0) continue;
    const Vector3f to_light = light - vertices[i];
    // On the light (within rounding) the reflection has no direction.
    if (!(to_light.Length() > EPSILON)) continue;
    // Mirrors to_light about a unit normal and keeps its length: normal (0, 0, 1) and to_light (1,
    // 0, 1) give (-1, 0, 1).
    const Vector3f reflected = normals[i] * (2.0f * normals[i].Dot(to_light)) - to_light;
    // The eye is compared with the vertices directly, so the caller passes it in model space.
    const Vector3f to_eye = eye - vertices[i];
    const float c = to_eye.Dot(reflected);
    // Positive only when neither vector is zero.
    if (c > 0.0f) colors[i] += (c / std::sqrt(to_eye.SquaredLength() * reflected.SquaredLength())) * color;
  }
}

constexpr auto kPointLightFields = StreamFields(Dumped("location =", &PointLight::location));
QB_STREAM_FIELDS_ONLY(PointLight, Light, kPointLightFields)
QB_STREAM_DUMP_ONLY(PointLight, Light, kPointLightFields)

int32_t PointLight::MemoryBytes() const { return ObjectMemoryBytes<PointLight>(*this); }
