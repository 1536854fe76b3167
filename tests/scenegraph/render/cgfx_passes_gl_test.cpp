// A mesh drawn under a CgFX state bound to the stand-in effect: the
// matrices the effect receives from one draw, and the passes the mesh's
// effects run in, read back under additive blending.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"
#include "tests/support/recording_effect_state.h"
#include "tests/support/standin_effect.h"

namespace {

using test_support::StandInEffect;
using test_support::StandInEffectImportable;
using test_support::StandInFiles;
using test_support::StandInParameter;

// Type 3 and d1 4 are the same for each parameter. The callers vary d2 and the element count: 4
// and 16 for a matrix, 0 and 4 for the eye position.
StandInParameter Param(const char* name, int32_t handle, const char* semantic, int32_t d2, int32_t count) {
  StandInParameter p;
  p.name = name;
  p.handle = handle;
  p.semantic = semantic;
  p.type = 3;
  p.d1 = 4;
  p.d2 = d2;
  p.elementCount = count;
  return p;
}

// Copies the floats' raw bytes, so comparisons with a recorded call are exact, with no tolerance:
// 16 floats must match in all 64 bytes.
std::vector<uint8_t> BytesOf(const float* data, size_t floats) {
  const auto* at = reinterpret_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(at, at + floats * sizeof(float));
}

class CgFXPassesTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    UseFourUnitView();
    renderer_->ApplyDefaultStates();
    renderer_->SetCamera(camera_.Get());
    // The raw pointer is kept so that Effect() can still reach the effect once files_ has the
    // importable. Nothing in this class deletes it.
    importable_ = new StandInEffectImportable("glow.fx");
    files_.Add(importable_);
  }
  StandInEffect& Effect() { return importable_->effect; }

  // A quad of the given red under a node moved to the window's centre, with
  // a CgFX state named after the effect file (bound when linked) and, when
  // asked, additive blending.
  CountedRef<Node> Scene(bool linked, float red, bool additive, std::vector<std::string>* log) {
    CountedRef<TriMesh> mesh = RedQuad();
    // Overwrites the quad's four vertex colours, so one pass at red 0.2 adds 0.2 * 255 = 51 to the
    // pixel.
    for (int32_t i = 0; i < 4; ++i) (*mesh->colors)[i] = ColorRGB(red, 0.0f, 0.0f);
    EXPECT_TRUE(mesh->AddEffect(new EffectModel));
    // A null log is allowed and leaves the recorder out; the mesh then has its model effect alone.
    if (log) {
      EXPECT_TRUE(mesh->AddEffect(new RecordingEffectState(log, "mesh")));
    }
    CountedRef<Node> node(new Node);
    node->localTranslate = Vector3f(2.0f, 0.0f, 0.0f);
    node->InsertChild(mesh.Get());
    // Each call replaces state_, so after several scenes it refers to the state of the latest one.
    state_ = new CgFXState;
    // The name has to equal the importable's for the bind to find it. Name and link flag are both
    // set before BindPlayerResources runs, because the flag decides whether the file is looked up
    // at all.
    state_->SetName("glow.fx");
    state_->SetPlayerLink(linked ? 1 : 0);
    node->AttachState(state_.Get());
    if (additive) {
      CountedRef<BlendingState> blending(new BlendingState);
      blending->enabled = true;
      // ONE and ONE add the source to what the pixel already holds, which turns the number of
      // passes drawn into a brightness.
      blending->srcFunc = BlendingState::ONE;
      blending->dstFunc = BlendingState::ONE;
      node->AttachState(blending.Get());
    }
    PlayerContext bind;
    bind.InitForExport(&files_, nullptr);
    // The bind answers 0 whether or not the state is linked. Its context is local to this
    // function; the draw later runs under a context of its own.
    EXPECT_EQ(state_->BindPlayerResources(&bind), 0);
    // Draw() refreshes neither transforms nor states, so both are settled here, after the last
    // child and state have been attached. A state attached later would not reach the mesh without
    // another gather.
    node->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, node.Get());
    return node;
  }
  void Draw(Spatial* root, PlayerContext& context) {
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(root);
  }

  CountedRef<Camera> camera_{new Camera};
  StandInFiles files_;
  StandInEffectImportable* importable_ = nullptr;
  CountedRef<CgFXState> state_;
};

