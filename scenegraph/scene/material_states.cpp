#include "scenegraph/scene/material_states.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL(VertexColorState)
QB_OBJECT_ENROLL(MaterialState)
QB_OBJECT_ENROLL(PolygonOffsetState)
QB_OBJECT_ENROLL(ZBufferState)
QB_OBJECT_ENROLL(BlendingState)

namespace {

constexpr const char* kColorModes[] = {"EMISSION", "AMBIENT", "DIFFUSE", "SPECULAR", "AMBIENT_AND_DIFFUSE"};
constexpr const char* kFaces[] = {"FRONT", "BACK", "FRONT_AND_BACK"};
constexpr const char* kEquations[] = {"ADD", "SUBTRACT", "REVERSE SUBTRACT", "MIN", "MAX"};
// Source factors; the destination lists stop before SRC_ALPHA_SATURATE.
constexpr const char* kFactors[] = {"ZERO",
                                    "ONE",
                                    "SRC_COLOR",
                                    "ONE_MINUS_SRC_COLOR",
                                    "DST_COLOR",
                                    "ONE_MINUS_DST_COLOR",
                                    "SRC_ALPHA",
                                    "ONE_MINUS_SRC_ALPHA",
                                    "DST_ALPHA",
                                    "ONE_MINUS_DST_ALPHA",
                                    "CONSTANT_COLOR",
                                    "ONE_MINUS_CONSTANT_COLOR",
                                    "CONSTANT_ALPHA",
                                    "ONE_MINUS_CONSTANT_ALPHA",
                                    "SRC_ALPHA_SATURATE"};
constexpr int32_t kSourceFactors = 15, kDestinationFactors = 14;

}  // namespace

// --- VertexColorState ---

VertexColorState::VertexColorState() {
  AddParameter(1526, &enabled, ParamKind::Byte);
  AddParameter(1524, &mode, ParamKind::Int32);
  AddParameter(1525, &face, ParamKind::Int32);
}

void VertexColorState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadInt32(mode);
  stream.ReadInt32(face);
}

void VertexColorState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteInt32(mode);
  stream.WriteInt32(face);
}

int32_t VertexColorState::StreamBytes() const { return RenderState::StreamBytes() + 9; }
int32_t VertexColorState::MemoryBytes() const { return ObjectMemoryBytes<VertexColorState>(*this); }

DumpTree* VertexColorState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<VertexColorState>, TYPE);
  DumpTree* node = NewDumpNode(4, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatKeyword("mode =", kColorModes, mode));
  node->SetLine(3, FormatKeyword("face =", kFaces, face));
  return node;
}

// --- MaterialState ---

MaterialState::MaterialState() {
  AddParameter(1077, &emissive, ParamKind::Float3);
  AddParameter(1075, &ambient, ParamKind::Float3);
  AddParameter(1074, &diffuse, ParamKind::Float3);
  AddParameter(1076, &specular, ParamKind::Float3);
  AddParameter(1078, &shininess, ParamKind::Float);
  AddParameter(1079, &alpha, ParamKind::Float);
}

void MaterialState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadColorRGB(emissive);
  stream.ReadColorRGB(ambient);
  stream.ReadColorRGB(diffuse);
  stream.ReadColorRGB(specular);
  stream.ReadFloat(shininess);
  stream.ReadFloat(alpha);
}

void MaterialState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteColorRGB(emissive);
  stream.WriteColorRGB(ambient);
  stream.WriteColorRGB(diffuse);
  stream.WriteColorRGB(specular);
  stream.WriteFloat(shininess);
  stream.WriteFloat(alpha);
}

int32_t MaterialState::StreamBytes() const { return RenderState::StreamBytes() + 56; }
int32_t MaterialState::MemoryBytes() const { return ObjectMemoryBytes<MaterialState>(*this); }

DumpTree* MaterialState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<MaterialState>, TYPE);
  DumpTree* node = NewDumpNode(7, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatColorRGB("emissive =", emissive));
  node->SetLine(2, FormatColorRGB("ambient =", ambient));
  node->SetLine(3, FormatColorRGB("diffuse =", diffuse));
  node->SetLine(4, FormatColorRGB("specular =", specular));
  node->SetLine(5, FormatFloat("shininess =", shininess));
  node->SetLine(6, FormatFloat("alpha =", alpha));
  return node;
}

// --- PolygonOffsetState ---

PolygonOffsetState::PolygonOffsetState() {
  AddParameter(1424, &fillEnabled, ParamKind::Byte);
  AddParameter(1425, &lineEnabled, ParamKind::Byte);
  AddParameter(1426, &pointEnabled, ParamKind::Byte);
  AddParameter(1427, &scale, ParamKind::Float);
  AddParameter(1428, &bias, ParamKind::Float);
}

