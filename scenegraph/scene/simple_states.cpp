#include "scenegraph/scene/simple_states.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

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

constexpr auto kAlphaFields = StreamFields(&AlphaState::enabled, &AlphaState::testFunc, &AlphaState::testRef);
QB_STREAM_FIELDS_ONLY(AlphaState, RenderState, kAlphaFields)
int32_t AlphaState::MemoryBytes() const { return ObjectMemoryBytes<AlphaState>(*this); }

DumpTree* AlphaState::BuildDumpTree(bool expand) {
  return DumpPart<AlphaState, Object>(this, expand, [this] {
    return DumpLines{
        FormatBool("test =", enabled),
        DuplicateText(""),
        DuplicateText(""),
        FormatKeyword("test func =", CompareFunction::kNames, testFunc),
        FormatFloat("test ref =", testRef),
    };
  });
}

// --- DitherState ---

DitherState::DitherState() { AddParameter(1324, &enabled, ParamKind::Byte); }

constexpr auto kDitherFields = StreamFields(&DitherState::enabled);
QB_STREAM_FIELDS_ONLY(DitherState, RenderState, kDitherFields)
int32_t DitherState::MemoryBytes() const { return ObjectMemoryBytes<DitherState>(*this); }

DumpTree* DitherState::BuildDumpTree(bool expand) {
  return DumpPart<DitherState, Object>(this, expand, [this] {
    return DumpLines{FormatBool("enabled =", enabled)};
  });
}

// --- CullState ---

CullState::CullState() {
  AddParameter(1274, &enabled, ParamKind::Byte);
  AddParameter(1275, &frontFace, ParamKind::Int32);
  AddParameter(1276, &cullFace, ParamKind::Int32);
}

constexpr auto kCullFields = StreamFields(&CullState::enabled, &CullState::frontFace, &CullState::cullFace);
QB_STREAM_FIELDS_ONLY(CullState, RenderState, kCullFields)
int32_t CullState::MemoryBytes() const { return ObjectMemoryBytes<CullState>(*this); }

DumpTree* CullState::BuildDumpTree(bool expand) {
  return DumpPart<CullState, Object>(this, expand, [this] {
    return DumpLines{
        FormatBool("enabled =", enabled),
        FormatKeyword("front face =", kFrontFaces, frontFace),
        FormatKeyword("cull face =", kCullFaces, cullFace),
    };
  });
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

constexpr auto kFogFields = StreamFields(&FogState::enabled, &FogState::start, &FogState::end, &FogState::density,
                                         &FogState::color, &FogState::densityFunc, &FogState::applyFunc);
QB_STREAM_FIELDS_ONLY(FogState, RenderState, kFogFields)
int32_t FogState::MemoryBytes() const { return ObjectMemoryBytes<FogState>(*this); }

DumpTree* FogState::BuildDumpTree(bool expand) {
  return DumpPart<FogState, Object>(this, expand, [this] {
    return DumpLines{
        FormatBool("enabled =", enabled),
        FormatFloat("start =", start),
        FormatFloat("end =", end),
        FormatFloat("density =", density),
        FormatColorRGB("color =", color),
        FormatKeyword("density func =", kDensityFuncs, densityFunc),
        FormatKeyword("apply func =", kApplyFuncs, applyFunc),
    };
  });
}

// --- ShadeState ---

ShadeState::ShadeState() { AddParameter(1474, &mode, ParamKind::Int32); }

constexpr auto kShadeFields = StreamFields(&ShadeState::mode);
QB_STREAM_FIELDS_ONLY(ShadeState, RenderState, kShadeFields)
int32_t ShadeState::MemoryBytes() const { return ObjectMemoryBytes<ShadeState>(*this); }

DumpTree* ShadeState::BuildDumpTree(bool expand) {
  return DumpPart<ShadeState, Object>(this, expand, [this] {
    return DumpLines{FormatKeyword("mode =", kShadeModes, mode)};
  });
}

// --- WireframeState ---

WireframeState::WireframeState() { AddParameter(1574, &enabled, ParamKind::Byte); }

constexpr auto kWireframeFields = StreamFields(&WireframeState::enabled);
QB_STREAM_FIELDS_ONLY(WireframeState, RenderState, kWireframeFields)
int32_t WireframeState::MemoryBytes() const { return ObjectMemoryBytes<WireframeState>(*this); }

DumpTree* WireframeState::BuildDumpTree(bool expand) {
  return DumpPart<WireframeState, Object>(this, expand, [this] {
    return DumpLines{FormatBool("enabled =", enabled)};
  });
}
