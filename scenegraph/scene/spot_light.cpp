/*
 * Aims a spot light from world matrices and lists its fields once, in a table shared by
 * publishing, streaming and dumping. A TARGET light's direction is recomputed by both setters, but
 * only SetTargetFromNode applies the view turn, so it has to run after SetFrameFromNode or the
 * turn is lost.
 */
#include "scenegraph/scene/spot_light.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

QB_OBJECT_ENROLL(SpotLight)

// The roll turns the light but is not stored.
constexpr auto kSpotLightFields =
    StreamFields(Dumped("direction =", &SpotLight::direction), Published(1775, Dumped("angle =", &SpotLight::angle)),
                 Published(1776, Dumped("exponent =", &SpotLight::exponent)), &SpotLight::viewAxis,
                 &SpotLight::viewFlip, &SpotLight::inheritTargetUp, Published(1774, Unstored(&SpotLight::roll)));

SpotLight::SpotLight() : PointLight(SPOT) { kSpotLightFields.Publish(*this); }

void SpotLight::SetTargetFromNode(const Matrix4f& target_world) {
  target = target_world.Translation();
  // Other types keep the new target but leave their direction to SetFrameFromNode.
  if (type != TARGET) return;
  PointAtTarget();
  // The right axis d × up; exporters write only the axes 0 to 2, anything
  // else keeps the aim at the target.
  const Vector3f up = inheritTargetUp ? target_world.Column(2) : Vector3f::UNIT_Z;
  direction = TurnedByViewAxis(direction, up, viewAxis, viewFlip, roll, 1.0f);
}

void SpotLight::SetFrameFromNode(const Matrix4f& world) {
  location = world.Translation();
  if (type == TARGET) {
    PointAtTarget();
  } else {
    // An identity matrix has the third column (0, 0, 1), which gives (0, 0, -1), the field's
    // default.
    direction = -world.Column(2);
  }
}

QB_STREAM_FIELDS_ONLY(SpotLight, PointLight, kSpotLightFields)

int32_t SpotLight::MemoryBytes() const { return ObjectMemoryBytes<SpotLight>(*this); }

DumpTree* SpotLight::BuildDumpTree(bool expand) {
  return DumpPart<SpotLight, PointLight>(
      this, expand, [this] { return kSpotLightFields.Lines(*this); },
      [this](DumpTree* node) {
        // The view settings affect only a TARGET light.
        if (type == TARGET) SetViewLines(node, 4, viewAxis, viewFlip, inheritTargetUp);
      });
}