void PolygonOffsetState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(fillEnabled);
  stream.ReadBool(lineEnabled);
  stream.ReadBool(pointEnabled);
  stream.ReadFloat(scale);
  stream.ReadFloat(bias);
}

void PolygonOffsetState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(fillEnabled);
  stream.WriteBool(lineEnabled);
  stream.WriteBool(pointEnabled);
  stream.WriteFloat(scale);
  stream.WriteFloat(bias);
}

int32_t PolygonOffsetState::StreamBytes() const { return RenderState::StreamBytes() + 11; }
int32_t PolygonOffsetState::MemoryBytes() const { return ObjectMemoryBytes<PolygonOffsetState>(*this); }

DumpTree* PolygonOffsetState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<PolygonOffsetState>, TYPE);
  DumpTree* node = NewDumpNode(6, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatBool("fill enabled =", fillEnabled));
  node->SetLine(2, FormatBool("line enabled =", lineEnabled));
  node->SetLine(3, FormatBool("point enabled =", pointEnabled));
  node->SetLine(4, FormatFloat("scale =", scale));
  node->SetLine(5, FormatFloat("bias =", bias));
  return node;
}

// --- ZBufferState ---

ZBufferState::ZBufferState() {
  AddParameter(1624, &enabled, ParamKind::Byte);
  AddParameter(1625, &write, ParamKind::Byte);
  AddParameter(1626, &compare, ParamKind::Int32);
}

void ZBufferState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadBool(write);
  stream.ReadInt32(compare);
}

void ZBufferState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteBool(write);
  stream.WriteInt32(compare);
}

int32_t ZBufferState::StreamBytes() const { return RenderState::StreamBytes() + 6; }
int32_t ZBufferState::MemoryBytes() const { return ObjectMemoryBytes<ZBufferState>(*this); }

DumpTree* ZBufferState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<ZBufferState>, TYPE);
  // A compare value outside the list has no line at all.
  const bool known = compare >= 0 && compare < 8;
  DumpTree* node = NewDumpNode(known ? 4 : 3, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatBool("write =", write));
  if (known) node->SetLine(3, FormatKeyword("compare func =", CompareFunction::kNames, compare));
  return node;
}

// --- BlendingState ---

BlendingState::BlendingState() {
  AddParameter(1824, &enabled, ParamKind::Byte);
  AddParameter(1827, &equation, ParamKind::Int32);
  AddParameter(1825, &srcFunc, ParamKind::Int32);
  AddParameter(1826, &dstFunc, ParamKind::Int32);
  AddParameter(1829, &srcAlphaFunc, ParamKind::Int32);
  AddParameter(1830, &dstAlphaFunc, ParamKind::Int32);
  AddParameter(1828, &constantColor, ParamKind::Float3);
  AddParameter(1831, &constantAlpha, ParamKind::Float);
}

void BlendingState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadInt32(equation);
  stream.ReadInt32(srcFunc);
  stream.ReadInt32(dstFunc);
  stream.ReadInt32(srcAlphaFunc);
  stream.ReadInt32(dstAlphaFunc);
  stream.ReadColorRGB(constantColor);
  stream.ReadFloat(constantAlpha);
}

void BlendingState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteInt32(equation);
  stream.WriteInt32(srcFunc);
  stream.WriteInt32(dstFunc);
  stream.WriteInt32(srcAlphaFunc);
  stream.WriteInt32(dstAlphaFunc);
  stream.WriteColorRGB(constantColor);
  stream.WriteFloat(constantAlpha);
}

int32_t BlendingState::StreamBytes() const { return RenderState::StreamBytes() + 37; }
int32_t BlendingState::MemoryBytes() const { return ObjectMemoryBytes<BlendingState>(*this); }

DumpTree* BlendingState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<BlendingState>, TYPE);
  DumpTree* node = NewDumpNode(9, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatKeyword("equation =", kEquations, equation));
  node->SetLine(3, FormatKeyword("src func =", kFactors, kSourceFactors, srcFunc));
  node->SetLine(4, FormatKeyword("src alpha func =", kFactors, kSourceFactors, srcAlphaFunc));
  node->SetLine(5, FormatKeyword("dst func =", kFactors, kDestinationFactors, dstFunc));
  node->SetLine(6, FormatKeyword("dst alpha func =", kFactors, kDestinationFactors, dstAlphaFunc));
  node->SetLine(7, FormatColorRGB("color =", constantColor));
  node->SetLine(8, FormatFloat("alpha =", constantAlpha));
  return node;
}
