#include "scenegraph/scene/light.h"

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/spot_light.h"

// A stream never creates a bare light.
QB_OBJECT_ENROLL_ABSTRACT(Light)
QB_OBJECT_ENROLL(AmbientLight)
QB_OBJECT_ENROLL(PointLight)
QB_OBJECT_ENROLL(SpotLight)

namespace {

constexpr const char* kTypes[] = {"FREE", "TARGET"};

}  // namespace

// --- Light ---

Light::Light() {
  AddParameter(1124, &ambient);
  AddParameter(1125, &diffuse);
  AddParameter(1126, &specular);
  AddParameter(1127, &constant);
  AddParameter(1128, &linear);
  AddParameter(1129, &quadratic);
  AddParameter(1130, &intensity);
  AddParameter(1131, &attenuate);
  AddParameter(1132, &on);
  AddParameter(1133, &specularAfterTexture);
}

void Light::RunControllers(float time) { UpdateControllerChain(FirstController(), time); }

void Light::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.ReadColorRGB(ambient);
  stream.ReadColorRGB(diffuse);
  stream.ReadColorRGB(specular);
  stream.ReadFloat(constant);
  stream.ReadFloat(linear);
  stream.ReadFloat(quadratic);
  stream.ReadFloat(intensity);
  stream.ReadBool(attenuate);
  stream.ReadBool(on);
  stream.ReadBool(specularAfterTexture);
  stream.ReadInt32(type);
  stream.ReadFloat(targetDistance);
}

void Light::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteColorRGB(ambient);
  stream.WriteColorRGB(diffuse);
  stream.WriteColorRGB(specular);
  stream.WriteFloat(constant);
  stream.WriteFloat(linear);
  stream.WriteFloat(quadratic);
  stream.WriteFloat(intensity);
  stream.WriteBool(attenuate);
  stream.WriteBool(on);
  stream.WriteBool(specularAfterTexture);
  stream.WriteInt32(type);
  stream.WriteFloat(targetDistance);
}

int32_t Light::StreamBytes() const { return Object::StreamBytes() + 63; }
int32_t Light::MemoryBytes() const { return ObjectMemoryBytes<Light>(*this); }

DumpTree* Light::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Light>, TYPE);
  DumpTree* node = NewDumpNode(10, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatKeyword("type =", kTypes, type));
  node->SetLine(2, FormatBool("light on =", on));
  node->SetLine(3, FormatFloat("intensity =", intensity));
  node->SetLine(4, FormatColorRGB("ambient =", ambient));
  node->SetLine(5, FormatColorRGB("diffuse =", diffuse));
  node->SetLine(6, FormatColorRGB("specular =", specular));
  node->SetLine(7, FormatFloats("attenuation =", "constant: %s, linear: %s, quadratic: %s",
                                 {constant, linear, quadratic}));
  node->SetLine(8, FormatBool("attenuate enabled =", attenuate));
  node->SetLine(9, FormatBool("specular after texture =", specularAfterTexture));
  return node;
}

// --- AmbientLight ---

void AmbientLight::StreamIn(ObjectStream& stream, LinkRecord& record) { Light::StreamIn(stream, record); }
void AmbientLight::StreamOut(ObjectStream& stream) const { Light::StreamOut(stream); }
int32_t AmbientLight::StreamBytes() const { return Light::StreamBytes(); }
int32_t AmbientLight::MemoryBytes() const { return ObjectMemoryBytes<AmbientLight>(*this); }

DumpTree* AmbientLight::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<AmbientLight>, TYPE);
  return NewDumpNode(1, TYPE, Light::BuildDumpTree(false));
}

// --- PointLight ---

void PointLight::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Light::StreamIn(stream, record);
  stream.ReadVector3f(location);
}

void PointLight::StreamOut(ObjectStream& stream) const {
  Light::StreamOut(stream);
  stream.WriteVector3f(location);
}

int32_t PointLight::StreamBytes() const { return Light::StreamBytes() + 12; }
int32_t PointLight::MemoryBytes() const { return ObjectMemoryBytes<PointLight>(*this); }

DumpTree* PointLight::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<PointLight>, TYPE);
  DumpTree* node = NewDumpNode(2, TYPE, Light::BuildDumpTree(false));
  node->SetLine(1, FormatVector3("location =", location));
  return node;
}
