// First pixels: a coloured quad mesh drawn by the OpenGL renderer through
// its model effect, under a published player context, read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

GLint StackDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

class MeshDrawTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    // x from 0 to 4 and y from -2 to 2 across the window: 16 pixels a unit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, -2.0, 2.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
    renderer_->ClearAll();
  }
  // The mesh under a node moved by (2, 0, 0), transforms refreshed.
  CountedRef<Node> Placed(TriMesh* mesh) {
    CountedRef<Node> node(new Node);
    node->localTranslate = Vector3f(2.0f, 0.0f, 0.0f);
    node->InsertChild(mesh);
    node->RefreshWorldTransform(0.0f);
    return node;
  }
};

TEST_F(MeshDrawTest, AModelEffectDrawsTheMeshWhereItsNodePutsIt) {
  CountedRef<TriMesh> mesh = RedQuad();
  CountedRef<EffectModel> model(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  CountedRef<Node> node = Placed(mesh.Get());
  const GLint depth = StackDepth();
  PlayerContext context;
  {
    PlayerContextScope published(&context);
    renderer_->DrawTriMesh(mesh.Get());
  }
  EXPECT_EQ(StackDepth(), depth);
  // The quad covers x 1.5 to 2.5 and y -0.5 to 0.5: pixels 24 to 40.
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
  EXPECT_TRUE(Near(PixelAt(25, 25), kRed));
  EXPECT_TRUE(Near(PixelAt(20, 32), kBlue));
  EXPECT_TRUE(Near(PixelAt(44, 32), kBlue));
  EXPECT_TRUE(Near(PixelAt(32, 44), kBlue));
  // The world set the draw published, and the renderer's column-order copy.
  const Matrix4f moved = MakeTranslationMatrix({2.0f, 0.0f, 0.0f});
  EXPECT_EQ(context.Get(PlayerContext::WORLD), moved);
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), moved.Transpose());
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), MakeTranslationMatrix({-2.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(renderer_->worldMatrix[12], 2.0f);
  // The client state the draw left: vertices and colours on, no normals.
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

TEST_F(MeshDrawTest, NothingWithoutAContextOrWithoutAModelEffect) {
  CountedRef<TriMesh> mesh = RedQuad();
  CountedRef<EffectModel> model(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  CountedRef<Node> node = Placed(mesh.Get());
  const GLint depth = StackDepth();
  renderer_->DrawTriMesh(mesh.Get());
  EXPECT_EQ(StackDepth(), depth);
  EXPECT_TRUE(Near(PixelAt(32, 32), kBlue));

  CountedRef<TriMesh> bare = RedQuad();
  CountedRef<Node> bare_node = Placed(bare.Get());
  PlayerContext context;
  PlayerContextScope published(&context);
  renderer_->DrawTriMesh(bare.Get());
  EXPECT_TRUE(Near(PixelAt(32, 32), kBlue));
}

// An effect that publishes and withdraws a context of its own while the
// mesh draws, as a composition rendered into an image does.
class NestedPublisher : public EffectModel {
 public:
  bool Draw() override {
    PlayerContext inner;
    PlayerContextScope nested(&inner);
    return true;
  }
};

TEST_F(MeshDrawTest, ANestedPublicationLeavesTheNextMeshDrawn) {
  CountedRef<TriMesh> first = RedQuad();
  CountedRef<NestedPublisher> nested(new NestedPublisher);
  ASSERT_TRUE(first->AddEffect(nested.Get()));
  CountedRef<Node> first_node = Placed(first.Get());
  CountedRef<TriMesh> second = RedQuad();
  CountedRef<EffectModel> model(new EffectModel);
  ASSERT_TRUE(second->AddEffect(model.Get()));
  CountedRef<Node> second_node = Placed(second.Get());
  PlayerContext context;
  PlayerContextScope published(&context);
  renderer_->DrawTriMesh(first.Get());
  EXPECT_EQ(PlayerContext::Current(), &context);
  renderer_->DrawTriMesh(second.Get());
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
}

TEST_F(MeshDrawTest, WindingUnderTheCullState) {
  struct Case {
    const char* label;
    bool enabled, reversed;
    bool ccw_shows, cw_shows;
  };
  const Case cases[] = {
      {"default", true, false, true, false},
      {"reversed", true, true, false, true},
      {"disabled", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<CullState> cull(new CullState);
    cull->enabled = c.enabled;
    renderer_->reversedCulling = c.reversed;
    renderer_->ApplyCullState(cull.Get());
    renderer_->reversedCulling = false;
    for (bool clockwise : {false, true}) {
      renderer_->ClearAll();
      CountedRef<TriMesh> mesh = RedQuad(clockwise);
      CountedRef<EffectModel> model(new EffectModel);
      ASSERT_TRUE(mesh->AddEffect(model.Get()));
      CountedRef<Node> node = Placed(mesh.Get());
      PlayerContext context;
      PlayerContextScope published(&context);
      renderer_->DrawTriMesh(mesh.Get());
      EXPECT_TRUE(Near(PixelAt(32, 32), (clockwise ? c.cw_shows : c.ccw_shows) ? kRed : kBlue))
          << (clockwise ? "clockwise" : "counter-clockwise");
    }
  }
}

}  // namespace
