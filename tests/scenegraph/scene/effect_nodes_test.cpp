// The effect nodes (planar reflection and shadow, bump and gloss maps) and
// the discrete level-of-detail node: stencil values of the part
// constructors, stream parts, hidden members and their force-cull flags,
// draws with members missing, bounds, bad input, the level switching and
// the bump map's light vectors.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/dlod_node.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/point_light.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using EffectNodesTest = LiveObjectTest;

// A unit square in the xy plane facing +z, u along x and v along y: two
// triangles (0, 1, 2) and (0, 2, 3).
CountedRef<TriMesh> FlatQuad(float size = 1.0f) {
  // The corners run counter-clockwise seen from +z, so the winding of both triangles agrees with
  // the +z vertex normals. Only the positions follow the size; the texture coordinates stay
  // between 0 and 1.
  const std::vector<Vector3f> corners = {
      {0.0f, 0.0f, 0.0f}, {size, 0.0f, 0.0f}, {size, size, 0.0f}, {0.0f, size, 0.0f}};
  // The containers passed here are temporaries that die at the end of the statement, so the mesh
  // has to take its own references while it is being built. The grey 0.25 given to the four
  // vertices is a marker: the light vector tests compare against it to tell colours that were left
  // alone from colours that were computed.
  auto mesh = CountedRef<TriMesh>(new TriMesh(
      4, Points(corners).Get(), Points(std::vector<Vector3f>(4, Vector3f(0.0f, 0.0f, 1.0f))).Get(),
      Filled<SmartColorRGBDataContainer>(std::vector<ColorRGB>(4, ColorRGB(0.25f, 0.25f, 0.25f))).Get(),
      Filled<SmartVector2fDataContainer>({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}).Get(), 2,
      Filled<SmartIntDataContainer>({0, 1, 2, 0, 2, 3}).Get()));
  return mesh;
}

// Records what each effect draw saw of its members' force-cull flags.
inline constexpr TypeRecord kProbeRendererRecord{TypeRecordAt(TypeIndex::Renderer), "OvkProbeRenderer", false, false};
// The overrides call the recording base first, so Names and ArgumentsOf keep working, and then
// read the flag while the effect node is still inside its draw. Reading it after the draw would
// show nothing, because the node has hidden its members again by then.
class ProbeRenderer : public RecordingRenderer {
  QB_OBJECT_TYPE_AS(ProbeRenderer, &kProbeRendererRecord)

  ProbeRenderer() { SetCamera(new Camera); }

  // Note takes the flag from the node's objects member, not from its plane, so a mirror adds one
  // entry per draw.
  void DrawPlanarReflection(PlanarReflection* node) override {
    RecordingRenderer::DrawPlanarReflection(node);
    Note(node->GetObjects().Get());
  }
  void DrawPlanarShadow(PlanarShadow* node) override {
    RecordingRenderer::DrawPlanarShadow(node);
    Note(node->GetObjects().Get());
  }
  void DrawGlossMap(GlossMap* node) override {
    RecordingRenderer::DrawGlossMap(node);
    Note(node->GetObjects().Get());
  }
  void DrawBumpMap(BumpMap* node) override {
    RecordingRenderer::DrawBumpMap(node);
    Note(node->GetObjects().Get());
  }

  // The objects' flag inside each effect draw, in order.
  std::vector<bool> culled_inside;

 protected:
  ~ProbeRenderer() override = default;

 private:
  // A node without objects is noted as culled, which keeps one entry per effect draw and avoids
  // reading through null.
  void Note(Spatial* objects) { culled_inside.push_back(objects ? objects->forceCull : true); }
};
// The class body has no declaration of this function, so it comes from the type macro and needs a
// definition here. It returns false and enrolls nothing; the probe is built directly with new.
[[maybe_unused]] bool ProbeRenderer::EnrollFactory() { return false; }