TEST_F(CgFXPassesTest, OneDrawHandsTheEffectTheFramesMatrices) {
  // Five parameters but four expected uploads: "lower" differs from "w" only in the case of its
  // semantic, and its handle 2 must not appear among the calls.
  Effect().parameters = {Param("w", 0, "World", 4, 16), Param("wvp", 1, "WorldViewProjection", 4, 16),
                         Param("lower", 2, "world", 4, 16), Param("eye", 3, "EyePos", 0, 4),
                         Param("wvi", 4, "WorldViewI", 4, 16)};
  CountedRef<Node> node = Scene(true, 1.0f, false, nullptr);
  ASSERT_EQ(state_->SemanticHandle(CgFXState::WORLD), 0);

  const Matrix4f view = MakeTranslationMatrix({0.5f, -1.0f, -6.0f});
  Matrix4f projection = Matrix4f::IDENTITY;
  // With these uneven scales the order of multiplication shows: a projection applied on the wrong
  // side of the view gives other bytes than the expected product.
  projection.m[0] = 0.5f;
  projection.m[5] = 2.0f;
  projection.m[14] = -1.0f;
  projection.m[15] = 0.0f;
  PlayerContext context;
  context.SetMatrix(PlayerContext::VIEW, view);
  context.SetMatrix(PlayerContext::PROJECTION, projection);
  const float eye[4] = {3.0f, 2.0f, 1.0f, 1.0f};
  std::memcpy(context.eyePosition, eye, sizeof eye);
  // Drops whatever the bind recorded, so that Sets() below holds the calls of this one draw.
  Effect().Clear();
  Draw(node.Get(), context);

  const Matrix4f world = MakeTranslationMatrix({2.0f, 0.0f, 0.0f});
  const std::vector<StandInEffect::Call> sets = Effect().Sets();
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0].argument, 0);
  EXPECT_EQ(sets[0].bytes, BytesOf(world.m, 16));
  EXPECT_EQ(sets[1].argument, 1);
  // The world moves by (2, 0, 0) and the view by (0.5, -1, -6), so view * world is a move by (2.5,
  // -1, -6), to which the projection is then applied.
  EXPECT_EQ(sets[1].bytes, BytesOf((projection * (view * world)).m, 16));
  EXPECT_EQ(sets[2].argument, 3);
  EXPECT_EQ(sets[2].bytes, BytesOf(eye, 4));
  EXPECT_EQ(sets[3].argument, 4);
  // The inverse of that combined move, (-2.5, 1, 6).
  EXPECT_EQ(sets[3].bytes, BytesOf((view * world).Inverse().m, 16));
  // The quad still drew, in its one pass.
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));

  // Without a new upload there is nothing to send.
  Effect().Clear();
  state_->ApplyParameters();
  EXPECT_TRUE(Effect().Sets().empty());
}

TEST_F(CgFXPassesTest, TheMeshsEffectsRunOncePerPass) {
  struct Row {
    const char* label;
    bool linked;
    int32_t passes;
    int32_t begin_result;
    std::vector<std::string> log;
    // Expected red byte at the centre, 51 for each time the mesh is drawn: three passes give 153,
    // none leaves 0.
    int red;
  };
  // 0.2 of full red per pass, added onto black.
  const Row rows[] = {
      {"three passes", true, 3, 0,
       {"begin", "pass 0", "draw mesh", "pass 1", "draw mesh", "pass 2", "draw mesh", "end"}, 153},
      {"one pass", true, 1, 0, {"begin", "pass 0", "draw mesh", "end"}, 51},
      {"no passes", true, 0, 0, {"begin", "end"}, 0},
      {"an effect that cannot begin", true, 3, -1, {"begin", "draw mesh"}, 51},
      {"not linked to the player", false, 3, 0, {"draw mesh"}, 51},
  };
  // A begin that fails is followed by one plain draw and no "end", while a begin that succeeds
  // with zero passes draws nothing but still ends.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> log;
    Effect().log = &log;
    Effect().passes = row.passes;
    Effect().beginResult = row.begin_result;
    // files_ is shared by all the rows, so earlier lookups are dropped before this row's are
    // counted.
    files_.lookups.clear();
    CountedRef<Node> node = Scene(row.linked, 0.2f, true, &log);
    EXPECT_EQ(files_.lookups.size(), row.linked ? 1u : 0u);
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer_->ClearAll();
    // Only what the draw logs is compared; entries made while the scene was built and bound are
    // dropped.
    log.clear();
    PlayerContext context;
    Draw(node.Get(), context);
    EXPECT_EQ(log, row.log);
    EXPECT_TRUE(Near(PixelAt(32, 32), Rgb{row.red, 0, 0}));
    EXPECT_TRUE(Near(PixelAt(10, 32), Rgb{0, 0, 0}));
    // The log lives in this loop iteration and the effect outlives it, so the pointer is cleared
    // before the vector goes.
    Effect().log = nullptr;
  }
  // Blending is context state; it is switched off so that the additive draws do not colour
  // anything drawn later.
  glDisable(GL_BLEND);
}

}  // namespace
