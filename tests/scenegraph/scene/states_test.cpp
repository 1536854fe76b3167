// The render-state kinds: the kind table and default states, parameter IDs,
// stream parts with their edge values, dumps, and the kinds that are not
// streamable yet.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"

namespace {

using StatesTest = LiveObjectTest;

// The loop checks the kind table against itself and the default array, by index; the rest compares
// the default objects field by field, because other kinds of tests here and the dumps rely on
// these exact values.
TEST(RenderStateKindsTest, TableAndDefaultStates) {
  RenderState* const* defaults = RenderState::DefaultStates();
  // Holds addresses, so two kinds that shared one default object would leave the set smaller than
  // the table.
  std::set<const RenderState*> distinct;
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    SCOPED_TRACE(type);
    const RenderStateKind& kind = kRenderStateKinds[type];
    EXPECT_EQ(kind.type, type);
    // Each kind must derive directly from RenderState, with no class between them.
    EXPECT_EQ(kind.record->base, RenderState::TYPE);
    // An assertion that stops the test, because the next lines and the casts below dereference
    // this pointer.
    ASSERT_NE(defaults[type], nullptr);
    EXPECT_EQ(defaults[type]->GetStateType(), type);
    EXPECT_EQ(defaults[type]->TypeRecordOf(), kind.record);
    // A lower bound is enough here: something must own the default object, and further holders do
    // no harm.
    EXPECT_GE(defaults[type]->ReferenceCount(), 1);
    distinct.insert(defaults[type]);
  }
  // The literal pins the number of kinds as well as their distinctness, so adding a kind means
  // changing it along with the table.
  EXPECT_EQ(distinct.size(), 14u);
  // A second call must give the same array, not a rebuilt one, since code compares states with the
  // defaults by address.
  EXPECT_EQ(RenderState::DefaultStates(), defaults);

