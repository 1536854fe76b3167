#include "scenegraph/scene/simple_states.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL(AlphaState)
QB_OBJECT_ENROLL(DitherState)
QB_OBJECT_ENROLL(CullState)
QB_OBJECT_ENROLL(FogState)
QB_OBJECT_ENROLL(ShadeState)
QB_OBJECT_ENROLL(WireframeState)

const char* const CompareFunction::kNames[8] = {"NEVER",   "LESS",     "EQUAL",  "LEQUAL",
                                                "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};

namespace {

constexpr const char* kFrontFaces[] = {"CCW", "CW"};
constexpr const char* kCullFaces[] = {"FRONT", "BACK"};
constexpr const char* kDensityFuncs[] = {"LINEAR", "EXP", "EXPSQR"};
constexpr const char* kApplyFuncs[] = {"VERTEX", "PIXEL"};
constexpr const char* kShadeModes[] = {"FLAT", "SMOOTH"};

}  // namespace

// --- AlphaState ---

AlphaState::AlphaState() {
  AddParameter(1177, &enabled, ParamKind::Byte);
  AddParameter(1178, &testFunc, ParamKind::Int32);
  AddParameter(1179, &testRef, ParamKind::Float);
}

void AlphaState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadInt32(testFunc);
  stream.ReadFloat(testRef);
}

void AlphaState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteInt32(testFunc);
  stream.WriteFloat(testRef);
}

int32_t AlphaState::StreamBytes() const { return RenderState::StreamBytes() + 9; }
int32_t AlphaState::MemoryBytes() const { return ObjectMemoryBytes<AlphaState>(*this); }

DumpTree* AlphaState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<AlphaState>, TYPE);
  DumpTree* node = NewDumpNode(6, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatBool("test =", enabled));
  node->SetLine(2, DuplicateText(""));
  node->SetLine(3, DuplicateText(""));
  node->SetLine(4, FormatKeyword("test func =", CompareFunction::kNames, testFunc));
  node->SetLine(5, FormatFloat("test ref =", testRef));
  return node;
}

// --- DitherState ---

DitherState::DitherState() { AddParameter(1324, &enabled, ParamKind::Byte); }

void DitherState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
}

void DitherState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
}

int32_t DitherState::StreamBytes() const { return RenderState::StreamBytes() + 1; }
int32_t DitherState::MemoryBytes() const { return ObjectMemoryBytes<DitherState>(*this); }

DumpTree* DitherState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<DitherState>, TYPE);
  DumpTree* node = NewDumpNode(2, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  return node;
}

// --- CullState ---

CullState::CullState() {
  AddParameter(1274, &enabled, ParamKind::Byte);
  AddParameter(1275, &frontFace, ParamKind::Int32);
  AddParameter(1276, &cullFace, ParamKind::Int32);
}

void CullState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadInt32(frontFace);
  stream.ReadInt32(cullFace);
}

void CullState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteInt32(frontFace);
  stream.WriteInt32(cullFace);
}

int32_t CullState::StreamBytes() const { return RenderState::StreamBytes() + 9; }
int32_t CullState::MemoryBytes() const { return ObjectMemoryBytes<CullState>(*this); }

DumpTree* CullState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<CullState>, TYPE);
  DumpTree* node = NewDumpNode(4, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatKeyword("front face =", kFrontFaces, frontFace));
  node->SetLine(3, FormatKeyword("cull face =", kCullFaces, cullFace));
  return node;
}

// --- FogState ---

FogState::FogState() {
  AddParameter(1374, &enabled, ParamKind::Byte);
  AddParameter(1375, &start, ParamKind::Float);
  AddParameter(1376, &end, ParamKind::Float);
  AddParameter(1377, &density, ParamKind::Float);
  AddParameter(1378, &color, ParamKind::Float3);
  AddParameter(1379, &densityFunc, ParamKind::Int32);
  AddParameter(1380, &applyFunc, ParamKind::Int32);
}

void FogState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
  stream.ReadFloat(start);
  stream.ReadFloat(end);
  stream.ReadFloat(density);
  stream.ReadColorRGB(color);
  stream.ReadInt32(densityFunc);
  stream.ReadInt32(applyFunc);
}

void FogState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
  stream.WriteFloat(start);
  stream.WriteFloat(end);
  stream.WriteFloat(density);
  stream.WriteColorRGB(color);
  stream.WriteInt32(densityFunc);
  stream.WriteInt32(applyFunc);
}

int32_t FogState::StreamBytes() const { return RenderState::StreamBytes() + 33; }
int32_t FogState::MemoryBytes() const { return ObjectMemoryBytes<FogState>(*this); }

DumpTree* FogState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<FogState>, TYPE);
  DumpTree* node = NewDumpNode(8, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatFloat("start =", start));
  node->SetLine(3, FormatFloat("end =", end));
  node->SetLine(4, FormatFloat("density =", density));
  node->SetLine(5, FormatColorRGB("color =", color));
  node->SetLine(6, FormatKeyword("density func =", kDensityFuncs, densityFunc));
  node->SetLine(7, FormatKeyword("apply func =", kApplyFuncs, applyFunc));
  return node;
}

// --- ShadeState ---

ShadeState::ShadeState() { AddParameter(1474, &mode, ParamKind::Int32); }

void ShadeState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadInt32(mode);
}

void ShadeState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteInt32(mode);
}

int32_t ShadeState::StreamBytes() const { return RenderState::StreamBytes() + 4; }
int32_t ShadeState::MemoryBytes() const { return ObjectMemoryBytes<ShadeState>(*this); }

DumpTree* ShadeState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<ShadeState>, TYPE);
  DumpTree* node = NewDumpNode(2, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatKeyword("mode =", kShadeModes, mode));
  return node;
}

// --- WireframeState ---

WireframeState::WireframeState() { AddParameter(1574, &enabled, ParamKind::Byte); }

void WireframeState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  stream.ReadBool(enabled);
}

void WireframeState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  stream.WriteBool(enabled);
}

int32_t WireframeState::StreamBytes() const { return RenderState::StreamBytes() + 1; }
int32_t WireframeState::MemoryBytes() const { return ObjectMemoryBytes<WireframeState>(*this); }

DumpTree* WireframeState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<WireframeState>, TYPE);
  DumpTree* node = NewDumpNode(2, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  return node;
}
