// Camera, light, target and switch nodes: their stream parts with held
// objects of the right and the wrong class, dumps, name searches, the
// refreshes that move cameras and lights, the order of a camera node and its
// target node, and picking through a switch.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/switch_node.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using HolderNodesTest = LiveObjectTest;

// A camera that notes its frame each time it is recomputed: the node
// operations end in ApplyFrame, so the entries show what each one saw.
inline constexpr TypeRecord kRecordingCameraRecord{TypeRecordAt(TypeIndex::Camera), "OvkRecordingCamera", false,
                                                   false};
class RecordingCamera : public Camera {
  QB_OBJECT_TYPE_AS(RecordingCamera, &kRecordingCameraRecord)

  struct Frame {
    Vector3f location, target, direction;
  };
  // The base runs first, so an entry holds the vectors as the recomputation left them. Noted
  // before the call, the direction would be that of the frame before.
  void ApplyFrame() override {
    Camera::ApplyFrame();
    frames.push_back({location, target, direction});
  }
  // Oldest first, one entry for each ApplyFrame. Setting a scene up can add entries too, so a test
  // empties the list just before the refresh it measures.
  std::vector<Frame> frames;

 protected:
  // Protected, so an instance cannot sit on the stack or be deleted by a test directly. It is made
  // with new and held through a CountedRef.
  ~RecordingCamera() override = default;
};
// Returns false and does nothing else, so no factory for this test class is put in place here.
[[maybe_unused]] bool RecordingCamera::EnrollFactory() { return false; }

// Compares each component with an absolute tolerance. HALF_PI is a rounded float, so a quarter
// turn leaves tiny remainders where the exact result has zeros, and an exact comparison would
// fail.
void ExpectNear(const Vector3f& actual, const Vector3f& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A rotation of 90 degrees about the y axis: its third column is +x.
const Quaternion kQuarterAboutY = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_Y);

// Puts all four node kinds under one root, with one camera shared by two of them and one light
// node left without a light. The saved bytes are then loaded a second time to look at the objects
// themselves.
TEST_F(HolderNodesTest, StreamPartsRoundTripWithTheirHeldObjects) {
  auto camera = Make<Camera>();
  camera->SetName("eye");
  auto camera_node = Make<CameraNode>();
  camera_node->SetCamera(camera.Get());
  auto target = Make<CameraTargetNode>();
  target->SetCamera(camera.Get());
  auto light_node = Make<LightNode>();
  light_node->SetLight(new SpotLight);
  light_node->PutChild(0, new TestLeaf);
  auto empty_light_node = Make<LightNode>();
  auto switch_node = Make<SwitchNode>();
  // Slots 0 and 1 stay empty, so loading has to keep slot positions, not just the list of
  // children, for index 2 to name the leaf again.
  switch_node->PutChild(2, new TestLeaf);
  switch_node->SetActiveChild(2);
  auto root = Make<Node>();
  // This order fixes the child indices read back after the load: target 0, camera node 1, light
  // node 2, empty light node 3, switch node 4.
  for (Node* node : std::initializer_list<Node*>{target.Get(), camera_node.Get(), light_node.Get(),
                                                 empty_light_node.Get(), switch_node.Get()}) {
    root->InsertChild(node);
    SCOPED_TRACE(node->TypeRecordOf()->name);
    // Each of these nodes adds four bytes to Node's part: the link to the held object, or for the
    // switch node the active index. The qualified call bypasses the override to get Node's own
    // size.
    EXPECT_EQ(node->StreamBytes(), node->Node::StreamBytes() + 4);
    // The stream factory's node: one slot, growing by one.
    const CountedRef<Object> fresh(FindFactory(node->TypeRecordOf()->name)->construct());
    EXPECT_EQ(static_cast<Node*>(fresh.Get())->GetQuantity(), 1);
    EXPECT_EQ(static_cast<Node*>(fresh.Get())->growBy, 1);
  }
  const Bytes bytes = ExpectStreamRoundTrip({root.Get()});

  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<Node>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  auto* loaded_target = ObjectCast<CameraTargetNode>(loaded->ChildAt(0).Get());
  auto* loaded_camera_node = ObjectCast<CameraNode>(loaded->ChildAt(1).Get());
  auto* loaded_light_node = ObjectCast<LightNode>(loaded->ChildAt(2).Get());
  auto* loaded_empty = ObjectCast<LightNode>(loaded->ChildAt(3).Get());
  auto* loaded_switch = ObjectCast<SwitchNode>(loaded->ChildAt(4).Get());
  // An assertion that stops the test, because the lines below dereference these pointers and a
  // failed cast gives null.
  ASSERT_TRUE(loaded_target && loaded_camera_node && loaded_light_node && loaded_empty && loaded_switch);
  // One camera, held by both nodes.
  ASSERT_NE(loaded_camera_node->GetCamera(), nullptr);
  // Compares pointers, not contents: the two links must resolve to one loaded object, not to a
  // copy for each node.
  EXPECT_EQ(loaded_target->GetCamera(), loaded_camera_node->GetCamera());
  EXPECT_STREQ(loaded_camera_node->GetCamera()->GetName(), "eye");
  EXPECT_NE(ObjectCast<SpotLight>(loaded_light_node->GetLight()), nullptr);
  EXPECT_EQ(loaded_empty->GetLight(), nullptr);
  EXPECT_EQ(loaded_switch->GetActiveChild(), 2);
  EXPECT_NE(loaded_switch->ActiveChild().Get(), nullptr);

  // A light node streamed without a light dumps one child.
  std::unique_ptr<DumpTree> dump(loaded_empty->BuildDumpTree(true));
  EXPECT_EQ(Lines(dump.get()), std::vector<std::string>{"OvkLightNode"});
  EXPECT_EQ(ChildTypes(dump.get()), std::vector<std::string>{"OvkNode"});
}