  // The defaults of the kinds: no alpha test, back faces culled, no fog...
  auto* alpha = ObjectCast<AlphaState>(defaults[RenderState::ALPHA]);
  ASSERT_NE(alpha, nullptr);
  EXPECT_FALSE(alpha->enabled);
  EXPECT_EQ(alpha->testFunc, CompareFunction::ALWAYS);
  EXPECT_EQ(alpha->testRef, 0.0f);
  auto* blending = ObjectCast<BlendingState>(defaults[RenderState::BLENDING]);
  ASSERT_NE(blending, nullptr);
  EXPECT_FALSE(blending->enabled);
  EXPECT_EQ(blending->equation, BlendingState::ADD);
  // With ADD, factor ONE for the source and ZERO for the destination give source * 1 + destination
  // * 0, which is the source unchanged. Turning blending on without setting the factors therefore
  // has no visible effect.
  EXPECT_EQ(blending->srcFunc, BlendingState::ONE);
  EXPECT_EQ(blending->dstFunc, BlendingState::ZERO);
  EXPECT_EQ(blending->srcAlphaFunc, BlendingState::ONE);
  EXPECT_EQ(blending->dstAlphaFunc, BlendingState::ZERO);
  EXPECT_EQ(blending->constantColor, ColorRGB(0, 0, 0));
  EXPECT_EQ(blending->constantAlpha, 0.0f);
  EXPECT_FALSE(ObjectCast<DitherState>(defaults[RenderState::DITHER])->enabled);
  auto* cull = ObjectCast<CullState>(defaults[RenderState::CULL]);
  ASSERT_NE(cull, nullptr);
  EXPECT_TRUE(cull->enabled);
  EXPECT_EQ(cull->frontFace, CullState::CCW);
  EXPECT_EQ(cull->cullFace, CullState::BACK);
  auto* fog = ObjectCast<FogState>(defaults[RenderState::FOG]);
  ASSERT_NE(fog, nullptr);
  EXPECT_FALSE(fog->enabled);
  EXPECT_EQ(fog->start, 0.0f);
  EXPECT_EQ(fog->end, 1.0f);
  EXPECT_EQ(fog->density, 1.0f);
  EXPECT_EQ(fog->color, ColorRGB(0, 0, 0));
  EXPECT_EQ(fog->densityFunc, FogState::LINEAR);
  EXPECT_EQ(fog->applyFunc, FogState::VERTEX);
  // For lights and textures just the class of the default is checked in this test; the merged
  // content of texture states has tests of its own.
  EXPECT_NE(ObjectCast<LightState>(defaults[RenderState::LIGHT]), nullptr);
  auto* material = ObjectCast<MaterialState>(defaults[RenderState::MATERIAL]);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->emissive, ColorRGB(0, 0, 0));
  EXPECT_EQ(material->ambient, ColorRGB(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(material->diffuse, ColorRGB(0.8f, 0.8f, 0.8f));
  EXPECT_EQ(material->specular, ColorRGB(0, 0, 0));
  EXPECT_EQ(material->shininess, 1.0f);
  EXPECT_EQ(material->alpha, 1.0f);
  auto* offset = ObjectCast<PolygonOffsetState>(defaults[RenderState::POLYGON_OFFSET]);
  ASSERT_NE(offset, nullptr);
  // One expression for the three switches: it is true as soon as one of them is on.
  EXPECT_FALSE(offset->fillEnabled || offset->lineEnabled || offset->pointEnabled);
  EXPECT_EQ(offset->scale, -1.0f);
  EXPECT_EQ(offset->bias, -2.0f);
  EXPECT_EQ(ObjectCast<ShadeState>(defaults[RenderState::SHADE])->mode, ShadeState::SMOOTH);
  EXPECT_NE(ObjectCast<TextureState>(defaults[RenderState::TEXTURE]), nullptr);
  auto* colors = ObjectCast<VertexColorState>(defaults[RenderState::VERTEX_COLOR]);
  ASSERT_NE(colors, nullptr);
  EXPECT_FALSE(colors->enabled);
  EXPECT_EQ(colors->mode, VertexColorState::AMBIENT_AND_DIFFUSE);
  EXPECT_EQ(colors->face, VertexColorState::FRONT_AND_BACK);
  EXPECT_FALSE(ObjectCast<WireframeState>(defaults[RenderState::WIREFRAME])->enabled);
  auto* depth = ObjectCast<ZBufferState>(defaults[RenderState::ZBUFFER]);
  ASSERT_NE(depth, nullptr);
  EXPECT_FALSE(depth->enabled);
  EXPECT_FALSE(depth->write);
  EXPECT_EQ(depth->compare, CompareFunction::ALWAYS);
  auto* cgfx = ObjectCast<CgFXState>(defaults[RenderState::CGFX]);
  ASSERT_NE(cgfx, nullptr);
  EXPECT_EQ(cgfx->GetEffectInterface(), nullptr);
}

// Each row pairs a parameter ID with the address of the member it must reach. FindParameter is
// asked with the matching kind and has to return that very address, so a wrong ID, a wrong kind or
// a swapped member fails.
TEST_F(StatesTest, ParameterIdsReachTheirFields) {
  // The table below stores raw object and member addresses, so these references must live until
  // the end of the test.
  auto alpha = Make<AlphaState>();
  auto dither = Make<DitherState>();
  auto cull = Make<CullState>();
  auto fog = Make<FogState>();
  auto shade = Make<ShadeState>();
  auto wireframe = Make<WireframeState>();
  auto colors = Make<VertexColorState>();
  auto material = Make<MaterialState>();
  auto offset = Make<PolygonOffsetState>();
  auto depth = Make<ZBufferState>();
  auto blending = Make<BlendingState>();
  // The IDs do not follow the order of the members. In a material, diffuse is 1074, ambient 1075,
  // specular 1076 and emissive 1077; in vertex colours the switch, 1526, comes after mode and
  // face. Copy an ID from here, don't derive it by counting.
  const struct {
    Object* object;
    int32_t id;
    const void* field;
    ParamKind kind;
  } cases[] = {
      {alpha.Get(), 1177, &alpha->enabled, ParamKind::Byte},        {alpha.Get(), 1178, &alpha->testFunc, ParamKind::Int32},
      {alpha.Get(), 1179, &alpha->testRef, ParamKind::Float},        {dither.Get(), 1324, &dither->enabled, ParamKind::Byte},
      {cull.Get(), 1274, &cull->enabled, ParamKind::Byte},          {cull.Get(), 1275, &cull->frontFace, ParamKind::Int32},
      {cull.Get(), 1276, &cull->cullFace, ParamKind::Int32},         {fog.Get(), 1374, &fog->enabled, ParamKind::Byte},
      {fog.Get(), 1375, &fog->start, ParamKind::Float},              {fog.Get(), 1376, &fog->end, ParamKind::Float},
      {fog.Get(), 1377, &fog->density, ParamKind::Float},            {fog.Get(), 1378, &fog->color, ParamKind::Float3},
      {fog.Get(), 1379, &fog->densityFunc, ParamKind::Int32},        {fog.Get(), 1380, &fog->applyFunc, ParamKind::Int32},
      {shade.Get(), 1474, &shade->mode, ParamKind::Int32},           {wireframe.Get(), 1574, &wireframe->enabled, ParamKind::Byte},
      {colors.Get(), 1526, &colors->enabled, ParamKind::Byte},      {colors.Get(), 1524, &colors->mode, ParamKind::Int32},
      {colors.Get(), 1525, &colors->face, ParamKind::Int32},         {material.Get(), 1077, &material->emissive, ParamKind::Float3},
      {material.Get(), 1075, &material->ambient, ParamKind::Float3},  {material.Get(), 1074, &material->diffuse, ParamKind::Float3},
      {material.Get(), 1076, &material->specular, ParamKind::Float3}, {material.Get(), 1078, &material->shininess, ParamKind::Float},
      {material.Get(), 1079, &material->alpha, ParamKind::Float},    {offset.Get(), 1424, &offset->fillEnabled, ParamKind::Byte},
      {offset.Get(), 1425, &offset->lineEnabled, ParamKind::Byte},  {offset.Get(), 1426, &offset->pointEnabled, ParamKind::Byte},
      {offset.Get(), 1427, &offset->scale, ParamKind::Float},        {offset.Get(), 1428, &offset->bias, ParamKind::Float},
      {depth.Get(), 1624, &depth->enabled, ParamKind::Byte},        {depth.Get(), 1625, &depth->write, ParamKind::Byte},
      {depth.Get(), 1626, &depth->compare, ParamKind::Int32},        {blending.Get(), 1824, &blending->enabled, ParamKind::Byte},
      {blending.Get(), 1827, &blending->equation, ParamKind::Int32}, {blending.Get(), 1825, &blending->srcFunc, ParamKind::Int32},
      {blending.Get(), 1826, &blending->dstFunc, ParamKind::Int32},  {blending.Get(), 1829, &blending->srcAlphaFunc, ParamKind::Int32},
      {blending.Get(), 1830, &blending->dstAlphaFunc, ParamKind::Int32}, {blending.Get(), 1828, &blending->constantColor, ParamKind::Float3},
      {blending.Get(), 1831, &blending->constantAlpha, ParamKind::Float},
  };
  // Counts the rows of each object, for instance 3 for alpha, 1 for dither and 8 for blending. The
  // check after the loop compares this with the size of the object's parameter map, so a parameter
  // added to a class needs a row here.
  std::map<const Object*, size_t> per_object;
  for (const auto& c : cases) {
    // Compares addresses, not values, as many of these members hold equal defaults and a value
    // check could not tell them apart.
    EXPECT_EQ(c.object->FindParameter(c.id, c.kind), c.field) << c.object->TypeRecordOf()->name << " " << c.id;
    ++per_object[c.object];
  }
  // Nothing else is entered.
  for (const auto& [object, count] : per_object) EXPECT_EQ(object->Parameters().size(), count);
  // A controller writes through the address.
  *static_cast<ColorRGB*>(material->FindParameter(1074, ParamKind::Float3)) = ColorRGB(1, 0, 0);
  // Read through the member itself, this shows that the untyped address covers the whole colour
  // and not just its red part.
  EXPECT_EQ(material->diffuse, ColorRGB(1, 0, 0));
}

// One state of each streamable kind with values other than the defaults;
// enumerations outside their lists among them.
std::vector<CountedRef<RenderState>> NonDefaultStates() {
  // Members not set here keep their defaults, and DumpTable spells those out too, so a change to
  // one value has to be carried over to its expected lines.
  auto alpha = Make<AlphaState>();
  alpha->enabled = true;
  // Outside the compare list. Streaming must keep the 9 as it is, while the dump shows an empty
  // line for it.
  alpha->testFunc = 9;
  alpha->testRef = 0.5f;
  auto dither = Make<DitherState>();
  dither->enabled = true;
  auto cull = Make<CullState>();
  cull->enabled = false;
  cull->frontFace = CullState::CW;
  cull->cullFace = 7;
  auto fog = Make<FogState>();
  fog->enabled = true;
  fog->start = 2;
  fog->end = 40;
  fog->density = 0.25f;
  fog->color = ColorRGB(0.1f, 0.2f, 0.3f);
  // Outside the density list, which is why the fog row of DumpTable has an empty line before the
  // apply function.
  fog->densityFunc = 3;
  fog->applyFunc = FogState::PIXEL;
  auto shade = Make<ShadeState>();
  shade->mode = 5;
  auto wireframe = Make<WireframeState>();
  wireframe->enabled = true;
  auto colors = Make<VertexColorState>();
  colors->enabled = true;
  colors->mode = VertexColorState::SPECULAR;
  // Covers the negative side: a check of the upper bound alone would let -1 through as an index
  // into a name list.
  colors->face = -1;
  auto material = Make<MaterialState>();
  // Ambient and diffuse stay at 0.2 and 0.8, so the material mixes changed and default colours.
  material->emissive = ColorRGB(0.5f, 0.25f, 0.125f);
  material->specular = ColorRGB(1, 1, 1);
  material->shininess = 64;
  material->alpha = 0.5f;
  auto offset = Make<PolygonOffsetState>();
  // Set between two switches that stay off, so writing the three in a wrong order would show.
  offset->lineEnabled = true;
  offset->scale = 3;
  offset->bias = 4;
  auto depth = Make<ZBufferState>();
  depth->enabled = true;
  depth->write = true;
  // Also outside the compare list, but the z-buffer dump drops the line where the alpha dump
  // leaves it empty.
  depth->compare = 9;
  auto blending = Make<BlendingState>();
  blending->enabled = true;
  blending->equation = BlendingState::MAX;
  blending->srcFunc = 15;
  // This constant has the number 14. It is a valid source factor but lies outside the destination
  // list, so it streams normally and dumps as an empty line.
  blending->dstFunc = BlendingState::SRC_ALPHA_SATURATE;
  blending->srcAlphaFunc = BlendingState::CONSTANT_ALPHA;
  blending->dstAlphaFunc = BlendingState::ONE_MINUS_SRC_ALPHA;
  blending->constantColor = ColorRGB(0.75f, 0, 1);
  blending->constantAlpha = 0.125f;
  // The callers pick states by position: 0 is alpha, 3 fog, 4 shade, 7 material, 9 depth and 10
  // blending. The part_bytes table has the same order, so a new kind belongs at the end, with its
  // size added there.
  return {alpha, dither, cull, fog, shade, wireframe, colors, material, offset, depth, blending};
}

// Sizes and single round trips come first, then the states are saved together in one stream and
// read back by position. The byte comparison alone would miss a field that reader and writer both
// treat wrongly in the same way, hence the field checks at the end.
TEST_F(StatesTest, EveryKindRoundTripsWithDefaultsAndOtherValues) {
  ExpectRegistryRoundTrips();
  const std::vector<CountedRef<RenderState>> states = NonDefaultStates();
  // The bytes each kind adds after the Object part.
  const int32_t part_bytes[] = {9, 1, 9, 33, 4, 1, 9, 56, 11, 6, 37};
  std::vector<Object*> top;
  for (size_t i = 0; i < states.size(); ++i) {
    RenderState* state = states[i].Get();
    SCOPED_TRACE(state->TypeRecordOf()->name);
    // Size of the Object part of an unnamed state without controllers: type name length 4, link ID
    // 4, name length 4, player link 1, object ID 4 and controller count 4 make 21, plus the
    // characters of the type name. OvkFogState has 11, which gives 32.
    const int32_t object_part = 21 + static_cast<int32_t>(std::strlen(state->TypeRecordOf()->name));
    // A bool takes 1 byte, an int32 or float 4, a colour 12. Fog is 1 + 3 * 4 + 12 + 2 * 4 = 33,
    // and blending is 1 + 5 * 4 + 12 + 4 = 37.
    EXPECT_EQ(state->StreamBytes() - object_part, part_bytes[i]);
    ExpectStreamRoundTrip({state});
    top.push_back(state);
  }
  // Together, each with a controller chain, and loaded back field by field.
  states[3]->AttachController(new RecordingController(Controller::PREPROCESS));
  // Attached after the size loop, because the 21 bytes counted there hold for a state without
  // controllers.
  states[3]->AttachController(new RecordingController(Controller::POSTPROCESS));
  const Bytes bytes = ExpectStreamRoundTrip(top);
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  // The two controllers travel in the stream with the fog state but are not top-level objects, so
  // the count stays at the 11 states.
  ASSERT_EQ(stream.TopLevelCount(), 11);
  auto* alpha = ObjectCast<AlphaState>(stream.TopLevelAt(0));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->testFunc, 9);
  auto* fog = ObjectCast<FogState>(stream.TopLevelAt(3));
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->densityFunc, 3);
  EXPECT_EQ(fog->color, ColorRGB(0.1f, 0.2f, 0.3f));
  ASSERT_NE(fog->FirstController(), nullptr);
  EXPECT_EQ(fog->FirstController()->mode, Controller::PREPROCESS);
  // The controller must point back at the loaded fog state, not at the one that was saved.
  EXPECT_EQ(fog->FirstController()->GetObject(), fog);
  EXPECT_EQ(ObjectCast<ShadeState>(stream.TopLevelAt(4))->mode, 5);
  auto* depth = ObjectCast<ZBufferState>(stream.TopLevelAt(9));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->compare, 9);
  EXPECT_TRUE(depth->write);
  auto* blending = ObjectCast<BlendingState>(stream.TopLevelAt(10));
  ASSERT_NE(blending, nullptr);
  EXPECT_EQ(blending->srcFunc, 15);
  // The plain number of SRC_ALPHA_SATURATE: the loader keeps a destination factor outside its
  // list.
  EXPECT_EQ(blending->dstFunc, 14);
  EXPECT_EQ(blending->constantAlpha, 0.125f);
  auto* material = ObjectCast<MaterialState>(stream.TopLevelAt(7));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->emissive, ColorRGB(0.5f, 0.25f, 0.125f));
  EXPECT_EQ(material->shininess, 64.0f);
}

