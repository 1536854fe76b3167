#include "scenegraph/scene/spot_light.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL(SpotLight)

SpotLight::SpotLight() {
  AddParameter(1774, &roll, ParamKind::Float);
  AddParameter(1775, &angle, ParamKind::Float);
  AddParameter(1776, &exponent, ParamKind::Float);
}

void SpotLight::SetTargetFromNode(const Matrix4f& target_world) {
  target = target_world.Translation();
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
    direction = -world.Column(2);
  }
}

void SpotLight::StreamIn(ObjectStream& stream, LinkRecord& record) {
  PointLight::StreamIn(stream, record);
  stream.ReadVector3f(direction);
  stream.ReadFloat(angle);
  stream.ReadFloat(exponent);
  stream.ReadByte(viewAxis);
  stream.ReadBool(viewFlip);
  stream.ReadBool(inheritTargetUp);
}

void SpotLight::StreamOut(ObjectStream& stream) const {
  PointLight::StreamOut(stream);
  stream.WriteVector3f(direction);
  stream.WriteFloat(angle);
  stream.WriteFloat(exponent);
  stream.WriteByte(viewAxis);
  stream.WriteBool(viewFlip);
  stream.WriteBool(inheritTargetUp);
}

int32_t SpotLight::StreamBytes() const { return PointLight::StreamBytes() + 23; }
int32_t SpotLight::MemoryBytes() const { return ObjectMemoryBytes<SpotLight>(*this); }

DumpTree* SpotLight::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<SpotLight>, TYPE);
  const bool targeted = type == TARGET;
  DumpTree* node = NewDumpNode(targeted ? 7 : 4, TYPE, PointLight::BuildDumpTree(false));
  node->SetLine(1, FormatVector3("direction =", direction));
  node->SetLine(2, FormatFloat("angle =", angle));
  node->SetLine(3, FormatFloat("exponent =", exponent));
  if (targeted) SetViewLines(node, 4, viewAxis, viewFlip, inheritTargetUp);
  return node;
}
