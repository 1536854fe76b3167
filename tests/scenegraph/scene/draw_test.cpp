// The draw entries: Spatial::DrawIfVisible with its three refusals and the
// plane state kept around a draw, Node::Draw in slot order, and the
// renderer's scene draw from the root; a mesh's shaders, states and draw,
// and the shader constants its states give.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/test_leaf.h"

namespace {

// Its SetUp runs once before the first test, so the tests, which also read the default render
// states, begin with the classes registered.
class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};

// Added during static initialization. GoogleTest owns the object from here on and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

class DrawTest : public LiveObjectTest {
 protected:
  // The base fixture is set up first and torn down last, so the renderer and the camera are made
  // and dropped between its two calls.
  void SetUp() override {
    LiveObjectTest::SetUp();
    renderer_ = new RecordingRenderer;
    camera_ = new Camera;
    renderer_->SetCamera(camera_.Get());
  }
  void TearDown() override {
    // As members these references would last until the fixture is destroyed, which comes after
    // TearDown. Clearing them here lets go of the objects before the base's TearDown runs.
    renderer_ = nullptr;
    camera_ = nullptr;
    LiveObjectTest::TearDown();
  }

  CountedRef<RecordingRenderer> renderer_;
  CountedRef<Camera> camera_;
};

// Each refusal is undone before the next is tried, so a draw count that stays at 1 is down to one
// cause at a time. The first draw shows that the leaf does draw when nothing stands in the way.
TEST_F(DrawTest, DrawIfVisibleRefusesForceCullInvisibleAndNoCamera) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->draws, 1);

  leaf->forceCull = true;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
  leaf->forceCull = false;

  leaf->visible = false;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
  leaf->visible = true;

  // With a renderer but no camera there is no plane state to keep around the draw, and the object
  // is skipped.
  renderer_->SetCamera(nullptr);
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
  // Null renderer or object: nothing.
  renderer_->SetCamera(camera_.Get());
  Spatial::DrawIfVisible(nullptr, leaf.Get());
  Spatial::DrawIfVisible(renderer_.Get(), nullptr);
  EXPECT_EQ(leaf->draws, 1);
}

// A leaf whose draw culls against the camera, as an effect may.
class CullingLeaf : public TestLeaf {
 public:
  void Draw(Renderer* renderer) override {
    TestLeaf::Draw(renderer);
    // Read before this leaf's own cull test, so it shows the state the draw was entered with and
    // not one changed here.
    state_seen = renderer->GetCamera()->planeState;
    renderer->GetCamera()->IsCulled({{0, 0, 1.5f}, 0.1f});
  }
  uint32_t state_seen = 0;
};

// Culling during a draw may change the camera's plane state. Without the restore, the change made
// for one object would carry over to the siblings drawn after it.
TEST_F(DrawTest, ThePlaneStateIsRestoredAfterADraw) {
  CountedRef<CullingLeaf> leaf(new CullingLeaf);
  // Bits 8 to 11 are cleared, so a reset to all ones would be told apart from a true restore.
  camera_->planeState = 0xFFFFF0FFu;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->state_seen, 0xFFFFF0FFu);
  EXPECT_EQ(camera_->planeState, 0xFFFFF0FFu);
  // Left alone when nothing is drawn; restored for an invisible object too.
  leaf->visible = false;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(camera_->planeState, 0xFFFFF0FFu);
}

// The children go in as slots 3, 0 and 2, so drawing in the order of insertion would give d first.
// Slot 2 holds the inner node, whose leaf c therefore comes between a and d.
TEST_F(DrawTest, NodeDrawsItsChildrenInSlotOrderAndSkipsInvisibleOnes) {
  std::vector<std::string> log;
  CountedRef<Node> root(new Node(4, 1));
  CountedRef<Node> inner(new Node(2, 1));
  root->PutChild(3, new TestLeaf(&log, "d"));
  root->PutChild(0, new TestLeaf(&log, "a"));
  root->PutChild(2, inner.Get());
  // The raw pointer serves only to set the flag; the node holds the leaf once it is put in a slot.
  auto* hidden = new TestLeaf(&log, "hidden");
  hidden->visible = false;
  inner->PutChild(0, hidden);
  inner->PutChild(1, new TestLeaf(&log, "c"));
  // Slot 1 stays empty.
  renderer_->DrawSubtree(root.Get());
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw c", "draw d"}));
  // A single entry, so children are drawn without going back through DrawSubtree.
  EXPECT_EQ(renderer_->ArgumentsOf("DrawSubtree"), std::vector<const void*>{root.Get()});

  // A force-culled node hides its subtree; an invisible root draws nothing.
  log.clear();
  inner->forceCull = true;
  renderer_->DrawSubtree(root.Get());
  // Only c is missing, since it is the one visible leaf below the culled node.
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw d"}));
  log.clear();
  root->visible = false;
  renderer_->DrawSubtree(root.Get());
  EXPECT_TRUE(log.empty());
}