// A C++ bool may hold nothing but 0 or 1, so the reader has to compare the byte with zero instead
// of copying it. The test patches saved bytes, loads them, and saves again to see the value
// normalized to 1.
TEST_F(StatesTest, ABoolByteOtherThanZeroReadsTrueAndSavesAsOne) {
  auto depth = Make<ZBufferState>();
  auto offset = Make<PolygonOffsetState>();
  // Records start after the marker; the bools follow the Object part.
  const size_t depth_bools = 13 + 21 + std::strlen("OvkZBufferState");
  // The marker takes 13 bytes, a length of 4 and the 9 characters of "Top Level". With a type name
  // of 21 characters the first switch lies at 13 + 21 + 21 = 55; for the z-buffer, whose name has
  // 15, it lies at 49.
  const size_t offset_bools = 13 + 21 + std::strlen("OvkPolygonOffsetState");
  // 2 and 0x80 have the lowest bit clear, so a reader that looked at that bit alone would take
  // them for false.
  for (uint8_t byte : {uint8_t{2}, uint8_t{0x80}, uint8_t{0xFF}}) {
    SCOPED_TRACE(int{byte});
    Bytes bytes = SaveBytes({depth.Get()});
    bytes[depth_bools] = byte;
    bytes[depth_bools + 1] = byte;
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<ZBufferState>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->enabled);
    EXPECT_TRUE(loaded->write);
    // The loaded state has the same empty name and no controllers, so its bools lie at the same
    // offsets when it is saved.
    const Bytes saved = SaveBytes({loaded});
    EXPECT_EQ(saved[depth_bools], 1);
    EXPECT_EQ(saved[depth_bools + 1], 1);

    Bytes more = SaveBytes({offset.Get()});
    // The third switch, after fill and line. Fill is checked to stay false, which shows that the
    // patched byte reached one member alone.
    more[offset_bools + 2] = byte;
    ObjectStream other;
    ASSERT_TRUE(LoadExact(other, more, more.size()));
    auto* point = ObjectCast<PolygonOffsetState>(other.TopLevelAt(0));
    ASSERT_NE(point, nullptr);
    EXPECT_FALSE(point->fillEnabled);
    EXPECT_TRUE(point->pointEnabled);
    EXPECT_EQ(SaveBytes({point})[offset_bools + 2], 1);
  }
}

