#include "scenegraph/scene/material_states.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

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

constexpr auto kVertexColorStateFields =
    StreamFields(&VertexColorState::enabled, &VertexColorState::mode, &VertexColorState::face);
QB_STREAM_FIELDS_ONLY(VertexColorState, RenderState, kVertexColorStateFields)

int32_t VertexColorState::MemoryBytes() const { return ObjectMemoryBytes<VertexColorState>(*this); }

DumpTree* VertexColorState::BuildDumpTree(bool expand) {
  return DumpPart<VertexColorState, RenderState>(this, expand, [this] {
    return DumpLines{
        FormatBool("enabled =", enabled),
        FormatKeyword("mode =", kColorModes, mode),
        FormatKeyword("face =", kFaces, face),
    };
  });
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

constexpr auto kMaterialStateFields =
    StreamFields(&MaterialState::emissive, &MaterialState::ambient, &MaterialState::diffuse, &MaterialState::specular,
                 &MaterialState::shininess, &MaterialState::alpha);
QB_STREAM_FIELDS_ONLY(MaterialState, RenderState, kMaterialStateFields)

int32_t MaterialState::MemoryBytes() const { return ObjectMemoryBytes<MaterialState>(*this); }

DumpTree* MaterialState::BuildDumpTree(bool expand) {
  return DumpPart<MaterialState, RenderState>(this, expand, [this] {
    return DumpLines{
        FormatColorRGB("emissive =", emissive),
        FormatColorRGB("ambient =", ambient),
        FormatColorRGB("diffuse =", diffuse),
        FormatColorRGB("specular =", specular),
        FormatFloat("shininess =", shininess),
        FormatFloat("alpha =", alpha),
    };
  });
}

// --- PolygonOffsetState ---

PolygonOffsetState::PolygonOffsetState() {
  AddParameter(1424, &fillEnabled, ParamKind::Byte);
  AddParameter(1425, &lineEnabled, ParamKind::Byte);
  AddParameter(1426, &pointEnabled, ParamKind::Byte);
  AddParameter(1427, &scale, ParamKind::Float);
  AddParameter(1428, &bias, ParamKind::Float);
}

constexpr auto kPolygonOffsetStateFields =
    StreamFields(&PolygonOffsetState::fillEnabled, &PolygonOffsetState::lineEnabled, &PolygonOffsetState::pointEnabled,
                 &PolygonOffsetState::scale, &PolygonOffsetState::bias);
QB_STREAM_FIELDS_ONLY(PolygonOffsetState, RenderState, kPolygonOffsetStateFields)

int32_t PolygonOffsetState::MemoryBytes() const { return ObjectMemoryBytes<PolygonOffsetState>(*this); }

DumpTree* PolygonOffsetState::BuildDumpTree(bool expand) {
  return DumpPart<PolygonOffsetState, RenderState>(this, expand, [this] {
    return DumpLines{
        FormatBool("fill enabled =", fillEnabled),
        FormatBool("line enabled =", lineEnabled),
        FormatBool("point enabled =", pointEnabled),
        FormatFloat("scale =", scale),
        FormatFloat("bias =", bias),
    };
  });
}

// --- ZBufferState ---

ZBufferState::ZBufferState() {
  AddParameter(1624, &enabled, ParamKind::Byte);
  AddParameter(1625, &write, ParamKind::Byte);
  AddParameter(1626, &compare, ParamKind::Int32);
}

constexpr auto kZBufferStateFields = StreamFields(&ZBufferState::enabled, &ZBufferState::write, &ZBufferState::compare);
QB_STREAM_FIELDS_ONLY(ZBufferState, RenderState, kZBufferStateFields)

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

constexpr auto kBlendingStateFields =
    StreamFields(&BlendingState::enabled, &BlendingState::equation, &BlendingState::srcFunc, &BlendingState::dstFunc,
                 &BlendingState::srcAlphaFunc, &BlendingState::dstAlphaFunc, &BlendingState::constantColor,
                 &BlendingState::constantAlpha);
QB_STREAM_FIELDS_ONLY(BlendingState, RenderState, kBlendingStateFields)

int32_t BlendingState::MemoryBytes() const { return ObjectMemoryBytes<BlendingState>(*this); }

DumpTree* BlendingState::BuildDumpTree(bool expand) {
  return DumpPart<BlendingState, RenderState>(this, expand, [this] {
    return DumpLines{
        FormatBool("enabled =", enabled),
        FormatKeyword("equation =", kEquations, equation),
        FormatKeyword("src func =", kFactors, kSourceFactors, srcFunc),
        FormatKeyword("src alpha func =", kFactors, kSourceFactors, srcAlphaFunc),
        FormatKeyword("dst func =", kFactors, kDestinationFactors, dstFunc),
        FormatKeyword("dst alpha func =", kFactors, kDestinationFactors, dstAlphaFunc),
        FormatColorRGB("color =", constantColor),
        FormatFloat("alpha =", constantAlpha),
    };
  });
}
