// A billboard drawn by the OpenGL renderer: a red quad that faces +z in its
// model turns toward a camera on +x and shows face-on where the billboard
// stands; under a plain node the same quad is seen edge-on.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/billboard_node.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

class BillboardDrawTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    // Looking from (5, 0, 0) toward the origin, y up: world z runs to the
    // left. y and z from -2 to 2 across the window: 16 pixels a unit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, 0.1, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(-5.0f, 0.0f, 0.0f);
    camera_->SetLocation(Vector3f(5.0f, 0.0f, 0.0f));
    renderer_->SetCamera(camera_.Get());
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
    renderer_->ClearAll();
  }
  void TearDown() override {
    renderer_->SetCamera(nullptr);
    RendererWindowTest::TearDown();
  }

  // The quad with its model effect under the given node at (0, 0.5, 1),
  // updated, its states gathered, and drawn as the scene player does.
  TriMesh* DrawQuadUnder(Node* holder) {
    CountedRef<TriMesh> mesh = RedQuad();
    EXPECT_TRUE(mesh->AddEffect(new EffectModel));
    holder->localTranslate = Vector3f(0.0f, 0.5f, 1.0f);
    holder->InsertChild(mesh.Get());
    root_->InsertChild(holder);
    root_->RefreshWorldTransform(0.0f);
    root_->RefreshWorldBound();
    Spatial::GatherRenderStates(nullptr, root_.Get());
    PlayerContext context;
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(root_.Get());
    glFinish();
    return mesh.Get();
  }

  CountedRef<Camera> camera_{new Camera};
  CountedRef<Node> root_{new Node};
};

TEST_F(BillboardDrawTest, TheQuadTurnsTowardACameraOnPlusX) {
  TriMesh* mesh = DrawQuadUnder(new BillboardNode);
  // Its model +z points from (0, 0.5, 1) at the camera, turned about y only.
  const Matrix4f& world = mesh->worldMatrixWithOffset;
  const float norm = std::sqrt(26.0f);
  EXPECT_NEAR(world(0, 2), 5.0f / norm, 1e-6f);
  EXPECT_NEAR(world(1, 2), 0.0f, 1e-6f);
  EXPECT_NEAR(world(2, 2), -1.0f / norm, 1e-6f);
  EXPECT_NEAR(world(1, 1), 1.0f, 1e-6f);
  // World z 1 is window x 16, world y 0.5 window y 40: the quad, nearly
  // face-on, covers x 8 to 24 and y 32 to 48.
  EXPECT_TRUE(Near(PixelAt(16, 40), kRed));
  EXPECT_TRUE(Near(PixelAt(9, 33), kRed));
  EXPECT_TRUE(Near(PixelAt(23, 47), kRed));
  EXPECT_TRUE(Near(PixelAt(16, 28), kBlue));
  EXPECT_TRUE(Near(PixelAt(28, 40), kBlue));
  EXPECT_TRUE(Near(PixelAt(40, 24), kBlue));
}

TEST_F(BillboardDrawTest, UnderAPlainNodeTheQuadIsEdgeOn) {
  DrawQuadUnder(new Node);
  for (int x = 0; x < kSize; x += 4) {
    for (int y = 0; y < kSize; y += 4) {
      ASSERT_TRUE(Near(PixelAt(x, y), kBlue)) << x << ", " << y;
    }
  }
}

}  // namespace
