// The light-target node: its stream part with a light of the right and the
// wrong class, a node cycle, its dump and name searches, and the aiming of a
// TARGET directional light at wherever the node stands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/spot_light.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/scenegraph/scene/world_frames.h"

namespace {

using LightTargetNodeTest = LiveObjectTest;

TEST_F(LightTargetNodeTest, StreamPartDumpAndSearches) {
  auto root = Make<Node>();
  auto* target = new LightTargetNode;
  target->SetName("aim");
  target->SetLight(new DirectionalLight);
  target->GetLight()->SetName("aim");
  target->InsertChild(new TestLeaf);
  auto* bare = new LightTargetNode;
  root->InsertChild(target);
  root->InsertChild(bare);
  EXPECT_EQ(target->StreamBytes(), target->Node::StreamBytes() + 4);
  const Bytes bytes = ExpectStreamRoundTrip({root.Get()});
  ExpectEveryCutFailsOrEndsAtARecord({root.Get()});

  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded_root = ObjectCast<Node>(stream.TopLevelAt(0));
  ASSERT_NE(loaded_root, nullptr);
  auto* loaded = ObjectCast<LightTargetNode>(loaded_root->ChildAt(0).Get());
  auto* loaded_bare = ObjectCast<LightTargetNode>(loaded_root->ChildAt(1).Get());
  ASSERT_TRUE(loaded && loaded_bare);
  EXPECT_NE(ObjectCast<DirectionalLight>(loaded->GetLight()), nullptr);
  EXPECT_EQ(loaded_bare->GetLight(), nullptr);

  const struct {
    Object* object;
    const char* label;
    std::vector<std::string> children;
  } cases[] = {
      {target, "OvkLightTargetNode <aim>", {"OvkNode", "OvkDirectionalLight"}},
      {bare, "OvkLightTargetNode", {"OvkNode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<DumpTree> node(c.object->BuildDumpTree(true));
    EXPECT_EQ(Lines(node.get()), std::vector<std::string>{c.label});
    EXPECT_EQ(ChildTypes(node.get()), c.children);
  }
  // The node first, then the light.
  EXPECT_EQ(root->FindByName("aim"), target);
  std::vector<Object*> found;
  root->FindAllByName("aim", found);
  EXPECT_EQ(found, (std::vector<Object*>{target, target->GetLight()}));
}

TEST_F(LightTargetNodeTest, ALightLinkToAnotherClassLeavesAPlainNodeAndACycleFails) {
  auto target = Make<LightTargetNode>();
  target->SetLight(new DirectionalLight);
  target->localTranslate = Vector3f(1, 2, 3);
  auto* leaf = new TestLeaf;
  target->InsertChild(leaf);
  const SavedScene saved({target.Get()});
  const size_t light_link = saved.start.at(target.Get()) + target->StreamBytes() - 4;

  // The light link names the leaf: no light, and the node refreshes as a Node.
  Bytes bytes = saved.bytes;
  Patch32(bytes, light_link, saved.id.at(leaf));
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded = ObjectCast<LightTargetNode>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLight(), nullptr);
    loaded->RefreshWorldTransform(1.0f);
    EXPECT_EQ(loaded->worldMatrix.Translation(), Vector3f(1, 2, 3));
    EXPECT_EQ(loaded->ChildAt(0)->worldMatrix.Translation(), Vector3f(1, 2, 3));
  }
  // The node as its own child.
  bytes = saved.bytes;
  Patch32(bytes, saved.ChildSlotAt(target.Get(), 0), saved.id.at(target.Get()));
  ObjectStream stream;
  EXPECT_FALSE(LoadBytes(stream, bytes));
  EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kLinks);
}

// A light node at (0, 0, 5) with a TARGET directional light, and a target
// node at (1, 2, 3) (with an offset that the aim ignores) after it.
TEST_F(LightTargetNodeTest, ATargetNodeAimsItsLight) {
  for (uint8_t axis : {0, 2}) {
    SCOPED_TRACE(int{axis});
    auto root = Make<Node>();
    CountedRef<DirectionalLight> light(new DirectionalLight);
    light->type = Light::TARGET;
    light->viewAxis = axis;
    auto* light_node = new LightNode;
    light_node->SetLight(light.Get());
    light_node->localTranslate = Vector3f(0, 0, 5);
    auto* target = new LightTargetNode;
    target->SetLight(light.Get());
    target->localTranslate = Vector3f(1, 2, 3);
    target->offsetTranslate = Vector3f(7, 7, 7);
    root->InsertChild(light_node);
    root->InsertChild(target);
    root->RefreshWorldTransform(0.0f);
    EXPECT_EQ(light->location, Vector3f(0, 0, 5));
    EXPECT_EQ(light->target, Vector3f(1, 2, 3));
    if (axis == 2) {
      EXPECT_EQ(light->direction, Vector3f(1, 2, -2));
    } else {
      // Another view axis turns the aim but keeps its length.
      EXPECT_NEAR(light->direction.Length(), 3.0f, 1e-5f);
      EXPECT_GT((light->direction - Vector3f(1, 2, -2)).Length(), 1.0f);
    }
  }
  // A FREE light takes the target and keeps its node's direction.
  auto free_light = Make<DirectionalLight>();
  auto target = Make<LightTargetNode>();
  target->SetLight(free_light.Get());
  target->localTranslate = Vector3f(4, 0, 0);
  target->RefreshWorldTransform(0.0f);
  EXPECT_EQ(free_light->target, Vector3f(4, 0, 0));
  EXPECT_EQ(free_light->direction, Vector3f(0, 0, 1));
}

}  // namespace
