// The billboard node: its stream part and dump, the refresh that only
// records the time, and the draw that turns it toward the camera on its
// parent's frame and refreshes its children under that frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/scene/billboard_node.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/scenegraph/scene/world_frames.h"
#include "tests/support/recording_renderer.h"

namespace {

using BillboardNodeTest = LiveObjectTest;

// A parent node, a billboard under it and a leaf under the billboard, and a
// renderer whose camera stands where a test puts it.
struct Scene {
  CountedRef<Node> parent{new Node};
  BillboardNode* billboard = new BillboardNode;
  TestLeaf* leaf = new TestLeaf;
  CountedRef<RecordingRenderer> renderer{new RecordingRenderer};
  CountedRef<Camera> camera{new Camera};

  Scene() {
    parent->InsertChild(billboard);
    billboard->InsertChild(leaf);
    renderer->SetCamera(camera.Get());
  }
  // The scene player's frame: update, then draw from the parent.
  void Frame(float time, const Vector3f& camera_location) {
    parent->RefreshWorldTransform(time);
    parent->RefreshWorldBound();
    Draw(camera_location);
  }
  void Draw(const Vector3f& camera_location) {
    camera->SetLocation(camera_location);
    Spatial::DrawIfVisible(renderer.Get(), parent.Get());
  }
};

TEST_F(BillboardNodeTest, StreamsExactlyTheNodeRecordAndDumpsOneLine) {
  Scene scene;
  scene.billboard->SetName("tree");
  scene.billboard->localTranslate = Vector3f(1, 2, 3);
  EXPECT_EQ(scene.billboard->StreamBytes(), scene.billboard->Node::StreamBytes());
  EXPECT_EQ(scene.billboard->drawTime, -FLT_MAX);
  const Bytes bytes = ExpectStreamRoundTrip({scene.parent.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<BillboardNode>(ObjectCast<Node>(stream.TopLevelAt(0))->ChildAt(0).Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->localTranslate, Vector3f(1, 2, 3));
  EXPECT_NE(ObjectCast<TestLeaf>(loaded->ChildAt(0).Get()), nullptr);
  // The stream factory's node: one slot, growing by one.
  const CountedRef<Object> fresh(FindFactory("OvkBillboardNode")->construct());
  EXPECT_EQ(static_cast<Node*>(fresh.Get())->GetQuantity(), 1);
  EXPECT_EQ(static_cast<Node*>(fresh.Get())->growBy, 1);

  const auto [lines, child] = Dump(scene.billboard);
  EXPECT_EQ(lines, std::vector<std::string>{"OvkBillboardNode <tree>"});
  EXPECT_EQ(child, "OvkNode");
  ExpectEveryCutFailsOrEndsAtARecord({scene.parent.Get()});
}

TEST_F(BillboardNodeTest, TheRefreshRecordsTheTimeAndMergesTheChildBoundsOnly) {
  std::vector<std::string> log;
  Scene scene;
  scene.leaf->log = &log;
  scene.leaf->tag = "leaf";
  scene.leaf->worldBound = BoundingSphere(Vector3f(1, 0, 0), 2);
  auto* second = new TestLeaf(&log, "second");
  second->worldBound = BoundingSphere(Vector3f(-1, 0, 0), 2);
  scene.billboard->InsertChild(second);
  auto* controller = new RecordingController(Controller::TRANSFORM, &log, "controller");
  scene.billboard->AttachController(controller);
  scene.billboard->localTranslate = Vector3f(4, 0, 0);

  scene.billboard->RefreshWorldTransform(2.5f);
  EXPECT_EQ(scene.billboard->drawTime, 2.5f);
  // Neither the controllers nor the children ran; the matrices stand.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(scene.billboard->worldMatrix, Matrix4f::IDENTITY);
  EXPECT_EQ(scene.billboard->worldBound.centre, Vector3f(0, 0, 0));
  EXPECT_EQ(scene.billboard->worldBound.radius, 3.0f);
}

TEST_F(BillboardNodeTest, TheChildFacesACameraOnPlusX) {
  Scene scene;
  scene.Frame(1.0f, Vector3f(5, 0, 0));
  EXPECT_EQ(scene.leaf->draws, 1);
  // The leaf's model +z points at the camera; its y stays up.
  const Matrix4f& world = scene.leaf->worldMatrix;
  ExpectNear(world.Column(2), Vector3f(1, 0, 0), 1e-6f);
  ExpectNear(world.Column(1), Vector3f(0, 1, 0), 1e-6f);
  ExpectNear(world.Translation(), Vector3f(0, 0, 0), 1e-6f);
  EXPECT_EQ(scene.leaf->lastUpdateTime, 1.0f);
  // The billboard's own matrices are that frame.
  ExpectNear(scene.billboard->worldMatrix.Column(2), Vector3f(1, 0, 0), 1e-6f);
  EXPECT_EQ(scene.billboard->worldMatrixWithOffset, scene.billboard->worldMatrix);
}

// Parent at (5, 0, 0), turned 90 degrees about z and scaled by 2; the
// billboard one unit along the parent's x, so at (5, 2, 0); the leaf one unit
// along the billboard's z. The camera at (5, 6, 0) lies straight along world
// +y from the billboard.
TEST_F(BillboardNodeTest, TheFrameStandsOnTheParentsPlacement) {
  Scene scene;
  scene.parent->localTranslate = Vector3f(5, 0, 0);
  scene.parent->localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_Z);
  scene.parent->localScale = Vector3f(2, 2, 2);
  scene.billboard->localTranslate = Vector3f(1, 0, 0);
  scene.leaf->localTranslate = Vector3f(0, 0, 1);
  scene.Frame(0.0f, Vector3f(5, 6, 0));

  ExpectNear(scene.billboard->worldTranslate, Vector3f(5, 2, 0));
  EXPECT_FLOAT_EQ(scene.billboard->worldScale, 2.0f);
  ExpectNear(scene.billboard->worldMatrix.Translation(), Vector3f(5, 2, 0));
  // Its model y is the parent's, world -x; its z turned toward the camera.
  ExpectNear(scene.billboard->worldRotate * Vector3f::UNIT_Y, Vector3f(-1, 0, 0));
  ExpectNear(scene.billboard->worldRotate * Vector3f::UNIT_Z, Vector3f(0, 1, 0));
  // The leaf hangs from that frame, scale included.
  ExpectNear(scene.leaf->worldMatrix.Translation(), Vector3f(5, 4, 0));
  ExpectNear(scene.leaf->worldMatrix.Column(2), Vector3f(0, 2, 0));
  ExpectNear(scene.leaf->worldMatrix.Column(1), Vector3f(-2, 0, 0));

  // The billboard's offset reaches its world matrix with offset, as for
  // every Spatial, and not its children.
  scene.billboard->offsetTranslate = Vector3f(0, 0, 1.5f);
  scene.Frame(0.0f, Vector3f(5, 6, 0));
  ExpectNear(scene.billboard->worldMatrixWithOffset.Translation(), Vector3f(5, 5, 0));
  ExpectNear(scene.leaf->worldMatrix.Translation(), Vector3f(5, 4, 0));
}

TEST_F(BillboardNodeTest, ACameraStraightAboveKeepsLastFramesChildMatrices) {
  Scene scene;
  scene.Frame(1.0f, Vector3f(5, 0, 0));
  const Matrix4f leaf_before = scene.leaf->worldMatrix;
  const Matrix4f billboard_before = scene.billboard->worldMatrix;
  for (const Vector3f& above : {Vector3f(0, 10, 0), Vector3f(0, -3, 0), Vector3f(1e-5f, 4, 0)}) {
    SCOPED_TRACE(testing::Message() << above.x << " " << above.y << " " << above.z);
    scene.Frame(2.0f, above);
    EXPECT_EQ(scene.leaf->worldMatrix, leaf_before);
    EXPECT_EQ(scene.leaf->lastUpdateTime, 1.0f);
    EXPECT_EQ(scene.billboard->worldMatrix, billboard_before);
  }
  // Still drawn, under the frame it kept.
  EXPECT_EQ(scene.leaf->draws, 4);
}

TEST_F(BillboardNodeTest, AnUpdateWithoutADrawLeavesTheChildrenUntouched) {
  Scene scene;
  scene.parent->RefreshWorldTransform(3.0f);
  EXPECT_EQ(scene.leaf->lastUpdateTime, FLT_MAX);
  EXPECT_EQ(scene.leaf->worldMatrix, Matrix4f::IDENTITY);
  EXPECT_EQ(scene.billboard->drawTime, 3.0f);
  // The draw refreshes them at the time of the update.
  scene.Draw(Vector3f(0, 0, -2));
  EXPECT_EQ(scene.leaf->lastUpdateTime, 3.0f);
  ExpectNear(scene.leaf->worldMatrix.Column(2), Vector3f(0, 0, -1), 1e-6f);
  // Not drawn (force cull), not turned.
  scene.billboard->forceCull = true;
  scene.parent->RefreshWorldTransform(4.0f);
  scene.Draw(Vector3f(5, 0, 0));
  EXPECT_EQ(scene.leaf->lastUpdateTime, 3.0f);
  EXPECT_EQ(scene.leaf->draws, 1);
}

TEST_F(BillboardNodeTest, AZeroScaleGivesNoFrame) {
  Scene scene;
  scene.billboard->localScale = Vector3f(0, 0, 0);
  scene.Frame(1.0f, Vector3f(5, 0, 0));
  EXPECT_EQ(scene.leaf->lastUpdateTime, FLT_MAX);
  EXPECT_EQ(scene.leaf->worldMatrix, Matrix4f::IDENTITY);
}

}  // namespace
