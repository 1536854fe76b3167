// The sequencing of the bump and gloss passes, without a library: what the
// meshes of the subtree see of the pass mode, the locks, the bump node and
// the texture-unit mask in each pass, and what the renderer holds after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using MultiPassTest = LiveObjectTest;

// What a mesh drawn inside the passes found in the renderer.
struct Seen {
  // The table below shows the numbering: 0 for a plain draw, 1 in both bump passes, 2 and 3 for
  // the first and the second gloss pass.
  int32_t pass;
  bool texture_lock;
  bool blending_lock;
  bool bump;
  // Bit n stands for texture unit n, so a gloss on unit 1 shows up as 2.
  int32_t mask;
  bool operator==(const Seen&) const = default;
};
// gtest finds this through the namespace of Seen and prints a failed comparison by field; without
// it the report would be raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{pass " << s.pass << ", texture lock " << s.texture_lock << ", blending lock " << s.blending_lock
             << ", bump " << s.bump << ", mask " << s.mask << "}";
}

inline constexpr TypeRecord kPassRendererRecord{TypeRecordAt(TypeIndex::Renderer), "OvkPassRenderer", false, false};
class PassRenderer : public RecordingRenderer {
  QB_OBJECT_TYPE_AS(PassRenderer, &kPassRendererRecord)

  PassRenderer() {
    SetCamera(new Camera);
    // The cases start from a renderer that can do bump mapping and has four units, so units 0 to 3
    // exist; a case that needs less overrides this after construction.
    dot3BumpMapping = true;
    textureUnitCount = 4;
  }
  // The node hooks hand over to the pass runners of the base class, which draw the subtree once
  // per pass and so come back to DrawTriMesh below.
  void DrawBumpMap(BumpMap* node) override { RunBumpPasses(node); }
  void DrawGlossMap(GlossMap* node) override { RunGlossPasses(node); }
  void DrawTriMesh(TriMesh* mesh) override {
    RecordingRenderer::DrawTriMesh(mesh);
    // The snapshot is taken in the middle of a pass, because the runners restore these fields
    // before the draw returns. Each draw of the mesh adds one entry, so the length of the vector
    // is also the number of draws.
    seen.push_back({passMode, textureLock, blendingLock, bumpNode != nullptr, textureUnitMask});
  }
  void ApplyBlendingState(BlendingState* state) override {
    RecordingRenderer::ApplyBlendingState(state);
    // The flag is copied at the moment of the call: a pass changes enabled on the state and puts
    // it back, so reading the state after the draw would show only the stored value.
    blending_applied.push_back(state->enabled);
  }

  std::vector<Seen> seen;
  std::vector<bool> blending_applied;

 protected:
  // A protected destructor keeps the renderer off the stack; it lives behind a CountedRef and dies
  // with its last reference.
  ~PassRenderer() override = default;
};
[[maybe_unused]] bool PassRenderer::EnrollFactory() { return false; }

// A bump node with everything its passes need. The cases that expect a plain draw take the light
// or the blending state away again.
CountedRef<BumpMap> Bump(Spatial* objects) {
  auto bump = Make<BumpMap>();
  bump->SetObjects(objects);
  bump->SetLight(new DirectionalLight);
  bump->SetAlphaState(new BlendingState);
  return bump;
}

// Like Bump, but with a texture state. The unit is stored unchecked, so a case can pass one that
// is out of range, or a negative one to ask for the highest free unit.
CountedRef<GlossMap> Gloss(Spatial* objects, int32_t unit) {
  auto gloss = Make<GlossMap>();
  gloss->SetObjects(objects);
  gloss->SetTextureState(new TextureState);
  gloss->SetAlphaState(new BlendingState);
  gloss->textureUnit = unit;
  return gloss;
}