// Compares the complete text of a state's dump, line by line, and the label of its child, which is
// the base class part. Some kinds show OvkObject there and others OvkRenderState, and the table
// pins which.
TEST_F(StatesTest, DumpTable) {
  std::vector<CountedRef<RenderState>> states = NonDefaultStates();
  // Only this state gets a name, which the dump adds to the title in angle brackets.
  states[0]->SetName("glass");
  // An empty string stands for a line that is present without text. Alpha has two of these even
  // with valid values; its third, in the first row, comes from the test function 9.
  const struct {
    RenderState* state;
    std::vector<std::string> lines;
    const char* child;
  } cases[] = {
      {states[0].Get(),
       {"OvkAlphaState <glass>", "test = true", "", "", "", "test ref = 0.500000"},
       "OvkObject"},
      {RenderState::DefaultStates()[RenderState::ALPHA],
       {"OvkAlphaState", "test = false", "", "", "test func = ALWAYS", "test ref = 0.000000"},
       "OvkObject"},
      {states[1].Get(), {"OvkDitherState", "enabled = true"}, "OvkObject"},
      {states[2].Get(), {"OvkCullState", "enabled = false", "front face = CW", ""}, "OvkObject"},
      {RenderState::DefaultStates()[RenderState::CULL],
       {"OvkCullState", "enabled = true", "front face = CCW", "cull face = BACK"},
       "OvkObject"},
      {states[3].Get(),
       {"OvkFogState", "enabled = true", "start = 2.000000", "end = 40.000000", "density = 0.250000",
        "color = (r: 0.100000, g: 0.200000, b: 0.300000)", "", "apply func = PIXEL"},
       "OvkObject"},
      {RenderState::DefaultStates()[RenderState::FOG],
       {"OvkFogState", "enabled = false", "start = 0.000000", "end = 1.000000", "density = 1.000000",
        "color = (r: 0.000000, g: 0.000000, b: 0.000000)", "density func = LINEAR", "apply func = VERTEX"},
       "OvkObject"},
      {states[4].Get(), {"OvkShadeState", ""}, "OvkObject"},
      {RenderState::DefaultStates()[RenderState::SHADE], {"OvkShadeState", "mode = SMOOTH"}, "OvkObject"},
      {states[5].Get(), {"OvkWireframeState", "enabled = true"}, "OvkObject"},
      {states[6].Get(), {"OvkVertexColorState", "enabled = true", "mode = SPECULAR", ""}, "OvkRenderState"},
      {RenderState::DefaultStates()[RenderState::VERTEX_COLOR],
       {"OvkVertexColorState", "enabled = false", "mode = AMBIENT_AND_DIFFUSE", "face = FRONT_AND_BACK"},
       "OvkRenderState"},
      {states[7].Get(),
       {"OvkMaterialState", "emissive = (r: 0.500000, g: 0.250000, b: 0.125000)",
        "ambient = (r: 0.200000, g: 0.200000, b: 0.200000)", "diffuse = (r: 0.800000, g: 0.800000, b: 0.800000)",
        "specular = (r: 1.000000, g: 1.000000, b: 1.000000)", "shininess = 64.000000", "alpha = 0.500000"},
       "OvkRenderState"},
      {states[8].Get(),
       {"OvkPolygonOffsetState", "fill enabled = false", "line enabled = true", "point enabled = false",
        "scale = 3.000000", "bias = 4.000000"},
       "OvkRenderState"},
      // A compare value outside the list leaves no line at all.
      {states[9].Get(), {"OvkZBufferState", "enabled = true", "write = true"}, "OvkRenderState"},
      {RenderState::DefaultStates()[RenderState::ZBUFFER],
       {"OvkZBufferState", "enabled = false", "write = false", "compare func = ALWAYS"},
       "OvkRenderState"},
      // Source 15 and destination 14 are outside their lists: empty lines.
      {states[10].Get(),
       {"OvkBlendingState", "enabled = true", "equation = MAX", "", "src alpha func = CONSTANT_ALPHA", "",
        "dst alpha func = ONE_MINUS_SRC_ALPHA", "color = (r: 0.750000, g: 0.000000, b: 1.000000)",
        "alpha = 0.125000"},
       "OvkRenderState"},
      {RenderState::DefaultStates()[RenderState::BLENDING],
       {"OvkBlendingState", "enabled = false", "equation = ADD", "src func = ONE", "src alpha func = ONE",
        "dst func = ZERO", "dst alpha func = ZERO", "color = (r: 0.000000, g: 0.000000, b: 0.000000)",
        "alpha = 0.000000"},
       "OvkRenderState"},
      {RenderState::DefaultStates()[RenderState::LIGHT], {"OvkLightState"}, "OvkObject"},
  };
  for (const auto& c : cases) {
    // The title serves as the trace text. The two rows of a kind can share it, as with fog, so the
    // differing lines have to tell which row failed.
    SCOPED_TRACE(c.lines[0]);
    const auto [lines, child] = Dump(c.state);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(child, c.child);
  }
  // Unexpanded: one lazy line with the kind's label.
  std::unique_ptr<DumpTree> lazy(states[10]->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
  // rfind with position 0 looks at the start of the string alone, so this is a prefix test. What
  // follows the bracket is left open.
  EXPECT_EQ(std::string(lazy->GetLine(0)).rfind("OvkBlendingState [", 0), 0u);
}

// Types a record by hand whose fields are well formed, so that the type name is what makes the
// load fail. The failed load must also leave no top-level object behind.
TEST_F(StatesTest, KindsThatAreNotCompleteYetFailToLoad) {
  for (const char* type : {"OvkRenderState"}) {
    SCOPED_TRACE(type);
    // A valid record of the Object part under that type name.
    Bytes bytes;
    // Appends the four bytes as they lie in memory. Taking v by value gives the lambda a variable
    // of its own whose address it can use, also for literals.
    auto put32 = [&](uint32_t v) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    // The length of the marker text, which follows without a terminating zero.
    put32(9);
    bytes.insert(bytes.end(), kTopLevelMarker, kTopLevelMarker + 9);
    put32(static_cast<uint32_t>(std::strlen(type)));
    bytes.insert(bytes.end(), type, type + std::strlen(type));
    // The rest of the Object part, in stream order: link ID 1, an empty name, the one-byte player
    // link, object ID 5 and no controllers.
    put32(1);
    put32(0);
    bytes.push_back(0);
    put32(5);
    put32(0);
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, bytes.size()));
    EXPECT_EQ(stream.TopLevelCount(), 0);
  }
}