// The counts are process-wide: they start at one in a process of their own
// (a re-run of this binary for this statement alone), whatever ran before.
TEST_F(EffectNodesTest, PartConstructorsCountStencilValuesFromOnePerClass) {
  // The child process runs this test again from its start down to the EXPECT_EXIT statement. What
  // is built above that statement must therefore include no PlanarReflection or PlanarShadow, or
  // the counts in the child would no longer start at one.
  auto plane = FlatQuad();
  auto objects = Make<Node>();
  auto light = CountedRef<Light>(new DirectionalLight);
  // The threadsafe style starts the binary afresh for the death test. The fast style would fork
  // the running process, and the child would inherit counts already moved on by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The two classes count apart: the first shadow gets 1 although two reflections were made before
  // it. The verdict leaves through the exit code, 0 for counted as expected, and _Exit ends the
  // child at once without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        CountedRef<PlanarReflection> a(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
        CountedRef<PlanarReflection> b(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
        CountedRef<PlanarShadow> c(new PlanarShadow(objects.Get(), plane.Get(), light.Get()));
        CountedRef<PlanarShadow> d(new PlanarShadow(objects.Get(), plane.Get(), light.Get()));
        const bool counted = a->stencilValue == 1 && b->stencilValue == 2 && c->stencilValue == 1 &&
                             d->stencilValue == 2;
        std::_Exit(counted ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // In the parent process other tests may already have built such nodes, so here the difference of
  // one between neighbours is checked and not the values themselves.
  auto first = CountedRef<PlanarReflection>(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
  auto second = CountedRef<PlanarReflection>(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
  EXPECT_EQ(second->stencilValue, first->stencilValue + 1);
  auto shadow_one = CountedRef<PlanarShadow>(new PlanarShadow(objects.Get(), plane.Get(), light.Get()));
  auto shadow_two = CountedRef<PlanarShadow>(new PlanarShadow(objects.Get(), plane.Get(), light.Get()));
  EXPECT_EQ(shadow_two->stencilValue, shadow_one->stencilValue + 1);
  // The plane of triangle 0: its first corner and its unit normal.
  EXPECT_EQ(first->pointOnPlane, Vector3f(0.0f, 0.0f, 0.0f));
  // Triangle 0 has the edges (1, 0, 0) and (1, 1, 0) from its first corner, and their cross
  // product is (0, 0, 1).
  EXPECT_EQ(first->normal, Vector3f(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(shadow_one->normal, Vector3f(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(first->reflectance, 0.5f);
}

// A unit's colour combiner as the part constructors set it.
struct CombinerS {
  int32_t function, source0, source1;
};

// Compares both sources of the colour combiner in order, and expects each to be read as plain
// colour through SRC_COLOR. The alpha combiner is not looked at.
void ExpectCombiner(const Texture& texture, const CombinerS& expected) {
  EXPECT_EQ(texture.apply, Texture::COMBINE);
  EXPECT_EQ(texture.combineFuncRGB, expected.function);
  EXPECT_EQ(texture.combineSrcRGB[0], expected.source0);
  EXPECT_EQ(texture.combineSrcRGB[1], expected.source1);
  EXPECT_EQ(texture.combineOpRGB[0], Texture::SRC_COLOR);
  EXPECT_EQ(texture.combineOpRGB[1], Texture::SRC_COLOR);
}

// The alpha factors are expected to equal the colour factors, so one pair describes the whole
// state. The ASSERT leaves this helper alone on a null state; the calling test goes on.
void ExpectBlend(const BlendingState* state, int32_t source, int32_t destination) {
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->enabled);
  EXPECT_EQ(state->srcFunc, source);
  EXPECT_EQ(state->dstFunc, destination);
  EXPECT_EQ(state->srcAlphaFunc, source);
  EXPECT_EQ(state->dstAlphaFunc, destination);
}

TEST_F(EffectNodesTest, TheBumpMapFromPartsBuildsItsDot3StagesAndItsMultiplyingBlend) {
  auto objects = Make<Node>();
  auto normals = CountedRef<Texture>(new Texture);
  // The bump map holds the light once it is built, so this raw pointer may be used until the node
  // is reset at the end of the test.
  auto* light = new PointLight;
  light->diffuse = ColorRGB(0.5f, 0.25f, 1.0f);
  light->ambient = ColorRGB(0.125f, 0.0f, 0.25f);
  auto bump = CountedRef<BumpMap>(new BumpMap(objects.Get(), normals.Get(), light, true));
  // Building the node already hides the objects. The flag they had before, clear in this case, is
  // kept in the node and is what SavedForceCull reports.
  EXPECT_TRUE(objects->forceCull);
  EXPECT_FALSE(bump->SavedForceCull());
  EXPECT_EQ(bump->GetObjects().Get(), objects.Get());
  EXPECT_EQ(bump->GetBumpTexture().Get(), normals.Get());
  EXPECT_EQ(bump->GetLight().Get(), light);
  // The normal map's texels dotted with the light vectors of the colours.
  ExpectCombiner(*normals, {Texture::COMBINE_DOT3_RGB, Texture::SOURCE_TEXTURE, Texture::SOURCE_PRIMARY_COLOR});

  // GetTextureState picks between two states by the modulated flag. This one has three stages: the
  // dot product of normal and light vector, then that times the diffuse constant, then the ambient
  // constant added, which gives dot * diffuse + ambient.
  const CountedRef<TextureState> modulated = bump->GetTextureState();
  ASSERT_NE(modulated.Get(), nullptr);
  EXPECT_EQ(modulated->GetTextureCount(), 3);
  EXPECT_EQ(modulated->GetTexture(0), normals.Get());
  const Texture* diffuse = modulated->GetTexture(1);
  const Texture* ambient = modulated->GetTexture(2);
  ASSERT_TRUE(diffuse && ambient);
  ExpectCombiner(*diffuse, {Texture::COMBINE_MODULATE, Texture::SOURCE_CONSTANT, Texture::SOURCE_PREVIOUS});
  ExpectCombiner(*ambient, {Texture::COMBINE_ADD, Texture::SOURCE_PREVIOUS, Texture::SOURCE_CONSTANT});
  // The constant stages carry no image. Their colour comes from blendColor, which is why the
  // setters below can change the result by writing that one field.
  EXPECT_EQ(diffuse->GetImage(), nullptr);
  EXPECT_EQ(diffuse->blendColor, light->diffuse);
  EXPECT_EQ(ambient->blendColor, light->ambient);

  // Clearing the flag selects the other state, a different object that holds just the normal map.
  // Both states share the same texture object, so its dot product combiner serves either way.
  bump->modulated = false;
  const CountedRef<TextureState> plain = bump->GetTextureState();
  ASSERT_NE(plain.Get(), nullptr);
  EXPECT_NE(plain.Get(), modulated.Get());
  EXPECT_EQ(plain->GetTextureCount(), 1);
  EXPECT_EQ(plain->GetTexture(0), normals.Get());
  // With these factors the result is source * destination + destination * 0, so the lit bump
  // colour multiplies what is already in the frame.
  ExpectBlend(bump->GetAlphaState().Get(), BlendingState::DST_COLOR, BlendingState::ZERO);

  // The modulation setters scale the light's colours; a kind below 3 adds
  // the ambient stage's colour to the diffuse one.
  bump->SetAmbientModulation(ColorRGB(2.0f, 1.0f, 0.5f));
  // The light's ambient (0.125, 0, 0.25) times (2, 1, 0.5), component by component, gives (0.25,
  // 0, 0.125).
  EXPECT_EQ(ambient->blendColor, ColorRGB(0.25f, 0.0f, 0.125f));
  bump->SetDiffuseModulation(ColorRGB(0.5f, 2.0f, 1.0f), 3);
  // Kind 3 leaves the ambient out: (0.5, 0.25, 1) times (0.5, 2, 1) is (0.25, 0.5, 1).
  EXPECT_EQ(diffuse->blendColor, ColorRGB(0.25f, 0.5f, 1.0f));
  bump->SetDiffuseModulation(ColorRGB(0.5f, 2.0f, 1.0f), 2);
  // Kind 2 adds the ambient stage's present colour (0.25, 0, 0.125), already scaled by the setter
  // above, to the same product. The light's own ambient would have given (0.375, 0.5, 1.25)
  // instead, so the order of the setter calls matters. Blue reaches 1.125, which shows that the
  // sum is not clamped to 1.
  EXPECT_EQ(diffuse->blendColor, ColorRGB(0.5f, 0.5f, 1.125f));

  // Destroyed, the node hands the objects their flag back.
  bump.Reset();
  EXPECT_FALSE(objects->forceCull);
}

TEST_F(EffectNodesTest, PartsWithMembersMissingBuildWhatTheyCan) {
  // Without a light the constant stages start black and the setters change
  // nothing; without a bump texture the states hold only the stages.
  auto bump = CountedRef<BumpMap>(new BumpMap(nullptr, nullptr, nullptr, true));
  const CountedRef<TextureState> modulated = bump->GetTextureState();
  ASSERT_NE(modulated.Get(), nullptr);
  // The slot of the missing normal map stays empty and the constant stages keep their places, so
  // the diffuse stage is still at unit 1.
  EXPECT_EQ(modulated->GetTexture(0), nullptr);
  ASSERT_NE(modulated->GetTexture(1), nullptr);
  EXPECT_EQ(modulated->GetTexture(1)->blendColor, ColorRGB(0.0f, 0.0f, 0.0f));
  bump->SetDiffuseModulation(ColorRGB(1.0f, 1.0f, 1.0f), 0);
  bump->SetAmbientModulation(ColorRGB(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(modulated->GetTexture(1)->blendColor, ColorRGB(0.0f, 0.0f, 0.0f));
  // A loaded bump map may lack the modulated state altogether.
  auto bare = Make<BumpMap>();
  // This is the opposite gap: the light is present but the state whose stages the setters would
  // write is null. Both calls have to return without touching anything.
  bare->SetLight(new PointLight);
  bare->SetDiffuseModulation(ColorRGB(1.0f, 1.0f, 1.0f), 0);
  bare->SetAmbientModulation(ColorRGB(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(bare->GetTextureState().Get(), nullptr);
}

TEST_F(EffectNodesTest, TheGlossMapFromPartsHoldsItsTextureOnItsUnit) {
  auto gloss_texture = CountedRef<Texture>(new Texture);
  // Units 0 to 3 take the texture; 4, 40 and the negative -3 lie outside and leave the state
  // empty. The textureUnit field keeps the number as given in either case, so it cannot be used as
  // an index without a range check.
  const struct {
    int32_t unit;
    int32_t held;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 0}, {-3, 0}, {40, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    auto objects = Make<Node>();
    auto gloss = CountedRef<GlossMap>(new GlossMap(objects.Get(), gloss_texture.Get(), c.unit));
    EXPECT_TRUE(objects->forceCull);
    EXPECT_EQ(gloss->textureUnit, c.unit);
    const CountedRef<TextureState> state = gloss->GetTextureState();
    ASSERT_NE(state.Get(), nullptr);
    EXPECT_EQ(state->GetTextureCount(), c.held);
    if (c.held) {
      EXPECT_EQ(state->GetTexture(c.unit), gloss_texture.Get());
    }
    // The result is source + destination * source alpha: the gloss pass adds its own colour and
    // lets its alpha decide how much of the frame remains.
    ExpectBlend(gloss->GetAlphaState().Get(), BlendingState::ONE, BlendingState::SRC_ALPHA);
    gloss.Reset();
    EXPECT_FALSE(objects->forceCull);
  }
}

// Built from parts, both maps stream every member they made and read them
// back linked.
TEST_F(EffectNodesTest, MapsFromPartsRoundTripWithTheStatesTheyBuilt) {
  // The order of insertion fixes the indices used after loading: objects at 0, the bump map at 1
  // and the gloss map at 2. Both maps also refer to the same objects node, so the stream has to
  // carry shared links.
  auto root = Make<Node>();
  auto objects = Make<Node>();
  root->InsertChild(objects.Get());
  auto* light = new DirectionalLight;
  light->diffuse = ColorRGB(1.0f, 0.5f, 0.25f);
  root->InsertChild(new BumpMap(objects.Get(), new Texture, light, true));
  root->InsertChild(new GlossMap(objects.Get(), new Texture, 2));
  const Bytes bytes = ExpectStreamRoundTrip({root.Get()});
  ObjectStream stream;
  auto* loaded = LoadFirst<Node>(stream, bytes);
  ASSERT_NE(loaded, nullptr);
  auto* bump = ObjectCast<BumpMap>(loaded->ChildAt(1).Get());
  auto* gloss = ObjectCast<GlossMap>(loaded->ChildAt(2).Get());
  ASSERT_TRUE(bump && gloss);
  const CountedRef<TextureState> modulated = bump->GetTextureState();
  ASSERT_NE(modulated.Get(), nullptr);
  ASSERT_NE(bump->GetBumpTexture().Get(), nullptr);
  // Compares identity, not content: the texture in the state's first slot and the bump map's own
  // texture must come back as one object and not as two equal copies.
  EXPECT_EQ(modulated->GetTexture(0), bump->GetBumpTexture().Get());
  EXPECT_EQ(bump->GetBumpTexture()->combineFuncRGB, Texture::COMBINE_DOT3_RGB);
  ASSERT_NE(modulated->GetTexture(1), nullptr);
  EXPECT_EQ(modulated->GetTexture(1)->blendColor, ColorRGB(1.0f, 0.5f, 0.25f));
  // The flag is switched on the loaded node to reach its second texture state, which shows that
  // both states went through the stream and not just the one selected when it was saved.
  bump->modulated = false;
  ASSERT_NE(bump->GetTextureState().Get(), nullptr);
  EXPECT_EQ(bump->GetTextureState()->GetTexture(0), bump->GetBumpTexture().Get());
  ExpectBlend(bump->GetAlphaState().Get(), BlendingState::DST_COLOR, BlendingState::ZERO);
  ASSERT_NE(gloss->GetTextureState().Get(), nullptr);
  EXPECT_NE(gloss->GetTextureState()->GetTexture(2), nullptr);
  ExpectBlend(gloss->GetAlphaState().Get(), BlendingState::ONE, BlendingState::SRC_ALPHA);
}

// A scene with every effect node populated, under one root.
struct EffectScene {
  CountedRef<Node> root = Make<Node>();
  CountedRef<Node> objects = Make<Node>();
  CountedRef<TriMesh> plane = FlatQuad();
  // The two planar nodes are left null here because their constructors need the objects and the
  // plane; the constructor body below fills them in.
  CountedRef<PlanarReflection> reflection;
  CountedRef<PlanarShadow> shadow;
  CountedRef<GlossMap> gloss = Make<GlossMap>();
  CountedRef<BumpMap> bump = Make<BumpMap>();
  CountedRef<DlodNode> dlod = Make<DlodNode>();

  EffectScene() {
    objects->SetName("objects");
    plane->SetName("plane");
    root->InsertChild(objects.Get());
    root->InsertChild(plane.Get());
    // The reflection is built before the other nodes on purpose of order: it takes over objects
    // and plane while both are still shown, and so it saves clear flags. The nodes that follow
    // find the flags already set.
    reflection = new PlanarReflection(objects.Get(), plane.Get(), 0.25f);
    auto* light = new PointLight;
    light->SetName("lamp");
    shadow = new PlanarShadow(objects.Get(), plane.Get(), light);
    // A negative unit is held as it is, so the round trip also checks that the sign survives and
    // that the dump prints it.
    gloss->textureUnit = -3;
    gloss->SetObjects(objects.Get());
    gloss->SetAlphaState(new BlendingState);
    bump->modulated = true;
    bump->SetObjects(objects.Get());
    bump->SetLight(new DirectionalLight);
    bump->SetAlphaState(new BlendingState);
    dlod->modelCenter = Vector3f(1.0f, 2.0f, 3.0f);
    dlod->SetRange(0, 0.0f, 10.0f);
    dlod->SetRange(1, 10.0f, 100.0f);
    dlod->SetRange(2, 100.0f, 1000.0f);
    // The node has no children here; the active index is plain data that the stream carries, and
    // the loaded node must report 1 all the same.
    dlod->SetActiveChild(1);
    // This order sets the child indices used after loading: objects 0, plane 1, reflection 2,
    // shadow 3, gloss map 4, bump map 5 and level node 6. The casts give the list a single element
    // type.
    for (Node* node : {static_cast<Node*>(reflection.Get()), static_cast<Node*>(shadow.Get()),
                       static_cast<Node*>(gloss.Get()), static_cast<Node*>(bump.Get()),
                       static_cast<Node*>(dlod.Get())}) {
      root->InsertChild(node);
    }
  }
};

TEST_F(EffectNodesTest, StreamPartsRoundTripWithTheirMembers) {
  EffectScene scene;
  const struct {
    Node* node;
    // The bytes a class adds to Node, with links of 4 bytes. Reflection: stencil value 4, normal
    // 12, point 12, reflectance 4, two links 8, in all 40. Shadow: 4 + 12 + 12 and three links,
    // 40. Gloss map: unit 4 and three links, 16. Bump map: a flag of 1 and six links, 25. Level
    // node: active index 4, centre 12, and two arrays of three floats, each with a count, 2 * (4 +
    // 12), in all 48.
    int32_t own_bytes;
  } cases[] = {
      {scene.reflection.Get(), 40}, {scene.shadow.Get(), 40}, {scene.gloss.Get(), 16},
      {scene.bump.Get(), 25},       {scene.dlod.Get(), 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node->TypeRecordOf()->name);
    EXPECT_EQ(c.node->StreamBytes(), c.node->Node::StreamBytes() + c.own_bytes);
  }
  const Bytes bytes = ExpectStreamRoundTrip({scene.root.Get()});
  ExpectRegistryRoundTrips();

  ObjectStream stream;
  auto* root = LoadFirst<Node>(stream, bytes);
  ASSERT_NE(root, nullptr);
  auto* objects = ObjectCast<Node>(root->ChildAt(0).Get());
  auto* plane = ObjectCast<TriMesh>(root->ChildAt(1).Get());
  auto* reflection = ObjectCast<PlanarReflection>(root->ChildAt(2).Get());
  auto* shadow = ObjectCast<PlanarShadow>(root->ChildAt(3).Get());
  auto* gloss = ObjectCast<GlossMap>(root->ChildAt(4).Get());
  auto* bump = ObjectCast<BumpMap>(root->ChildAt(5).Get());
  auto* dlod = ObjectCast<DlodNode>(root->ChildAt(6).Get());
  ASSERT_TRUE(objects && plane && reflection && shadow && gloss && bump && dlod);
  EXPECT_EQ(reflection->GetObjects().Get(), objects);
  EXPECT_EQ(reflection->GetPlane().Get(), plane);
  // The expected value is taken from the saved scene because it depends on how many reflections
  // this process made earlier. Loading must keep the stored value and not count a new one.
  EXPECT_EQ(reflection->stencilValue, scene.reflection->stencilValue);
  EXPECT_EQ(reflection->reflectance, 0.25f);
  EXPECT_EQ(reflection->normal, Vector3f(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(shadow->GetPlane().Get(), plane);
  EXPECT_NE(ObjectCast<PointLight>(shadow->GetLight().Get()), nullptr);
  EXPECT_EQ(gloss->textureUnit, -3);
  EXPECT_EQ(gloss->GetObjects().Get(), objects);
  EXPECT_NE(gloss->GetAlphaState().Get(), nullptr);
  EXPECT_TRUE(bump->modulated);
  EXPECT_NE(ObjectCast<DirectionalLight>(bump->GetLight().Get()), nullptr);
  EXPECT_EQ(dlod->GetActiveChild(), 1);
  EXPECT_EQ(dlod->modelCenter, Vector3f(1.0f, 2.0f, 3.0f));
  ASSERT_EQ(dlod->GetLevelCount(), 3);
  EXPECT_EQ(dlod->GetMinDistance(2), 100.0f);
  EXPECT_EQ(dlod->GetMaxDistance(2), 1000.0f);
  // Members the nodes read from the stream are hidden. Streams do not carry
  // the flag: the first node to take a member over saved it clear, the next
  // found it hidden.
  EXPECT_TRUE(objects->forceCull);
  EXPECT_TRUE(plane->forceCull);
  EXPECT_FALSE(reflection->SavedObjectsForceCull());
  EXPECT_FALSE(reflection->SavedPlaneForceCull());
  EXPECT_TRUE(shadow->SavedPlaneForceCull());
  EXPECT_TRUE(gloss->SavedForceCull());
}

TEST_F(EffectNodesTest, DumpsAndNameSearches) {
  EffectScene scene;
  const struct {
    Object* object;
    std::vector<std::string> lines;
    // The base class part comes first, then one entry for each member the node holds, in a fixed
    // order. The bump map was given no bump texture, so its light follows the objects directly.
    std::vector<std::string> children;
  } cases[] = {
      {scene.reflection.Get(),
       {"OvkPlanarReflection", "normal = (x: 0.000000, y: 0.000000, z: 1.000000)", "point on plane = (x: 0.000000, y: 0.000000, z: 0.000000)",
        "stencil value = " + std::to_string(scene.reflection->stencilValue), "reflectance =  0.250000"},
       {"OvkNode", "OvkNode", "OvkTriMesh"}},
      {scene.shadow.Get(),
       {"OvkPlanarShadow", "normal = (x: 0.000000, y: 0.000000, z: 1.000000)", "point on plane = (x: 0.000000, y: 0.000000, z: 0.000000)",
        "stencil value = " + std::to_string(scene.shadow->stencilValue)},
       {"OvkNode", "OvkNode", "OvkTriMesh", "OvkPointLight"}},
      {scene.gloss.Get(), {"OvkGlossMap", "texture unit = -3"}, {"OvkNode", "OvkNode", "OvkBlendingState"}},
      {scene.bump.Get(),
       {"OvkBumpMap", "modulated = true"},
       {"OvkNode", "OvkNode", "OvkDirectionalLight", "OvkBlendingState"}},
      {scene.dlod.Get(), {"OvkDlodNode"}, {"OvkSwitchNode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object->TypeRecordOf()->name);
    std::unique_ptr<DumpTree> node(c.object->BuildDumpTree(true));
    EXPECT_EQ(Lines(node.get()), c.lines);
    EXPECT_EQ(ChildTypes(node.get()), c.children);
  }
  // The members are searched after the node's own subtree; the objects are
  // not members of the searches.
  EXPECT_EQ(scene.reflection->FindByName("plane"), scene.plane.Get());
  EXPECT_EQ(scene.reflection->FindByName("objects"), nullptr);
  EXPECT_EQ(scene.shadow->FindByName("lamp"), scene.shadow->GetLight().Get());
  std::vector<Object*> found;
  scene.shadow->FindAllByName("plane", found);
  EXPECT_EQ(found, std::vector<Object*>{scene.plane.Get()});
}

// Where a member's link sits in its node's record: the last fields.
size_t LinkFromEnd(const SavedScene& saved, const Node* node, int32_t from_end) {
  // A link takes 4 bytes, and from_end counts back from 1, the last link. For a record that starts
  // at byte 100 and is 60 bytes long, from_end 2 gives 100 + 60 - 8 = 152, where a reflection
  // keeps the link to its objects and 156 the link to its plane.
  return saved.start.at(node) + static_cast<size_t>(node->StreamBytes()) - 4 * static_cast<size_t>(from_end);
}

// Each effect node over objects that carried the given flag before.
struct HidingCase {
  const char* name;
  // The returned node has to keep its other members alive by itself, because the plane and the
  // light are made inside the call and nothing else refers to them afterwards.
  std::function<CountedRef<Node>(Spatial* objects)> make;
  // The links at the end of the node's record, the objects' first.
  int32_t links;
};

// The reflection and the shadow take the objects through their constructors, the two maps through
// SetObjects, so both ways of taking over are covered. The link counts are used to find the
// objects' link in a saved record.
std::vector<HidingCase> HidingCases() {
  return {
      {"reflection", [](Spatial* o) { return CountedRef<Node>(new PlanarReflection(o, FlatQuad().Get(), 0.5f)); },
       2},
      {"shadow",
       [](Spatial* o) { return CountedRef<Node>(new PlanarShadow(o, FlatQuad().Get(), new DirectionalLight)); }, 3},
      {"gloss",
       [](Spatial* o) {
         auto gloss = CountedRef<GlossMap>(new GlossMap);
         gloss->SetObjects(o);
         // The new reference is made while the local one still holds the node, so its count does
         // not drop to zero in between.
         return CountedRef<Node>(gloss.Get());
       },
       3},
      {"bump",
       [](Spatial* o) {
         auto bump = CountedRef<BumpMap>(new BumpMap);
         bump->SetObjects(o);
         return CountedRef<Node>(bump.Get());
       },
       6},
  };
}

TEST_F(EffectNodesTest, ForceCullIsSetBetweenFramesClearOnlyInsideTheDrawAndRestoredOnDestruction) {
  for (const HidingCase& c : HidingCases()) {
    for (bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (before ? " over hidden objects" : " over shown objects"));
      // The objects are held outside the inner scope and outlive the effect node. Leaving that
      // scope destroys the node, and the last check then reads the flag it handed back.
      auto objects = Make<Node>();
      objects->forceCull = before;
      {
        auto root = Make<Node>();
        CountedRef<Node> node = c.make(objects.Get());
        root->InsertChild(objects.Get());
        root->InsertChild(node.Get());
        EXPECT_TRUE(objects->forceCull);

        // Through a reload as well: the loaded node takes over the loaded objects.
        ObjectStream stream;
        // The objects come before the effect node under the root, so they are child 0 of the
        // loaded root too.
        auto* loaded_root = ReloadFirst<Node>(stream, root.Get());
        ASSERT_NE(loaded_root, nullptr);
        Spatial* loaded_objects = loaded_root->ChildAt(0).Get();
        ASSERT_NE(loaded_objects, nullptr);
        EXPECT_TRUE(loaded_objects->forceCull);

        CountedRef<ProbeRenderer> renderer(new ProbeRenderer);
        // The effect node is drawn directly here, while the loaded graph is drawn from its root.
        // In that second draw the loaded objects are also an ordinary child, but their set flag
        // keeps them out of the normal pass; they appear through the effect node.
        Spatial::DrawIfVisible(renderer.Get(), node.Get());
        Spatial::DrawIfVisible(renderer.Get(), loaded_root);
        // Inside: the flag found before the take-over; streams do not carry
        // the flag, so the loaded objects had it clear.
        EXPECT_EQ(renderer->culled_inside, (std::vector<bool>{before, false}));
        // The draw gives the members their saved flag for its own duration and must hide them
        // again on the way out, or the next frame would draw them twice.
        EXPECT_TRUE(objects->forceCull);
        EXPECT_TRUE(loaded_objects->forceCull);
      }
      EXPECT_EQ(objects->forceCull, before);
    }
  }
}

TEST_F(EffectNodesTest, MissingMembersDrawWhatIsThere) {
  CountedRef<ProbeRenderer> renderer(new ProbeRenderer);
  auto objects = CountedRef<TestLeaf>(new TestLeaf);
  auto plane = FlatQuad();

  // A mirror without objects: its plane through the ordinary draw.
  auto bare_mirror = CountedRef<PlanarReflection>(new PlanarReflection(nullptr, plane.Get(), 0.5f));
  Spatial::DrawIfVisible(renderer.Get(), bare_mirror.Get());
  // The plane is drawn although its force-cull flag is set between frames, so the fallback path
  // has to lift the flag for its draw as well. No reflection pass is recorded.
  EXPECT_EQ(renderer->Names(), (std::vector<std::string>{"DrawTriMesh"}));
  EXPECT_EQ(renderer->ArgumentsOf("DrawTriMesh"), (std::vector<const void*>{plane.Get()}));
  EXPECT_TRUE(plane->forceCull);
  bare_mirror.Reset();
  EXPECT_FALSE(plane->forceCull);

  // A shadow lit by an ambient light, or without light or plane: the
  // members present, casters first, without the shadow passes.
  const struct {
    const char* name;
    TriMesh* plane;
    Light* light;
    int32_t plane_draws;
  } plain[] = {
      {"ambient light", plane.Get(), new AmbientLight, 1},
      {"no light", plane.Get(), nullptr, 1},
      {"no plane", nullptr, new PointLight, 0},
  };
  for (const auto& c : plain) {
    SCOPED_TRACE(c.name);
    renderer->Clear();
    // The leaf counts its draws over the whole test, so each row compares with the count it
    // started from.
    const int32_t draws = objects->draws;
    // The shadow takes hold of the row's light, and both go at the end of the iteration. The table
    // keeps just a raw pointer, so a row cannot be used a second time.
    auto shadow = CountedRef<PlanarShadow>(new PlanarShadow(objects.Get(), c.plane, c.light));
    Spatial::DrawIfVisible(renderer.Get(), shadow.Get());
    EXPECT_EQ(objects->draws, draws + 1);
    EXPECT_EQ(static_cast<int32_t>(renderer->ArgumentsOf("DrawTriMesh").size()), c.plane_draws);
    EXPECT_TRUE(renderer->ArgumentsOf("DrawPlanarShadow").empty());
    EXPECT_TRUE(objects->forceCull);
  }
  renderer->Clear();
  auto lit = CountedRef<PlanarShadow>(new PlanarShadow(objects.Get(), plane.Get(), new PointLight));
  // With objects, plane and a point light all present the shadow pass is taken, and the renderer
  // receives the shadow node itself as the argument.
  Spatial::DrawIfVisible(renderer.Get(), lit.Get());
  EXPECT_EQ(renderer->ArgumentsOf("DrawPlanarShadow"), (std::vector<const void*>{lit.Get()}));
}

TEST_F(EffectNodesTest, BoundsMergeTheMembersPresentElseTheNodeBound) {
  auto objects = CountedRef<TestLeaf>(new TestLeaf);
  objects->worldBound = BoundingSphere(Vector3f(-2.0f, 0.0f, 0.0f), 1.0f);
  auto plane = FlatQuad();
  plane->worldBound = BoundingSphere(Vector3f(2.0f, 0.0f, 0.0f), 1.0f);
  auto child = CountedRef<TestLeaf>(new TestLeaf);
  child->worldBound = BoundingSphere(Vector3f(0.0f, 7.0f, 0.0f), 0.5f);

  auto mirror = CountedRef<PlanarReflection>(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
  mirror->RefreshWorldBound();
  // On the x axis the two spheres reach from -3 to -1 and from 1 to 3. The smallest sphere around
  // both has its centre at 0 and radius 3.
  EXPECT_NEAR(mirror->worldBound.radius, 3.0f, 1e-5f);
  EXPECT_NEAR(mirror->worldBound.centre.x, 0.0f, 1e-5f);

  auto casterless = CountedRef<PlanarShadow>(new PlanarShadow(nullptr, plane.Get(), nullptr));
  casterless->RefreshWorldBound();
  // Without casters the plane is the one member present, so its bound is taken unchanged.
  EXPECT_EQ(casterless->worldBound.centre, plane->worldBound.centre);

  auto gloss = Make<GlossMap>();
  gloss->PutChild(0, child.Get());
  gloss->RefreshWorldBound();
  // The gloss map has no objects yet, so its bound falls back to that of its ordinary children.
  EXPECT_EQ(gloss->worldBound.centre, child->worldBound.centre);
  gloss->SetObjects(objects.Get());
  gloss->RefreshWorldBound();
  // Once there is a member its bound replaces the node bound and is not merged with it: the child
  // at (0, 7, 0) no longer moves the centre.
  EXPECT_EQ(gloss->worldBound.centre, objects->worldBound.centre);
  // Handed back in reverse order of take-over, the objects end shown.
  gloss->SetObjects(nullptr);
  // The gloss map took the objects over while the mirror had them hidden, so it saved a set flag
  // and gives back a set flag. The clear one is held by the mirror, whose reset brings it back.
  EXPECT_TRUE(objects->forceCull);
  mirror.Reset();
  EXPECT_FALSE(objects->forceCull);
}

TEST_F(EffectNodesTest, LinksOfAnotherClassHoldNothing) {
  auto root = Make<Node>();
  auto objects = Make<Node>();
  auto plane = FlatQuad();
  auto mirror = CountedRef<PlanarReflection>(new PlanarReflection(objects.Get(), plane.Get(), 0.5f));
  auto bump = Make<BumpMap>();
  bump->SetLight(new PointLight);
  for (Spatial* child : {static_cast<Spatial*>(objects.Get()), static_cast<Spatial*>(plane.Get()),
                         static_cast<Spatial*>(mirror.Get()), static_cast<Spatial*>(bump.Get())}) {
    // Indices under the root: objects 0, plane 1, mirror 2, bump map 3.
    root->InsertChild(child);
  }
  SavedScene saved({root.Get()});
  // The mirror's plane names the objects (a Node), the bump map's texture
  // and its light name the plane.
  Patch32(saved.bytes, LinkFromEnd(saved, mirror.Get(), 1), saved.id.at(objects.Get()));
  // Counted from the end of the bump map's six links, the objects are sixth, the bump texture
  // fifth and the light second.
  Patch32(saved.bytes, LinkFromEnd(saved, bump.Get(), 5), saved.id.at(plane.Get()));
  Patch32(saved.bytes, LinkFromEnd(saved, bump.Get(), 2), saved.id.at(plane.Get()));
  ObjectStream stream;
  auto* loaded = LoadFirst<Node>(stream, saved.bytes);
  ASSERT_NE(loaded, nullptr);
  auto* loaded_mirror = ObjectCast<PlanarReflection>(loaded->ChildAt(2).Get());
  auto* loaded_bump = ObjectCast<BumpMap>(loaded->ChildAt(3).Get());
  ASSERT_TRUE(loaded_mirror && loaded_bump);
  // The link that was not patched still resolves. A link to an object of the wrong class becomes
  // null by itself and does not fail the load, in contrast to the cycles of the next test.
  EXPECT_NE(loaded_mirror->GetObjects().Get(), nullptr);
  EXPECT_EQ(loaded_mirror->GetPlane().Get(), nullptr);
  EXPECT_EQ(loaded_bump->GetBumpTexture().Get(), nullptr);
  EXPECT_EQ(loaded_bump->GetLight().Get(), nullptr);
}

TEST_F(EffectNodesTest, AMemberThatIsTheNodeOrAnAncestorFailsTheLoad) {
  for (const HidingCase& c : HidingCases()) {
    for (bool ancestor : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ancestor ? ": objects are an ancestor" : ": objects are the node"));
      auto root = Make<Node>();
      auto middle = Make<Node>();
      auto objects = Make<Node>();
      CountedRef<Node> node = c.make(objects.Get());
      root->InsertChild(middle.Get());
      middle->InsertChild(node.Get());
      // The objects start as a sibling of the effect node, which is a valid graph. The patch then
      // turns the link to the node itself or to middle, its parent, and so closes a cycle.
      middle->InsertChild(objects.Get());
      SavedScene saved({root.Get()});
      const size_t objects_link = LinkFromEnd(saved, node.Get(), c.links);
      // Confirms that the offset really names the objects' link. With a wrong offset the patch
      // would hit another field, and the load could fail for a reason this test is not about.
      ASSERT_EQ(saved.Read32(objects_link), saved.id.at(objects.Get()));
      Patch32(saved.bytes, objects_link, saved.id.at(ancestor ? middle.Get() : node.Get()));
      ObjectStream stream;
      // Counted after the graph and the stream are built, so the comparison below sees just what
      // the failed load leaves behind.
      const int32_t live = Object::LiveCount();
      EXPECT_FALSE(LoadExact(stream, saved.bytes, saved.bytes.size()));
      EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kLinks);
      // The top-level root stays, unlinked; nothing else is left.
      EXPECT_EQ(Object::LiveCount(), live + 1);
    }
  }
}

TEST_F(EffectNodesTest, TruncatedRecordsAndLevelArraysOfTwoLengthsFailTheLoad) {
  EffectScene scene;
  ExpectEveryCutFailsOrEndsAtARecord({scene.root.Get()});

  auto dlod = Make<DlodNode>();
  dlod->SetRange(0, 0.0f, 10.0f);
  dlod->SetRange(1, 10.0f, 20.0f);
  SavedScene saved({dlod.Get()});
  // The node's own fields start after the Node part: 4 bytes of active index and 12 of centre come
  // to 16, and then the count of the minima follows.
  const size_t m_at = saved.start.at(dlod.Get()) + static_cast<size_t>(dlod->Node::StreamBytes()) + 16;
  ASSERT_EQ(saved.Read32(m_at), 2u);
  // Past the first count (4 bytes) and two minima of 4 bytes each lies the count of the maxima.
  const size_t n_at = m_at + 4 + 8;
  ASSERT_EQ(saved.Read32(n_at), 2u);
  const struct {
    const char* name;
    size_t at;
    // The values are raw 32-bit patterns. 0xFFFFFFFF reads as -1 in a signed count, and 0x10000000
    // floats would need 1 GiB, so the count has to be checked against the bytes left before
    // anything is allocated for it.
    uint32_t value;
  } bad[] = {
      {"fewer maxima", n_at, 1},
      {"more maxima", n_at, 3},
      {"more minima", m_at, 3},
      {"a count past the bytes left", m_at, 0x10000000},
      {"a negative count", n_at, 0xFFFFFFFF},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    // Each row patches a fresh copy, so that a load fails because of one wrong count and not
    // because of damage from an earlier row.
    Bytes bytes = saved.bytes;
    Patch32(bytes, c.at, c.value);
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, bytes.size()));
  }
}

// --- discrete level of detail ---

// A DLOD node with a leaf per level under a root, and a renderer whose
// camera sits at the origin.
struct LevelScene {
  CountedRef<Node> root = Make<Node>();
  CountedRef<DlodNode> dlod;
  std::vector<std::string> log;
  CountedRef<RecordingRenderer> renderer = CountedRef<RecordingRenderer>(new RecordingRenderer);

  // One level per slot.
  explicit LevelScene(int32_t slots = 2) : dlod(new DlodNode(slots, 1)) {
    root->InsertChild(dlod.Get());
    // The leaves are handed the address of the log, so a LevelScene must stay where it was built
    // and not be copied or moved. With zero slots PutChild has to grow the child array, which the
    // growth step of 1 allows.
    dlod->PutChild(0, new TestLeaf(&log, "0"));
    dlod->PutChild(1, new TestLeaf(&log, "1"));
    renderer->SetCamera(new Camera);
    renderer->GetCamera()->location = Vector3f(0.0f, 0.0f, 0.0f);
  }
  // The children drawn in one frame.
  std::vector<std::string> Frame() {
    // Cleared first because the transform pass writes entries of its own. The update has to come
    // before the draw, since the level is chosen from the world transform.
    log.clear();
    root->RefreshWorldTransform(0.5f);
    Spatial::DrawIfVisible(renderer.Get(), root.Get());
    std::vector<std::string> drawn;
    for (const std::string& entry : log) {
      // rfind from position 0 matches at the very start alone, so this is a prefix test. Dropping
      // the five characters of the prefix turns "draw 1" into "1".
      if (entry.rfind("draw ", 0) == 0) drawn.push_back(entry.substr(5));
    }
    return drawn;
  }
};

TEST_F(EffectNodesTest, TheLevelIsTheFirstRangeThatHoldsTheCameraDistance) {
  using Drawn = std::vector<std::string>;
  // A range holds its minimum but not its maximum: distance 10 falls in 10 to 100 and not in 0 to
  // 10, and distance 100 falls in neither, which gives level -1 and draws nothing. Where ranges
  // overlap the lower index wins, so 20 chooses level 0 out of 0 to 50 and 10 to 100.
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> ranges;
    Vector3f center;
    // The distance is measured to the centre in world space. With the node moved to x = 50 and the
    // camera at x = 5 it is 45, which is level 1.
    Vector3f moved;
    // The distance is divided by the world scale before it is compared: 15 at scale 2 counts as
    // 7.5, level 0. The centre is scaled too: (0, 6, 0) becomes (0, 12, 0), the camera at x = 16
    // is sqrt(256 + 144) = 20 away, and 20 / 2 = 10 is level 1. With an unscaled centre it would
    // be about 8.5 and level 0.
    float parent_scale;
    float distance;
    Drawn drawn;
    int32_t active;
  } cases[] = {
      {"at 0", {{0, 10}, {10, 100}}, {}, {}, 1.0f, 0.0f, {"0"}, 0},
      {"at 10", {{0, 10}, {10, 100}}, {}, {}, 1.0f, 10.0f, {"1"}, 1},
      {"at 100", {{0, 10}, {10, 100}}, {}, {}, 1.0f, 100.0f, {}, -1},
      {"overlapping ranges", {{0, 50}, {10, 100}}, {}, {}, 1.0f, 20.0f, {"0"}, 0},
      {"no levels", {}, {}, {}, 1.0f, 5.0f, {}, -1},
      {"moved by 50", {{0, 10}, {10, 100}}, {}, {50, 0, 0}, 1.0f, 5.0f, {"1"}, 1},
      {"centre off the origin", {{0, 10}, {10, 100}}, {0, 20, 0}, {}, 1.0f, 0.0f, {"1"}, 1},
      {"parent scale 2", {{0, 10}, {10, 100}}, {}, {}, 2.0f, 15.0f, {"0"}, 0},
      {"parent scale 2, centre scaled", {{0, 10}, {10, 100}}, {0, 6, 0}, {}, 2.0f, 16.0f, {"1"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A node of no slots has no levels; its children still draw when chosen.
    LevelScene scene(c.ranges.empty() ? 0 : 2);
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      scene.dlod->SetRange(static_cast<int32_t>(i), c.ranges[i].first, c.ranges[i].second);
    }
    scene.dlod->modelCenter = c.center;
    scene.dlod->localTranslate = c.moved;
    scene.root->localScale = Vector3f(c.parent_scale, c.parent_scale, c.parent_scale);
    // The camera sits on the x axis, so for a node at the origin with its centre there this
    // coordinate is the distance itself. It must be set before Frame, which chooses the level.
    scene.renderer->GetCamera()->location = Vector3f(c.distance, 0.0f, 0.0f);
    EXPECT_EQ(scene.Frame(), c.drawn);
    EXPECT_EQ(scene.dlod->GetActiveChild(), c.active);
  }
}

TEST_F(EffectNodesTest, TheLevelNodeRefreshesItsSubtreeOnlyWhenDrawn) {
  LevelScene scene;
  scene.dlod->SetRange(0, 0.0f, 10.0f);
  // An update without a draw leaves the time in pendingTime and does not pass it on to the
  // children.
  scene.root->RefreshWorldTransform(2.0f);
  EXPECT_EQ(scene.dlod->pendingTime, 2.0f);
  // No child matrix yet: only the bound pass reached them.
  for (const std::string& entry : scene.log) EXPECT_NE(entry.rfind("matrix", 0), 0u) << entry;
  EXPECT_EQ(scene.Frame(), std::vector<std::string>{"0"});
  // Frame updates with 0.5 before it draws, and that replaces the pending 2.0. The chosen child
  // therefore gets the latest time, not the first one or the sum.
  EXPECT_EQ(scene.dlod->ChildAt(0)->lastUpdateTime, 0.5f);
}

TEST_F(EffectNodesTest, LevelSettersGrowTheArraysToTheLevel) {
  // A level past the end grows the arrays to the larger of count + grow_by and level + 1. From 1
  // slot with step 3, level 1 gives 4; from 0 slots with step 2, level 4 gives 5, since the step
  // alone is not enough. A level that fits changes nothing, and a zero or negative step still
  // gives room for the level.
  const struct {
    int32_t slots;
    int32_t grow_by;
    int32_t level;
    int32_t count_after;
  } cases[] = {
      {2, 1, 1, 2},  {2, 1, 2, 3}, {2, 0, 5, 6}, {1, 3, 1, 4}, {0, 2, 4, 5}, {0, -4, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, grow by " << c.grow_by << ", level " << c.level);
    auto node = CountedRef<DlodNode>(new DlodNode(c.slots, c.grow_by));
    EXPECT_EQ(node->GetLevelCount(), std::max(c.slots, 0));
    // The maximum is set first, so it is this call that grows the arrays; setting the minimum
    // afterwards finds the room and must not grow them again.
    node->SetMaxDistance(c.level, 7.0f);
    node->SetMinDistance(c.level, 3.0f);
    EXPECT_EQ(node->GetLevelCount(), c.count_after);
    EXPECT_EQ(node->GetMinDistance(c.level), 3.0f);
    EXPECT_EQ(node->GetMaxDistance(c.level), 7.0f);
    // The levels that growth added, and those not set yet, hold 0 for both limits.
    for (int32_t i = 0; i < c.count_after; ++i) {
      if (i == c.level) continue;
      EXPECT_EQ(node->GetMinDistance(i), 0.0f);
      EXPECT_EQ(node->GetMaxDistance(i), 0.0f);
    }
  }
  auto node = Make<DlodNode>();
  node->SetRange(-1, 1.0f, 2.0f);
  // A negative level is ignored: the maximum of level 0 is still 0 and not the 2 that was passed.
  EXPECT_EQ(node->GetLevelCount(), 1);
  EXPECT_EQ(node->GetMaxDistance(0), 0.0f);
}

// --- bump map light vectors ---

void ExpectColors(const TriMesh& mesh, const std::vector<ColorRGB>& expected) {
  // The sizes must agree before the loop indexes the container. The ASSERT leaves the helper on a
  // mismatch, so a short container is reported and not read past its end.
  ASSERT_EQ(mesh.colors->GetCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ColorRGB& c = (*mesh.colors)[static_cast<int32_t>(i)];
    EXPECT_NEAR(c.r, expected[i].r, 1e-5f);
    EXPECT_NEAR(c.g, expected[i].g, 1e-5f);
    EXPECT_NEAR(c.b, expected[i].b, 1e-5f);
  }
}

// No bump texture or objects are set, because computing the light vectors needs just the light and
// the mesh. The node holds the light, so the caller may pass a new one straight in.
CountedRef<BumpMap> BumpLitBy(Light* light) {
  auto bump = Make<BumpMap>();
  bump->SetLight(light);
  return bump;
}

DirectionalLight* LightAlong(const Vector3f& direction) {
  auto* light = new DirectionalLight;
  light->direction = direction;
  return light;
}

TEST_F(EffectNodesTest, LightVectorsInEachVertexTangentFrame) {
  // A unit vector is stored as a colour by (v + 1) / 2, so that -1 to 1 fits into 0 to 1. A light
  // shining along -z is seen from the surface along +z, and (0, 0, 1) becomes (0.5, 0.5, 1).
  const ColorRGB up(0.5f, 0.5f, 1.0f);
  // The result expected where equal texture coordinates give no direction for a tangent. It is (0,
  // 0, 1) as such, without the halving applied to the other vectors.
  const ColorRGB straight(0.0f, 0.0f, 1.0f);
  const ColorRGB untouched(0.25f, 0.25f, 0.25f);
  // Vertex 1 at (1, 0, 0) sees the light at (0, 0, 1) along (-1, 0, 1) * s with s about 0.707,
  // which is stored as about (0.146, 0.5, 0.854).
  const float s = std::sqrt(0.5f);
  // For vertex 2 the y part of the vector is -r, yet green is expected as (1 + r) / 2, about
  // 0.789. The second axis of the vertex frame therefore points along -y, against the growth of v;
  // vertex 3 shows the same sign.
  const float r = 1.0f / std::sqrt(3.0f);
  const struct {
    const char* name;
    std::function<Light*(const TriMesh&)> light;
    std::function<void(TriMesh&)> change;
    std::vector<ColorRGB> expected;
  } cases[] = {
      {"a light along -z", [](const TriMesh&) { return LightAlong({0, 0, -1}); }, [](TriMesh&) {}, {up, up, up, up}},
      {"a light along -x: the tangent",
       [](const TriMesh&) { return LightAlong({-1, 0, 0}); }, [](TriMesh&) {},
       std::vector<ColorRGB>(4, ColorRGB(1.0f, 0.5f, 0.5f))},
      {"equal texture coordinates",
       [](const TriMesh&) { return LightAlong({0, 0, -1}); },
       [](TriMesh& m) {
         // With all coordinates equal the texture edges are zero, and a division by their
         // determinant would be a division by zero.
         for (int32_t i = 0; i < 4; ++i) (*m.textures[0])[i] = Vector2f(0.5f, 0.5f);
       },
       {straight, straight, straight, straight}},
      {"a point light above vertex 0",
       [](const TriMesh&) {
         auto* light = new PointLight;
         light->location = Vector3f(0.0f, 0.0f, 1.0f);
         return light;
       },
       [](TriMesh&) {},
       // Vertex 2 at (1, 1, 0) sees the light along (-1, -1, 1) / sqrt(3).
       {up, ColorRGB((1 - s) / 2, 0.5f, (1 + s) / 2), ColorRGB((1 - r) / 2, (1 + r) / 2, (1 + r) / 2),
        ColorRGB(0.5f, (1 + s) / 2, (1 + s) / 2)}},
      {"mesh and light turned together",
       // The light along -z of the mesh's frame, turned with it.
       [](const TriMesh& m) { return LightAlong(m.worldRotate * Vector3f(0, 0, -1)); },
       [](TriMesh& m) {
         m.localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_X);
         // The world rotation has to be current before the light is made, because the light's
         // direction is taken from it. Since both are turned alike, the result must equal that of
         // the unturned quad.
         m.RefreshWorldTransform(0.0f);
       },
       {up, up, up, up}},
      {"a short colour container",
       [](const TriMesh&) { return LightAlong({0, 0, -1}); },
       [untouched](TriMesh& m) { m.colors = Filled<SmartColorRGBDataContainer>({untouched, untouched, untouched}); },
       {untouched, untouched, untouched}},
      {"an index past the vertices",
       [](const TriMesh&) { return LightAlong({0, 0, -1}); },
       [](TriMesh& m) { (*m.indices)[5] = 4; },
       {untouched, untouched, untouched, untouched}},
      {"no normals",
       [](const TriMesh&) { return LightAlong({0, 0, -1}); },
       [](TriMesh& m) { m.normals.Reset(); },
       {untouched, untouched, untouched, untouched}},
      {"an ambient light", [](const TriMesh&) { return new AmbientLight; }, [](TriMesh&) {},
       {untouched, untouched, untouched, untouched}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = FlatQuad();
    // The mesh is changed before the light is made, as the turned case reads the changed mesh to
    // aim its light.
    c.change(*mesh);
    auto bump = BumpLitBy(c.light(*mesh));
    // The vectors are written into the mesh's own colours. Three colours for four vertices, an
    // index of 4 where 3 is the highest, missing normals or an ambient light must leave them all
    // alone. In the index case the first triangle is valid, yet its vertices stay untouched too,
    // so the indices have to be checked before the first colour is written.
    bump->ComputeLightVectors(mesh.Get());
    ExpectColors(*mesh, c.expected);
  }
}

}  // namespace