// Each case gives the single line a node should show and the types of its children in order:
// Node's part first, then the held object if there is one. The target node holds a camera here but
// lists Node's part alone.
TEST_F(HolderNodesTest, DumpTable) {
  auto camera = Make<Camera>();
  auto camera_node = Make<CameraNode>();
  camera_node->SetName("rig");
  camera_node->SetCamera(camera.Get());
  auto target = Make<CameraTargetNode>();
  target->SetCamera(camera.Get());
  auto light_node = Make<LightNode>();
  light_node->SetLight(new AmbientLight);
  auto switch_node = Make<SwitchNode>();
  switch_node->SetActiveChild(0);
  auto bare_camera_node = Make<CameraNode>();
  const struct {
    Object* object;
    const char* label;
    std::vector<std::string> children;
  } cases[] = {
      {camera_node.Get(), "OvkCameraNode <rig>", {"OvkNode", "OvkCamera"}},
      {bare_camera_node.Get(), "OvkCameraNode", {"OvkNode"}},
      {target.Get(), "OvkCameraTargetNode", {"OvkNode"}},
      {light_node.Get(), "OvkLightNode", {"OvkNode", "OvkAmbientLight"}},
      {switch_node.Get(), "OvkSwitchNode", {"OvkNode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<DumpTree> node(c.object->BuildDumpTree(true));
    EXPECT_EQ(Lines(node.get()), std::vector<std::string>{c.label});
    EXPECT_EQ(ChildTypes(node.get()), c.children);
  }
  std::unique_ptr<DumpTree> lazy(camera_node->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
  // A search with rfind from position 0 can match just at the start, so this asks for a prefix.
  // What follows the bracket is left unchecked.
  EXPECT_EQ(std::string(lazy->GetLine(0)).rfind("OvkCameraNode <rig> [", 0), 0u);
}

// Where the held object's link sits: the last four bytes of the record.
size_t HeldLinkAt(const SavedScene& saved, const Node* node) { return saved.start.at(node) + node->StreamBytes() - 4; }

// Overwrites the two held links in a saved stream. The cases are: each link naming the other
// node's object, ids that no object has, and finally the light node's own id together with 0. The
// load must succeed each time, with both nodes holding nothing.
TEST_F(HolderNodesTest, AHeldLinkToAnotherClassOrAnUnknownIdHoldsNothing) {
  auto camera_node = Make<CameraNode>();
  camera_node->SetCamera(new Camera);
  auto light_node = Make<LightNode>();
  light_node->SetLight(new PointLight);
  // The order given here makes the camera node top-level object 0 and the light node 1 after
  // loading.
  const SavedScene saved({camera_node.Get(), light_node.Get()});
  const uint32_t camera_id = saved.id.at(camera_node->GetCamera());
  const uint32_t light_id = saved.id.at(light_node->GetLight());
  const struct {
    uint32_t camera_link, light_link;
  } cases[] = {{light_id, camera_id}, {999, 0x7FFFFFFF}, {static_cast<uint32_t>(saved.id.at(light_node.Get())), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.camera_link << " " << c.light_link);
    // A fresh copy for each case, so patches do not add up. A patch replaces four bytes by four,
    // which keeps all offsets in the saved scene valid.
    Bytes bytes = saved.bytes;
    Patch32(bytes, HeldLinkAt(saved, camera_node.Get()), c.camera_link);
    Patch32(bytes, HeldLinkAt(saved, light_node.Get()), c.light_link);
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded_camera_node = ObjectCast<CameraNode>(stream.TopLevelAt(0));
    auto* loaded_light_node = ObjectCast<LightNode>(stream.TopLevelAt(1));
    ASSERT_TRUE(loaded_camera_node && loaded_light_node);
    EXPECT_EQ(loaded_camera_node->GetCamera(), nullptr);
    EXPECT_EQ(loaded_light_node->GetLight(), nullptr);
    // The node does only Node's work.
    loaded_camera_node->localTranslate = Vector3f(1, 2, 3);
    // With no camera or light held, the refresh has to skip the placing step, not follow a null
    // pointer. The node has no parent, so its world translation is its local one.
    loaded_camera_node->RefreshWorldTransform(1.0f);
    loaded_light_node->RefreshWorldTransform(1.0f);
    EXPECT_EQ(loaded_camera_node->worldMatrix.Translation(), Vector3f(1, 2, 3));
  }
}

// One node of each kind, with held objects and a child, so that the cuts fall inside the record of
// each kind and inside the records of what they hold.
TEST_F(HolderNodesTest, TruncationAtAnyByteFailsWithNothingLeft) {
  auto camera = Make<Camera>();
  auto root = Make<Node>();
  auto* camera_node = new CameraNode;
  camera_node->SetCamera(camera.Get());
  auto* target = new CameraTargetNode;
  target->SetCamera(camera.Get());
  auto* light_node = new LightNode;
  light_node->SetLight(new SpotLight);
  auto* switch_node = new SwitchNode;
  switch_node->PutChild(0, new TestLeaf);
  root->InsertChild(camera_node);
  root->InsertChild(target);
  root->InsertChild(light_node);
  root->InsertChild(switch_node);
  ExpectEveryCutFailsOrEndsAtARecord({root.Get()});
}

// The target node is listed first and shares the camera node's camera, so a search from the root
// can reach "eye" by two ways. The light node and its light bear the same name, which shows the
// order in which a search visits them.
TEST_F(HolderNodesTest, NameSearchesGoOnIntoTheHeldObject) {
  auto root = Make<Node>();
  auto* camera_node = new CameraNode;
  camera_node->SetName("rig");
  camera_node->SetCamera(new Camera);
  camera_node->GetCamera()->SetName("eye");
  auto* light_node = new LightNode;
  light_node->SetName("lamp");
  light_node->SetLight(new SpotLight);
  light_node->GetLight()->SetName("lamp");
  auto* target = new CameraTargetNode;
  target->SetCamera(camera_node->GetCamera());
  root->InsertChild(target);
  root->InsertChild(camera_node);
  root->InsertChild(light_node);
  EXPECT_EQ(root->FindByName("eye"), camera_node->GetCamera());
  EXPECT_EQ(target->FindByName("eye"), camera_node->GetCamera());
  EXPECT_EQ(root->FindByName("rig"), camera_node);
  // The node before what it holds.
  EXPECT_EQ(root->FindByName("lamp"), light_node);
  // Started at the light itself, the search begins there and does not go up to the node holding
  // it.
  EXPECT_EQ(light_node->GetLight()->FindByName("lamp"), light_node->GetLight());
  EXPECT_EQ(root->FindByName("none"), nullptr);
  std::vector<Object*> found;
  root->FindAllByName("lamp", found);
  EXPECT_EQ(found, (std::vector<Object*>{light_node, light_node->GetLight()}));
  found.clear();
  // The target node and the camera node both reach the camera.
  root->FindAllByName("eye", found);
  // The search does not drop duplicates: an object is listed once for each way that leads to it.
  EXPECT_EQ(found, (std::vector<Object*>{camera_node->GetCamera(), camera_node->GetCamera()}));
}

// The root's (0, 0, 1) and the node's (1, 2, 2) add up to (1, 2, 3), where the camera must stand.
// The parent has no rotation, so the camera's axes come from the node's quarter turn alone.
TEST_F(HolderNodesTest, ACameraNodeMovesItsCameraWithItsWorldMatrixAndOffset) {
  auto root = Make<Node>();
  root->localTranslate = Vector3f(0, 0, 1);
  auto* camera_node = new CameraNode;
  camera_node->SetCamera(new Camera);
  camera_node->localTranslate = Vector3f(1, 2, 2);
  camera_node->localRotate = kQuarterAboutY;
  root->InsertChild(camera_node);
  root->RefreshWorldTransform(0.0f);
  const Matrix3f r = kQuarterAboutY.ToMatrix3();
  Camera* camera = camera_node->GetCamera();
  ExpectNear(camera->location, Vector3f(1, 2, 3));
  // A free camera looks along the node's negative z axis. The turn takes +z to +x, so the
  // direction is (-1, 0, 0), with left at (0, 0, -1) and up at (0, 1, 0).
  ExpectNear(camera->direction, -(r * Vector3f::UNIT_Z));
  ExpectNear(camera->left, r * Vector3f::UNIT_X);
  ExpectNear(camera->up, r * Vector3f::UNIT_Y);
  // The frame's planes follow: the near plane faces along the direction.
  ExpectNear(camera->GetPlane(Camera::NEAR_PLANE).normal, camera->direction);

  // An offset moves the camera, not the node.
  camera_node->offsetTranslate = Vector3f(0, 0, 5);
  // The offset takes effect at the next refresh and is turned with the node: (0, 0, 5) becomes (5,
  // 0, 0). The camera moves to (6, 2, 3) while the node's plain world matrix stays at (1, 2, 3).
  root->RefreshWorldTransform(0.0f);
  ExpectNear(camera_node->worldMatrix.Translation(), Vector3f(1, 2, 3));
  ExpectNear(camera->location, Vector3f(1, 2, 3) + r * Vector3f(0, 0, 5));
}

// The controller hangs on the light, not on the node, so it runs because the node passes its
// refresh on to the light it holds.
TEST_F(HolderNodesTest, ALightNodePlacesItsLightThenRunsItsControllers) {
  std::vector<std::string> log;
  auto light_node = Make<LightNode>();
  auto* spot = new SpotLight;
  auto* controller = new RecordingController(Controller::POSTPROCESS, &log, "light");
  spot->AttachController(controller);
  light_node->SetLight(spot);
  light_node->localTranslate = Vector3f(4, 5, 6);
  light_node->localRotate = kQuarterAboutY;
  light_node->offsetTranslate = Vector3f(1, 0, 0);
  light_node->RefreshWorldTransform(2.5f);
  ExpectNear(spot->location, light_node->worldMatrixWithOffset.Translation());
  // The turn takes the offset (1, 0, 0) to (0, 0, -1), and (4, 5, 6) plus that is (4, 5, 5).
  ExpectNear(spot->location, Vector3f(4, 5, 5));
  // FREE: along the negated third column, here -x.
  ExpectNear(spot->direction, Vector3f(-1, 0, 0));
  EXPECT_EQ(controller->times, std::vector<float>{2.5f});
}

// The order of the children decides what the camera node sees of the target:
// listed before, the target of this refresh; listed after, the last one.
TEST_F(HolderNodesTest, TheTargetOfThisFrameOrTheLastByChildOrder) {
  for (bool target_first : {true, false}) {
    SCOPED_TRACE(target_first ? "target first" : "camera first");
    CountedRef<RecordingCamera> camera(new RecordingCamera);
    // A camera of this type takes its direction from target minus location, which lets the entries
    // show the target in use at that moment.
    camera->type = Camera::TARGET;
    auto root = Make<Node>();
    auto* camera_node = new CameraNode;
    camera_node->SetCamera(camera.Get());
    camera_node->localTranslate = Vector3f(0, 0, 10);
    auto* target = new CameraTargetNode;
    target->SetCamera(camera.Get());
    target->localTranslate = Vector3f(1, 0, 0);
    // The two node classes are unrelated pointer types to the conditional operator, so one operand
    // is cast to their common base, Spatial.
    root->InsertChild(target_first ? static_cast<Spatial*>(target) : camera_node);
    root->InsertChild(target_first ? static_cast<Spatial*>(camera_node) : target);

    // Gives the camera a known earlier target, (1, 0, 0). The target then moves to (2, 0, 0), so
    // the second refresh can tell an old target from a new one.
    root->RefreshWorldTransform(0.0f);
    target->localTranslate = Vector3f(2, 0, 0);
    // Drops the entries of the setup and the first refresh, leaving the second refresh to be
    // counted alone.
    camera->frames.clear();
    root->RefreshWorldTransform(1.0f);
    // Two frames per refresh: one from each node, in child order.
    ASSERT_EQ(camera->frames.size(), 2u);
    // Picks the camera node's entry. Listed first it is entry 0 and sees the direction (1, 0,
    // -10). Listed second it is entry 1 and sees (2, 0, -10).
    const RecordingCamera::Frame& seen = camera->frames[target_first ? 1 : 0];
    EXPECT_EQ(seen.location, Vector3f(0, 0, 10));
    EXPECT_EQ(seen.target, target_first ? Vector3f(2, 0, 0) : Vector3f(1, 0, 0));
    EXPECT_EQ(seen.direction, seen.target - seen.location);
    // Either way the refresh ends looking at this frame's target.
    EXPECT_EQ(camera->direction, Vector3f(2, 0, -10));
  }
}

// From the camera at (0, 0, 10) to the target at (3, 0, 6) is (3, 0, -4), hence the distance 5.
// Had the offset counted, the target would be (3, 7, 6).
TEST_F(HolderNodesTest, ATargetNodeHandsItsPositionAndUpAxisWithoutOffset) {
  auto camera = Make<Camera>();
  camera->type = Camera::TARGET;
  camera->location = Vector3f(0, 0, 10);
  auto target = Make<CameraTargetNode>();
  target->SetCamera(camera.Get());
  target->localTranslate = Vector3f(3, 0, 6);
  target->localRotate = kQuarterAboutY;
  target->offsetTranslate = Vector3f(0, 7, 0);
  target->RefreshWorldTransform(0.0f);
  EXPECT_EQ(camera->target, Vector3f(3, 0, 6));
  EXPECT_EQ(camera->up, Vector3f(0, 0, 1));
  EXPECT_EQ(camera->targetDistance, 5.0f);
  // With the flag at zero the up vector was +z whatever the node's rotation. Now it follows the
  // node's z axis, which the quarter turn lays along +x.
  camera->inheritTargetUp = 1;
  target->RefreshWorldTransform(0.0f);
  ExpectNear(camera->up, target->worldMatrix.Column(2));
  ExpectNear(camera->up, Vector3f(1, 0, 0));
}

// Three slots, the last empty: an index draws and picks the child it names,
// or nothing.
TEST_F(HolderNodesTest, SwitchDrawAndPickTable) {
  std::vector<std::string> log;
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->SetCamera(new Camera);
  CountedRef<SwitchNode> switch_node(new SwitchNode(3, 1));
  TestLeaf* leaves[2] = {new TestLeaf(&log, "a"), new TestLeaf(&log, "b")};
  switch_node->PutChild(0, leaves[0]);
  switch_node->PutChild(1, leaves[1]);
  // The quantity counts slots, filled or not. Index 2 is therefore in range but empty, and 3 is
  // the first index out of range.
  ASSERT_EQ(switch_node->GetQuantity(), 3);
  // Unit spheres at the origin, so the first ray below, straight down the z axis, meets the active
  // leaf.
  for (TestLeaf* leaf : leaves) leaf->modelBound = BoundingSphere(Vector3f(0, 0, 0), 1.0f);
  switch_node->RefreshWorldTransform(0.0f);
  switch_node->RefreshWorldBound();
  // A null expected leaf means that nothing is drawn and nothing picked. Besides the filled and
  // the empty slots, the table holds negative indices, the first one past the end and both ends of
  // the int range.
  const struct {
    int32_t active;
    TestLeaf* expected;
  } cases[] = {{1, leaves[1]}, {0, leaves[0]}, {2, nullptr},  {-1, nullptr},      {-5, nullptr},
               {3, nullptr},   {7, nullptr},   {INT_MAX, nullptr}, {INT_MIN, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    // No refresh follows, so a changed index has to take effect in the very next draw and pick.
    switch_node->SetActiveChild(c.active);
    log.clear();
    renderer->DrawSubtree(switch_node.Get());
    EXPECT_EQ(log, c.expected ? std::vector<std::string>{"draw " + c.expected->tag} : std::vector<std::string>{});
    PickArray hits;
    switch_node->DoPick(Vector3f(0, 0, 10), Vector3f(0, 0, -1), hits);
    ASSERT_EQ(hits.size(), c.expected ? 1u : 0u);
    if (c.expected) {
      // The hit names the leaf, not the switch node through which it was reached.
      EXPECT_EQ(hits[0]->object.Get(), c.expected);
    }
    // A ray that misses the node's bound picks nothing.
    hits.clear();
    // Parallel to the first ray but at x = 5, four units outside a sphere of radius 1.
    switch_node->DoPick(Vector3f(5, 0, 10), Vector3f(0, 0, -1), hits);
    EXPECT_TRUE(hits.empty());
  }
  // A hidden active child is not drawn.
  switch_node->SetActiveChild(0);
  leaves[0]->visible = false;
  log.clear();
  renderer->DrawSubtree(switch_node.Get());
  EXPECT_TRUE(log.empty());
}

// An index that names no child is data to be kept. The load must not clamp or reject it,
// ActiveChild gives null for it, and a second save must repeat the first byte for byte.
TEST_F(HolderNodesTest, AnyStoredActiveIndexLoadsAndSavesBackUnchanged) {
  for (int32_t active : {-5, 3, 7, INT_MAX}) {
    SCOPED_TRACE(active);
    auto switch_node = Make<SwitchNode>();
    switch_node->PutChild(2, new TestLeaf);
    switch_node->SetActiveChild(active);
    const Bytes bytes = SaveBytes({switch_node.Get()});
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded = ObjectCast<SwitchNode>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetActiveChild(), active);
    EXPECT_EQ(loaded->ActiveChild().Get(), nullptr);
    EXPECT_EQ(SaveBytes({loaded}), bytes);
  }
}

}  // namespace