TEST_F(MultiPassTest, EachPassSeesItsSettingsAndTheRendererGetsBackWhatItHad) {
  constexpr bool T = true, F = false;
  // With a gloss inside a bump, both gloss passes run within each bump pass, giving four entries.
  // The mode is that of the inner node (2, 3, 2, 3), while the texture lock and the bump node come
  // from the outer first pass, and the blending lock of the outer second pass already holds in the
  // inner first one.
  const struct {
    const char* name;
    // The root to draw, over the one mesh.
    std::function<CountedRef<Node>(TriMesh* mesh)> build;
    // Serves as the starting mask and as the one expected after the draw. With 1 here, unit 0 is
    // taken; unit -3 then picks unit 3, the highest of four, and the second pass sees 1 + 8 = 9.
    int32_t mask_before;
    bool dot3;
    std::vector<Seen> seen;
    // One for each second gloss pass that gets its unit: two when the gloss sits in a bump and
    // runs twice, none when the unit is busy or does not exist, although the mesh is still drawn
    // in both passes.
    int32_t gloss_states_applied;
  } cases[] = {
      {"bump", [](TriMesh* m) { return CountedRef<Node>(Bump(m).Get()); }, 0, T,
       {{1, T, F, T, 0}, {1, F, T, F, 0}}, 0},
      {"gloss on unit 1", [](TriMesh* m) { return CountedRef<Node>(Gloss(m, 1).Get()); }, 0, T,
       {{2, F, F, F, 0}, {3, F, T, F, 2}}, 1},
      {"gloss inside a bump",
       [](TriMesh* m) { return CountedRef<Node>(Bump(Gloss(m, 1).Get()).Get()); }, 0, T,
       {{2, T, F, T, 0}, {3, T, T, T, 2}, {2, F, T, F, 0}, {3, F, T, F, 2}}, 2},
      {"bump inside a gloss",
       [](TriMesh* m) { return CountedRef<Node>(Gloss(Bump(m).Get(), 1).Get()); }, 0, T,
       {{1, T, F, T, 0}, {1, F, T, F, 0}, {1, T, T, T, 2}, {1, F, T, F, 2}}, 1},
      {"a bump inside a bump draws plainly",
       [](TriMesh* m) { return CountedRef<Node>(Bump(Bump(m).Get()).Get()); }, 0, T,
       {{1, T, F, T, 0}, {1, T, T, T, 0}, {1, F, T, F, 0}}, 0},
      {"a busy gloss unit", [](TriMesh* m) { return CountedRef<Node>(Gloss(m, 1).Get()); }, 2, T,
       {{2, F, F, F, 2}, {3, F, T, F, 2}}, 0},
      {"gloss unit 40", [](TriMesh* m) { return CountedRef<Node>(Gloss(m, 40).Get()); }, 0, T,
       {{2, F, F, F, 0}, {3, F, T, F, 0}}, 0},
      {"gloss unit -3: the highest free", [](TriMesh* m) { return CountedRef<Node>(Gloss(m, -3).Get()); }, 1, T,
       {{2, F, F, F, 1}, {3, F, T, F, 9}}, 1},
      {"bump without dot3", [](TriMesh* m) { return CountedRef<Node>(Bump(m).Get()); }, 0, F,
       {{0, F, F, F, 0}}, 0},
      {"bump without light",
       [](TriMesh* m) {
         auto bump = Bump(m);
         // Without a light there are no passes: the mesh is drawn once, in the normal mode and
         // with no locks.
         bump->SetLight(nullptr);
         return CountedRef<Node>(bump.Get());
       },
       0, T, {{0, F, F, F, 0}}, 0},
      {"bump without blending state",
       [](TriMesh* m) {
         auto bump = Bump(m);
         bump->SetAlphaState(nullptr);
         return CountedRef<Node>(bump.Get());
       },
       0, T, {{0, F, F, F, 0}}, 0},
      {"gloss without texture state",
       [](TriMesh* m) {
         auto gloss = Gloss(m, 1);
         gloss->SetTextureState(nullptr);
         return CountedRef<Node>(gloss.Get());
       },
       0, T, {{0, F, F, F, 0}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh renderer for each case, since the recorded draws and calls add up.
    CountedRef<PassRenderer> renderer(new PassRenderer);
    renderer->dot3BumpMapping = c.dot3;
    renderer->textureUnitMask = c.mask_before;
    auto mesh = CountedRef<TriMesh>(new TriMesh);
    CountedRef<Node> root = c.build(mesh.Get());
    Spatial::DrawIfVisible(renderer.Get(), root.Get());
    EXPECT_EQ(renderer->seen, c.seen);
    EXPECT_EQ(static_cast<int32_t>(renderer->ArgumentsOf("ApplyTextureState").size()), c.gloss_states_applied);
    EXPECT_EQ(renderer->passMode, Renderer::NORMAL_PASS);
    EXPECT_FALSE(renderer->textureLock);
    EXPECT_FALSE(renderer->blendingLock);
    EXPECT_EQ(renderer->bumpNode, nullptr);
    EXPECT_EQ(renderer->textureUnitMask, c.mask_before);
    // Blending goes on for each second pass and off after it, last of all.
    const auto& applied = renderer->blending_applied;
    // This also holds for the plain draws, where both counts are zero.
    EXPECT_EQ(std::count(applied.begin(), applied.end(), true), std::count(applied.begin(), applied.end(), false));
    // back() on an empty vector is undefined, and the plain draws apply no blending state.
    if (!applied.empty()) {
      EXPECT_FALSE(applied.back());
    }
  }
}

// Starts from values other than the defaults. A pass that merely reset the renderer would satisfy
// the test above; only one that saves and restores satisfies this one.
TEST_F(MultiPassTest, APassGivesBackSettingsThatWereSetBeforeIt) {
  for (bool gloss : {false, true}) {
    SCOPED_TRACE(gloss ? "gloss" : "bump");
    CountedRef<PassRenderer> renderer(new PassRenderer);
    auto mesh = CountedRef<TriMesh>(new TriMesh);
    // Unit 2 is free under the mask of 1 set below, so the gloss really takes a unit and has a bit
    // to give back. Both arms are converted to CountedRef<Node> because the conditional needs one
    // common type.
    CountedRef<Node> node = gloss ? CountedRef<Node>(Gloss(mesh.Get(), 2).Get()) : CountedRef<Node>(Bump(mesh.Get()).Get());
    renderer->passMode = Renderer::GLOSS_SECOND_PASS;
    renderer->blendingLock = true;
    renderer->textureLock = true;
    renderer->textureUnitMask = 1;
    Spatial::DrawIfVisible(renderer.Get(), node.Get());
    EXPECT_EQ(renderer->passMode, Renderer::GLOSS_SECOND_PASS);
    EXPECT_TRUE(renderer->blendingLock);
    EXPECT_TRUE(renderer->textureLock);
    EXPECT_EQ(renderer->textureUnitMask, 1);
  }
}

TEST_F(MultiPassTest, TheSharedBlendingStateKeepsItsStoredFlag) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored enabled" : "stored disabled");
    CountedRef<PassRenderer> renderer(new PassRenderer);
    auto mesh = CountedRef<TriMesh>(new TriMesh);
    auto bump = Bump(mesh.Get());
    auto gloss = Gloss(mesh.Get(), 1);
    CountedRef<BlendingState> shared(new BlendingState);
    shared->enabled = stored;
    bump->SetAlphaState(shared.Get());
    gloss->SetAlphaState(shared.Get());
    Spatial::DrawIfVisible(renderer.Get(), bump.Get());
    Spatial::DrawIfVisible(renderer.Get(), gloss.Get());
    EXPECT_EQ(shared->enabled, stored);
    // Each draw applies the state enabled and then disabled, whatever the stored flag says, so the
    // two draws give two such pairs.
    EXPECT_EQ(renderer->blending_applied, (std::vector<bool>{true, false, true, false}));
  }
}

}  // namespace
