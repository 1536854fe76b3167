// The draw entries: Spatial::DrawIfVisible with its three refusals and the
// plane state kept around a draw, Node::Draw in slot order, and the
// renderer's scene draw from the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/test_leaf.h"

namespace {

class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

class DrawTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    LiveObjectTest::SetUp();
    renderer_ = new RecordingRenderer;
    camera_ = new Camera;
    renderer_->SetCamera(camera_.Get());
  }
  void TearDown() override {
    renderer_ = nullptr;
    camera_ = nullptr;
    LiveObjectTest::TearDown();
  }

  CountedRef<RecordingRenderer> renderer_;
  CountedRef<Camera> camera_;
};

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
    state_seen = renderer->GetCamera()->planeState;
    renderer->GetCamera()->IsCulled({{0, 0, 1.5f}, 0.1f});
  }
  uint32_t state_seen = 0;
};

TEST_F(DrawTest, ThePlaneStateIsRestoredAfterADraw) {
  CountedRef<CullingLeaf> leaf(new CullingLeaf);
  camera_->planeState = 0xFFFFF0FFu;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(leaf->state_seen, 0xFFFFF0FFu);
  EXPECT_EQ(camera_->planeState, 0xFFFFF0FFu);
  // Left alone when nothing is drawn; restored for an invisible object too.
  leaf->visible = false;
  Spatial::DrawIfVisible(renderer_.Get(), leaf.Get());
  EXPECT_EQ(camera_->planeState, 0xFFFFF0FFu);
}

TEST_F(DrawTest, NodeDrawsItsChildrenInSlotOrderAndSkipsInvisibleOnes) {
  std::vector<std::string> log;
  CountedRef<Node> root(new Node(4, 1));
  CountedRef<Node> inner(new Node(2, 1));
  root->PutChild(3, new TestLeaf(&log, "d"));
  root->PutChild(0, new TestLeaf(&log, "a"));
  root->PutChild(2, inner.Get());
  auto* hidden = new TestLeaf(&log, "hidden");
  hidden->visible = false;
  inner->PutChild(0, hidden);
  inner->PutChild(1, new TestLeaf(&log, "c"));
  // Slot 1 stays empty.
  renderer_->DrawSubtree(root.Get());
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw c", "draw d"}));
  EXPECT_EQ(renderer_->ArgumentsOf("DrawSubtree"), std::vector<const void*>{root.Get()});

  // A force-culled node hides its subtree; an invisible root draws nothing.
  log.clear();
  inner->forceCull = true;
  renderer_->DrawSubtree(root.Get());
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw d"}));
  log.clear();
  root->visible = false;
  renderer_->DrawSubtree(root.Get());
  EXPECT_TRUE(log.empty());
}

TEST_F(DrawTest, DrawSubtreeStartsAtTheRootAndNeedsACamera) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  renderer_->DrawSubtree(leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
  renderer_->SetCamera(nullptr);
  renderer_->DrawSubtree(leaf.Get());
  EXPECT_EQ(leaf->draws, 1);
}

}  // namespace
