/*
 * Gives six small render states their parameters, stream form and dump text from one constexpr
 * field table each. A table entry ties a member to its parameter ID and dump label, and an
 * enumeration also to its list of value names. Each constructor publishes its table on the new
 * object, and the macros after it take the same table for streaming and dumping. Reordering or
 * inserting entries therefore changes more than the dump.
 */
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

// The order follows CullState, where CCW is 0 and CW is 1. kCullFields pairs this list with
// frontFace, so a new value needs its name at the matching place.
constexpr const char* kFrontFaces[] = {"CCW", "CW"};
constexpr const char* kCullFaces[] = {"FRONT", "BACK"};
// Follows FogState's values: LINEAR 0, EXP 1, EXPSQR 2.
constexpr const char* kDensityFuncs[] = {"LINEAR", "EXP", "EXPSQR"};
constexpr const char* kApplyFuncs[] = {"VERTEX", "PIXEL"};
constexpr const char* kShadeModes[] = {"FLAT", "SMOOTH"};

}  // namespace

// --- AlphaState ---

constexpr auto kAlphaFields =
    StreamFields(Published(1177, Dumped("test =", &AlphaState::enabled)), DumpBlank(), DumpBlank(),
                 Published(1178, Dumped("test func =", CompareFunction::kNames, &AlphaState::testFunc)),
                 Published(1179, Dumped("test ref =", &AlphaState::testRef)));

// The default member values are set before this body runs, so the fields are published already
// initialised. The same holds for the constructors below.
AlphaState::AlphaState() { kAlphaFields.Publish(*this); }
// The table's two DumpBlank() entries name no member; they stand between the "test =" and "test
// func =" entries.
QB_STREAM_FIELDS_ONLY(AlphaState, RenderState, kAlphaFields)
QB_STREAM_DUMP_ONLY(AlphaState, Object, kAlphaFields)
int32_t AlphaState::MemoryBytes() const { return ObjectMemoryBytes<AlphaState>(*this); }

// --- DitherState ---

constexpr auto kDitherFields = StreamFields(Published(1324, Dumped("enabled =", &DitherState::enabled)));

DitherState::DitherState() { kDitherFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(DitherState, RenderState, kDitherFields)
QB_STREAM_DUMP_ONLY(DitherState, Object, kDitherFields)
int32_t DitherState::MemoryBytes() const { return ObjectMemoryBytes<DitherState>(*this); }

// --- CullState ---

constexpr auto kCullFields = StreamFields(Published(1274, Dumped("enabled =", &CullState::enabled)),
                                          Published(1275, Dumped("front face =", kFrontFaces, &CullState::frontFace)),
                                          Published(1276, Dumped("cull face =", kCullFaces, &CullState::cullFace)));

// Unlike the other states with an enabled flag, this one starts on, with CCW as the front face and
// BACK as the culled one.
CullState::CullState() { kCullFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(CullState, RenderState, kCullFields)
QB_STREAM_DUMP_ONLY(CullState, Object, kCullFields)
int32_t CullState::MemoryBytes() const { return ObjectMemoryBytes<CullState>(*this); }

// --- FogState ---

constexpr auto kFogFields = StreamFields(
    Published(1374, Dumped("enabled =", &FogState::enabled)), Published(1375, Dumped("start =", &FogState::start)),
    Published(1376, Dumped("end =", &FogState::end)), Published(1377, Dumped("density =", &FogState::density)),
    Published(1378, Dumped("color =", &FogState::color)),
    Published(1379, Dumped("density func =", kDensityFuncs, &FogState::densityFunc)),
    Published(1380, Dumped("apply func =", kApplyFuncs, &FogState::applyFunc)));

// Fog starts off, as LINEAR per VERTEX with start 0, end 1, density 1 and black.
FogState::FogState() { kFogFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(FogState, RenderState, kFogFields)
QB_STREAM_DUMP_ONLY(FogState, Object, kFogFields)
int32_t FogState::MemoryBytes() const { return ObjectMemoryBytes<FogState>(*this); }

// --- ShadeState ---

constexpr auto kShadeFields = StreamFields(Published(1474, Dumped("mode =", kShadeModes, &ShadeState::mode)));

// There is no enabled flag here: mode carries the whole state and starts at SMOOTH, which is 1,
// the second name in kShadeModes.
ShadeState::ShadeState() { kShadeFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(ShadeState, RenderState, kShadeFields)
QB_STREAM_DUMP_ONLY(ShadeState, Object, kShadeFields)
int32_t ShadeState::MemoryBytes() const { return ObjectMemoryBytes<ShadeState>(*this); }

// --- WireframeState ---

constexpr auto kWireframeFields = StreamFields(Published(1574, Dumped("enabled =", &WireframeState::enabled)));

// Starts off. As the top state wins whole, a default one on a child overrides an enabled one on
// its parent.
WireframeState::WireframeState() { kWireframeFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(WireframeState, RenderState, kWireframeFields)
QB_STREAM_DUMP_ONLY(WireframeState, Object, kWireframeFields)
int32_t WireframeState::MemoryBytes() const { return ObjectMemoryBytes<WireframeState>(*this); }