// Loads each proper prefix of a stream that holds the eleven states and one controller. A failed
// load may have built some objects already, and these must be gone once the stream is.
TEST_F(StatesTest, TruncationAtAnyByteFailsWithNothingLeft) {
  const std::vector<CountedRef<RenderState>> states = NonDefaultStates();
  // Adds a record that is not top-level and a link to it, so that some cuts separate an object
  // from what it refers to.
  states[7]->AttachController(new RecordingController);
  std::vector<Object*> top;
  for (const auto& state : states) top.push_back(state.Get());
  const Bytes bytes = SaveBytes(top);
  const std::vector<size_t> starts = RecordStarts(top);
  std::set<size_t> boundaries(starts.begin(), starts.end());
  boundaries.insert(bytes.size());
  // Taken after the states and the controller exist, so the comparison below counts just what a
  // load leaves behind.
  const int32_t live = Object::LiveCount();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    int32_t loaded = 0;
    bool ok = false;
    {
      // The stream lives in an inner block because it holds what it loaded: its destructor must
      // run before the live count is compared.
      ObjectStream stream;
      ok = LoadExact(stream, bytes, cut);
      loaded = stream.TopLevelCount();
    }
    // A cut before a record's marker leaves whole records; any other fails.
    if (!boundaries.count(cut + 13) && !boundaries.count(cut)) {
      EXPECT_FALSE(ok) << cut;
    }
    EXPECT_LE(loaded, static_cast<int32_t>(states.size()));
    // Stops at the first leak, since the count would stay too high for the cuts that follow and
    // repeat the same failure.
    ASSERT_EQ(Object::LiveCount(), live) << cut;
  }
}

// Controllers run in the order they were attached, not grouped by mode: the POSTPROCESS one goes
// first here because it was attached first. Each run goes through the whole chain and passes its
// time on.
TEST_F(StatesTest, RunControllersRunsEveryControllerWhateverItsMode) {
  std::vector<std::string> log;
  auto cull = Make<CullState>();
  auto* post = new RecordingController(Controller::POSTPROCESS, &log, "post");
  auto* pre = new RecordingController(Controller::PREPROCESS, &log, "pre");
  auto* transform = new RecordingController(Controller::TRANSFORM, &log, "transform");
  post->active = false;  // the runner does not look at it
  cull->AttachController(post);
  cull->AttachController(pre);
  cull->AttachController(transform);
  cull->RunControllers(2.5f);
  cull->RunControllers(3.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"post", "pre", "transform", "post", "pre", "transform"}));
  // The time given to RunControllers reaches the controller unchanged, one entry for each run.
  EXPECT_EQ(pre->times, (std::vector<float>{2.5f, 3.0f}));
}

}  // namespace
