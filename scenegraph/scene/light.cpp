/*
 * Gives lights their shared streaming, dump text and the turn that applies a view axis, flip and
 * roll to a direction. One field list serves both the constructor and the streaming code, whereas
 * the dump names its fields by hand, so a new field has to be added in both places. The ambient
 * light passes streaming straight to its base.
 */
#include "scenegraph/scene/light.h"

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"

// A stream never creates a bare light.
QB_OBJECT_ENROLL_ABSTRACT(Light)
QB_OBJECT_ENROLL(AmbientLight)

namespace {

// Indexed by the stored type, so the order must follow FREE = 0, TARGET = 1.
constexpr const char* kTypes[] = {"FREE", "TARGET"};

Quaternion Rotation(float degrees, const Vector3f& axis) { return Quaternion::FromAxisAngle(degrees * DEG_TO_RAD, axis); }

}  // namespace

// --- Light ---

constexpr auto kLightFields =
    StreamFields(Published(1124, &Light::ambient), Published(1125, &Light::diffuse), Published(1126, &Light::specular),
                 Published(1127, &Light::constant), Published(1128, &Light::linear), Published(1129, &Light::quadratic),
                 Published(1130, &Light::intensity), Published(1131, &Light::attenuate), Published(1132, &Light::on),
                 Published(1133, &Light::specularAfterTexture), &Light::type, &Light::targetDistance);

// Publishing runs in the constructor body, after the member defaults are set. type and
// targetDistance are in the list without a number, and target is not in it at all.
Light::Light(int32_t kind) : kind_(static_cast<uint8_t>(kind)) { kLightFields.Publish(*this); }

void Light::RunControllers(float time) { UpdateControllerChain(FirstController(), time); }

Vector3f Light::TurnedByViewAxis(const Vector3f& direction, const Vector3f& up_vector, int32_t view_axis, bool flip,
                                 float roll, float right_sign) {
  // Returns before the roll is applied too, so with a view axis of 3 neither flip nor roll has any
  // effect.
  if (view_axis < 0 || view_axis > 2) return direction;
  // A target on the light leaves d zero, and with it both axes: every
  // rotation below is then the identity (or a scale of a zero vector).
  Vector3f d = -direction;
  Vector3f up = up_vector;
  // Only the copies are made unit; direction itself is turned unscaled at the end, which is how
  // its length survives.
  d.NormalizeIfLonger(1e-6f);
  up.NormalizeIfLonger(1e-6f);
  const Vector3f r = Vector3f::NormalizedCross(d, up);
  const Vector3f u = Vector3f::NormalizedCross(r, d);
  // Only view axis 1 uses this, so right_sign makes no difference to the other two.
  const Vector3f right = r * right_sign;

  Quaternion q = Quaternion::IDENTITY;
  switch (view_axis) {
    case 0:
      q = Rotation(flip ? 90.0f : -90.0f, u);
      break;
    case 1:
      q = flip ? Rotation(180.0f, u) * Rotation(90.0f, right) : Rotation(90.0f, right);
      break;
    default:
      // A half turn about u reverses the direction: (0, 0, -1) with up (0, 1, 0) becomes (0, 0,
      // 1).
      if (flip) q = Rotation(180.0f, u);
      break;
  }
  // The roll comes last, about d. With view axis 2 the direction still lies along d and the roll
  // leaves it as it is.
  const Matrix3f roll_rotation = Rotation(flip ? -roll : roll, d).ToMatrix3();
  return roll_rotation * (q.ToMatrix3() * direction);
}

// Fills lines first to first + 2, so the caller's node needs room for all three.
void Light::SetViewLines(DumpTree* node, int32_t first, uint8_t view_axis, bool flip, bool inherit_up) {
  node->SetLine(first, FormatUnsignedChar("view axis =", view_axis));
  node->SetLine(first + 1, FormatBool("view flip =", flip));
  node->SetLine(first + 2, FormatBool("inherit target's up vector=", inherit_up));
}

QB_STREAM_FIELDS_ONLY(Light, Object, kLightFields)

int32_t Light::MemoryBytes() const { return ObjectMemoryBytes<Light>(*this); }

DumpTree* Light::BuildDumpTree(bool expand) {
  return DumpPart<Light, Object>(this, expand, [this] {
    return DumpLines{
        FormatKeyword("type =", kTypes, type),
        FormatBool("light on =", on),
        FormatFloat("intensity =", intensity),
        FormatColorRGB("ambient =", ambient),
        FormatColorRGB("diffuse =", diffuse),
        FormatColorRGB("specular =", specular),
        FormatFloats("attenuation =", "constant: %s, linear: %s, quadratic: %s", {constant, linear, quadratic}),
        FormatBool("attenuate enabled =", attenuate),
        FormatBool("specular after texture =", specularAfterTexture),
    };
  });
}

// --- AmbientLight ---

void AmbientLight::StreamIn(ObjectStream& stream, LinkRecord& record) { Light::StreamIn(stream, record); }
// No fields are added, so an ambient light's record has the same content and size as its Light
// part.
void AmbientLight::StreamOut(ObjectStream& stream) const { Light::StreamOut(stream); }
int32_t AmbientLight::StreamBytes() const { return Light::StreamBytes(); }
int32_t AmbientLight::MemoryBytes() const { return ObjectMemoryBytes<AmbientLight>(*this); }

DumpTree* AmbientLight::BuildDumpTree(bool expand) { return DumpPart<AmbientLight, Light>(this, expand); }
