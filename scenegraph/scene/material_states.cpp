/*
 * Defines five render states that hold plain values: each has a constant field list that its
 * constructor publishes and its streaming code uses. Where the list entries carry dump labels, the
 * dump is generated from the same list; the depth buffer and blending states have unlabelled
 * entries and write their dumps by hand. A field added to either of those two therefore needs a
 * dump line of its own as well. Nothing here applies a state to the graphics library.
 */
#include "scenegraph/scene/material_states.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

// Unlike the bare light, all five classes are enrolled as ones a stream can create.
QB_OBJECT_ENROLL(VertexColorState)
QB_OBJECT_ENROLL(MaterialState)
QB_OBJECT_ENROLL(PolygonOffsetState)
QB_OBJECT_ENROLL(ZBufferState)
QB_OBJECT_ENROLL(BlendingState)

namespace {

// The position in each of these tables is the stored value, so a name may not be moved or inserted
// in the middle: mode 2 has to stay DIFFUSE.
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
// Both counts cut the same table. With 15, index 14 (SRC_ALPHA_SATURATE) is still inside; with 14,
// the last name is index 13, ONE_MINUS_CONSTANT_ALPHA.
constexpr int32_t kSourceFactors = 15, kDestinationFactors = 14;

}  // namespace

// --- VertexColorState ---

constexpr auto kVertexColorStateFields =
    StreamFields(Published(1526, Dumped("enabled =", &VertexColorState::enabled)),
                 Published(1524, Dumped("mode =", kColorModes, &VertexColorState::mode)),
                 Published(1525, Dumped("face =", kFaces, &VertexColorState::face)));

// The list does not run in number order: 1526 stands before 1524 and 1525. Streaming and dump both
// take the list as it stands, so do not sort it by number.
VertexColorState::VertexColorState() { kVertexColorStateFields.Publish(*this); }
// Both macros take the one list, so label, name table and member stay together in a single entry.
QB_STREAM_FIELDS_ONLY(VertexColorState, RenderState, kVertexColorStateFields)
QB_STREAM_DUMP_ONLY(VertexColorState, RenderState, kVertexColorStateFields)

int32_t VertexColorState::MemoryBytes() const { return ObjectMemoryBytes<VertexColorState>(*this); }

// --- MaterialState ---

constexpr auto kMaterialStateFields = StreamFields(Published(1077, Dumped("emissive =", &MaterialState::emissive)),
                                                   Published(1075, Dumped("ambient =", &MaterialState::ambient)),
                                                   Published(1074, Dumped("diffuse =", &MaterialState::diffuse)),
                                                   Published(1076, Dumped("specular =", &MaterialState::specular)),
                                                   Published(1078, Dumped("shininess =", &MaterialState::shininess)),
                                                   Published(1079, Dumped("alpha =", &MaterialState::alpha)));

// Here too the list order differs from the numbers: emissive is 1077 and comes first, diffuse is
// 1074 and comes third.
MaterialState::MaterialState() { kMaterialStateFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(MaterialState, RenderState, kMaterialStateFields)
QB_STREAM_DUMP_ONLY(MaterialState, RenderState, kMaterialStateFields)

int32_t MaterialState::MemoryBytes() const { return ObjectMemoryBytes<MaterialState>(*this); }

// --- PolygonOffsetState ---

constexpr auto kPolygonOffsetStateFields =
    StreamFields(Published(1424, Dumped("fill enabled =", &PolygonOffsetState::fillEnabled)),
                 Published(1425, Dumped("line enabled =", &PolygonOffsetState::lineEnabled)),
                 Published(1426, Dumped("point enabled =", &PolygonOffsetState::pointEnabled)),
                 Published(1427, Dumped("scale =", &PolygonOffsetState::scale)),
                 Published(1428, Dumped("bias =", &PolygonOffsetState::bias)));

// Fill, line and point each have their own switch, but they share one scale and one bias.
PolygonOffsetState::PolygonOffsetState() { kPolygonOffsetStateFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(PolygonOffsetState, RenderState, kPolygonOffsetStateFields)
QB_STREAM_DUMP_ONLY(PolygonOffsetState, RenderState, kPolygonOffsetStateFields)

int32_t PolygonOffsetState::MemoryBytes() const { return ObjectMemoryBytes<PolygonOffsetState>(*this); }

// --- ZBufferState ---

constexpr auto kZBufferStateFields =
    StreamFields(Published(1624, &ZBufferState::enabled), Published(1625, &ZBufferState::write),
                 Published(1626, &ZBufferState::compare));

// These entries have no dump labels, which is why only the streaming macro follows and
// BuildDumpTree is written out below.
ZBufferState::ZBufferState() { kZBufferStateFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(ZBufferState, RenderState, kZBufferStateFields)

int32_t ZBufferState::MemoryBytes() const { return ObjectMemoryBytes<ZBufferState>(*this); }

DumpTree* ZBufferState::BuildDumpTree(bool expand) {
  // An unexpanded node is answered before any field is read; it is given the function that builds
  // this class's part.
  if (!expand) return LazyDumpNode(&DumpPartOf<ZBufferState>, TYPE);
  // A compare value outside the list has no line at all.
  const bool known = compare >= 0 && compare < 8;
  DumpTree* node = NewDumpNode(known ? 4 : 3, TYPE, RenderState::BuildDumpTree(false));
  node->SetLine(1, FormatBool("enabled =", enabled));
  node->SetLine(2, FormatBool("write =", write));
  // Uses the same test as the count above; setting this line without it would go past a node made
  // for 3.
  if (known) node->SetLine(3, FormatKeyword("compare func =", CompareFunction::kNames, compare));
  return node;
}

// --- BlendingState ---

constexpr auto kBlendingStateFields =
    StreamFields(Published(1824, &BlendingState::enabled), Published(1827, &BlendingState::equation),
                 Published(1825, &BlendingState::srcFunc), Published(1826, &BlendingState::dstFunc),
                 Published(1829, &BlendingState::srcAlphaFunc), Published(1830, &BlendingState::dstAlphaFunc),
                 Published(1828, &BlendingState::constantColor), Published(1831, &BlendingState::constantAlpha));

// The equation, 1827, is listed between the switch and the factors, and the constant colour, 1828,
// after all four factors, so this list is not in number order either.
BlendingState::BlendingState() { kBlendingStateFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(BlendingState, RenderState, kBlendingStateFields)

int32_t BlendingState::MemoryBytes() const { return ObjectMemoryBytes<BlendingState>(*this); }

// The dump order is separate from the field list: here the two source factors come first and then
// the two destination factors, while the list pairs source with destination. Reordering one does
// not affect the other.
DumpTree* BlendingState::BuildDumpTree(bool expand) {
  return DumpPart<BlendingState, RenderState>(this, expand, [this] {
    // The factor lines pass an explicit count because source and destination share one table; the
    // equation has a table to itself and needs none. The factors, colour and alpha are written
    // even when blending is disabled.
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