// The root of a draw may be a lone leaf and need not be a Node.
TEST_F(DrawTest, DrawSubtreeStartsAtTheRootAndNeedsACamera) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  renderer_->DrawSubtree(leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
  renderer_->SetCamera(nullptr);
  renderer_->DrawSubtree(leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
}

using Names = std::vector<std::string>;

// Compared entry by entry with the recording, so the order counts as much as the names: Dither
// comes before Cull, and CgFX is the last of the 14.
const Names kStatesInKindOrder = {
    "ApplyAlphaState",       "ApplyBlendingState",  "ApplyDitherState",   "ApplyCullState",  "ApplyFogState",
    "ApplyLightState",       "ApplyMaterialState",  "ApplyPolygonOffsetState", "ApplyShadeState",
    "ApplyTextureState",     "ApplyVertexColorState", "ApplyWireframeState", "ApplyZBufferState",
    "ApplyCgFXState"};

TEST_F(DrawTest, AMeshBindsItsShadersAppliesItsStatesThenDrawsOnceResolved) {
  CountedRef<TriMesh> mesh(new TriMesh);
  CountedRef<VertexShader> vertex(new VertexShader);
  mesh->SetVertexShader(vertex.Get());
  // Before any propagation: the draw alone, no state and no shader.
  renderer_->DrawSubtree(mesh.Get());
  // The vertex shader is already set on the mesh, yet it is not bound: until the states are
  // gathered, a mesh is drawn with whatever the renderer has in force.
  EXPECT_EQ(renderer_->Names(), (Names{"DrawSubtree", "DrawTriMesh"}));
  EXPECT_EQ(renderer_->ArgumentsOf("DrawTriMesh"), std::vector<const void*>{mesh.Get()});

  auto* fog = new FogState;
  mesh->AttachState(fog);
  // Resolves a state for each kind, the attached one where there is one and otherwise the default.
  // From here on the draw binds shaders and applies states.
  Spatial::GatherRenderStates(nullptr, mesh.Get());
  renderer_->Clear();
  renderer_->DrawSubtree(mesh.Get());
  // Both binds are made even though the mesh has no pixel shader. That one is bound as null, which
  // switches off a shader left by an earlier mesh.
  Names expected = {"DrawSubtree", "BindVertexShader", "BindPixelShader"};
  expected.insert(expected.end(), kStatesInKindOrder.begin(), kStatesInKindOrder.end());
  expected.push_back("DrawTriMesh");
  EXPECT_EQ(renderer_->Names(), expected);
  EXPECT_EQ(renderer_->ArgumentsOf("BindVertexShader"), std::vector<const void*>{vertex.Get()});
  EXPECT_EQ(renderer_->ArgumentsOf("BindPixelShader"), std::vector<const void*>{nullptr});
  // The attached fog state is the one applied, while cull, for which nothing was attached, falls
  // back to its default.
  EXPECT_EQ(renderer_->ArgumentsOf("ApplyFogState"), std::vector<const void*>{fog});
  EXPECT_EQ(renderer_->ArgumentsOf("ApplyCullState"),
            std::vector<const void*>{RenderState::DefaultStates()[RenderState::CULL]});

  // Inside a node, under a lock.
  CountedRef<Node> root(new Node(1, 1));
  // The states are not gathered again: the mesh keeps those resolved before it was put under the
  // node.
  root->PutChild(0, mesh.Get());
  renderer_->Clear();
  renderer_->textureLock = true;
  renderer_->DrawSubtree(root.Get());
  // The lock holds back the texture state alone; the mesh is still drawn.
  EXPECT_EQ(renderer_->ArgumentsOf("ApplyTextureState").size(), 0u);
  EXPECT_EQ(renderer_->ArgumentsOf("DrawTriMesh"), std::vector<const void*>{mesh.Get()});
  // Without a geometry the shaders are switched off.
  renderer_->Clear();
  renderer_->SetGeometryShaders(nullptr);
  EXPECT_EQ(renderer_->Names(), (Names{"BindVertexShader", "BindPixelShader"}));
  EXPECT_EQ(renderer_->ArgumentsOf("BindVertexShader"), std::vector<const void*>{nullptr});
}

// Both bound shaders have to match the mesh's before either set of constants goes up. In the third
// case the vertex shader matches but a pixel shader is bound that the mesh lacks, so nothing is
// uploaded. In the second both pixel shaders are null, which counts as a match and uploads the
// vertex constants alone.
TEST_F(DrawTest, ShaderConstantsAreUploadedOnlyForTheBoundShaders) {
  CountedRef<TriMesh> mesh(new TriMesh);
  CountedRef<VertexShader> vertex(new VertexShader);
  CountedRef<PixelShader> pixel(new PixelShader);
  CountedRef<ShaderConstants> vertex_constants(new ShaderConstants), pixel_constants(new ShaderConstants);
  mesh->SetVertexShader(vertex.Get());
  mesh->SetVertexShaderConstants(vertex_constants.Get());
  mesh->SetPixelShaderConstants(pixel_constants.Get());
  const struct {
    VertexShader* bound_vertex;
    PixelShader* bound_pixel;
    // What the mesh itself carries in this case, set against the bound one. Its vertex shader
    // stays the same throughout.
    PixelShader* mesh_pixel;
    Names uploads;
  } cases[] = {
      {nullptr, nullptr, nullptr, {}},
      {vertex.Get(), nullptr, nullptr, {"UploadVertexShaderConstants"}},
      {vertex.Get(), pixel.Get(), nullptr, {}},
      {vertex.Get(), pixel.Get(), pixel.Get(), {"UploadVertexShaderConstants", "UploadPixelShaderConstants"}},
      {nullptr, pixel.Get(), pixel.Get(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(renderer_->Names().size());
    renderer_->Clear();
    renderer_->boundVertexShader = c.bound_vertex;
    renderer_->boundPixelShader = c.bound_pixel;
    mesh->SetPixelShader(c.mesh_pixel);
    renderer_->SetShaderConstants(mesh.Get());
    EXPECT_EQ(renderer_->Names(), c.uploads);
  }
  // The last case uploaded nothing, and a call that was not made gives an empty list.
  EXPECT_EQ(renderer_->ArgumentsOf("UploadPixelShaderConstants"), std::vector<const void*>{});
  renderer_->Clear();
  renderer_->boundVertexShader = vertex.Get();
  renderer_->boundPixelShader = pixel.Get();
  // The mesh still carries the pixel shader of the last case, so both pairs match and the
  // arguments can be checked.
  renderer_->SetShaderConstants(mesh.Get());
  EXPECT_EQ(renderer_->ArgumentsOf("UploadVertexShaderConstants"), std::vector<const void*>{vertex_constants.Get()});
  EXPECT_EQ(renderer_->ArgumentsOf("UploadPixelShaderConstants"), std::vector<const void*>{pixel_constants.Get()});
  renderer_->Clear();
  renderer_->SetShaderConstants(nullptr);
  EXPECT_TRUE(renderer_->Names().empty());
  // The renderer lives until TearDown, but the two shaders are locals that go at the end of this
  // test, so it must not keep pointing at them.
  renderer_->boundVertexShader = nullptr;
  renderer_->boundPixelShader = nullptr;
}

// Fills the fog and material with distinct values, gathers them into the mesh and asks for one
// constant at a time by its type number.
TEST_F(DrawTest, ShaderConstantsFromTheFogAndMaterialOfALeaf) {
  CountedRef<TriMesh> mesh(new TriMesh);
  auto* fog = new FogState;
  fog->enabled = true;
  fog->start = 2;
  fog->end = 30;
  fog->density = 0.5f;
  fog->color = {0.25f, 0.5f, 0.75f};
  auto* material = new MaterialState;
  material->emissive = {0.1f, 0.2f, 0.3f};
  material->specular = {0.7f, 0.8f, 0.9f};
  material->shininess = 12;
  mesh->AttachState(fog);
  mesh->AttachState(material);
  Spatial::GatherRenderStates(nullptr, mesh.Get());
  camera_->SetLocation({4, 5, 6});
  // A filler found in none of the constants. Where it turns up in an expected value, that
  // component has to be left unwritten: type 14 writes the shininess 12 into the first and leaves
  // the other three.
  const float m = -3.0f;
  const struct {
    int32_t type;
    // Passed through as the last argument. Only type 20 gets a value other than 0 here.
    int32_t option;
    std::array<float, 4> value;
  } cases[] = {
      {0, 0, {4, 5, 6, 1}},
      {8, 0, {0.25f, 0.5f, 0.75f, 1}},
      {9, 0, {2, 30, 0.5f, 1}},
      {10, 0, {0.1f, 0.2f, 0.3f, m}},
      {11, 0, {0.2f, 0.2f, 0.2f, m}},
      {12, 0, {0.8f, 0.8f, 0.8f, m}},
      {13, 0, {0.7f, 0.8f, 0.9f, m}},
      {14, 0, {12, m, m, m}},
      {15, 0, {0, 0, 0, 1}},
      {16, 0, {1, 0, 0, 0}},
      {17, 0, {0, 0, 0, 1}},
      {18, 0, {0, 0, 0, 1}},
      {19, 0, {0, 0, 0, 1}},
      {20, 9, {0, 1, 0, 1}},
      {21, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::array<float, 4> out{m, m, m, m};
    renderer_->GetShaderConstant(out.data(), mesh.Get(), c.type, c.option);
    // Exact float comparison is right here, since the values set above are expected back
    // unchanged.
    EXPECT_EQ(out, c.value);
  }
  // Fog off gives 0 in w; without a leaf the state types leave out alone.
  fog->enabled = false;
  std::array<float, 4> out{m, m, m, m};
  // No new gathering is needed after the change, because the mesh refers to the same fog object
  // and the flag is read on each call.
  renderer_->GetShaderConstant(out.data(), mesh.Get(), 9, 0);
  EXPECT_EQ(out[3], 0.0f);
  // Types 8 and 9 read the fog and 10 and 14 the material, so without a leaf there is nothing to
  // read and the caller's four floats keep their old values.
  for (int32_t type : {8, 9, 10, 14}) {
    out = {m, m, m, m};
    renderer_->GetShaderConstant(out.data(), nullptr, type, 0);
    EXPECT_EQ(out, (std::array<float, 4>{m, m, m, m})) << type;
  }
}

}  // namespace
