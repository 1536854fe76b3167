#include "scenegraph/scene/spot_light.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"

namespace {

Quaternion Rotation(float degrees, const Vector3f& axis) { return Quaternion::FromAxisAngle(degrees * DEG_TO_RAD, axis); }

}  // namespace

SpotLight::SpotLight() {
  AddParameter(1774, &roll);
  AddParameter(1775, &angle);
  AddParameter(1776, &exponent);
}

void SpotLight::SetTargetFromNode(const Matrix4f& target_world) {
  target = target_world.Translation();
  if (type != TARGET) return;
  PointAtTarget();

  // The target frame: d looks back from the target, r and u complete it
  // about the up vector. A target on the light leaves d zero, and with it
  // both axes, so every rotation below is the identity.
  Vector3f d = -direction;
  Vector3f v = inheritTargetUp ? target_world.Column(2) : Vector3f::UNIT_Z;
  d.NormalizeIfLonger(1e-6f);
  v.NormalizeIfLonger(1e-6f);
  const Vector3f r = Vector3f::NormalizedCross(d, v);
  const Vector3f u = Vector3f::NormalizedCross(r, d);

  // Which axis of that frame the light looks along; a flipped axis also
  // turns the roll the other way.
  Quaternion q = Quaternion::IDENTITY;
  float roll_angle = viewFlip ? -roll : roll;
  switch (viewAxis) {
    case 0:
      q = Rotation(viewFlip ? 90.0f : -90.0f, u);
      break;
    case 1:
      q = viewFlip ? Rotation(180.0f, u) * Rotation(90.0f, r) : Rotation(90.0f, r);
      break;
    case 2:
      if (viewFlip) q = Rotation(180.0f, u);
      break;
    default:
      // Exporters write only 0 to 2; anything else keeps the aim at the target.
      roll_angle = 0.0f;
      break;
  }
  const Matrix3f roll_rotation = Rotation(roll_angle, d).ToMatrix3();
  direction = roll_rotation * (q.ToMatrix3() * direction);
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
  if (targeted) {
    node->SetLine(4, FormatUnsignedChar("view axis =", viewAxis));
    node->SetLine(5, FormatBool("view flip =", viewFlip));
    node->SetLine(6, FormatBool("inherit target's up vector=", inheritTargetUp));
  }
  return node;
}
