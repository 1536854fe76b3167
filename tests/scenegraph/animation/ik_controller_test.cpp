// Inverse kinematics: the joints' world refresh, the translation and
// rotation steps with their bounds, damping and refusals, the two visiting
// orders on a two-link arm, links that name nothing, shared joints, and the
// records and dumps of the three classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/animation/ik_controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/math/math_test_support.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"

namespace {

class IKTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
  }
};

void ExpectNear(const Vector3f& got, const Vector3f& want) { mathtest::ExpectVectorNear(got, want, 1e-5f); }

CountedRef<Node> At(const char* name, const Vector3f& at) {
  CountedRef<Node> node(new Node);
  node->SetName(name);
  node->localTranslate = at;
  return node;
}

// The angle about z of a spatial's local rotation.
float TurnAboutZ(const Spatial& spatial) {
  float z, y, x;
  spatial.localRotate.ToMatrix3().ExtractEulerZYX(z, y, x);
  return z;
}

CountedRef<IKJoint> Joint(Spatial* object, std::initializer_list<int32_t> rotations,
                          std::initializer_list<int32_t> translations = {}) {
  CountedRef<IKJoint> joint(new IKJoint(object));
  for (int32_t k : rotations) joint->allowRotation[k] = true;
  for (int32_t k : translations) joint->allowTranslation[k] = true;
  return joint;
}

// A joint at the origin, its effector child one unit along x and the
// target one unit along y, with their world fields refreshed.
struct Lever {
  CountedRef<Node> joint = At("joint", {0, 0, 0});
  CountedRef<Node> effector = At("effector", {1, 0, 0});
  CountedRef<Node> target = At("target", {0, 1, 0});

  Lever() {
    joint->InsertChild(effector.Get());
    joint->RefreshWorldTransform(0.0f);
    target->RefreshWorldTransform(0.0f);
  }
};

// J0 at the origin, J1 and the effector joint J2 each one unit further
// along x, both upper joints turning about z; the target at (1, 1, 0).
struct Arm {
  CountedRef<Node> root = At("root", {0, 0, 0});
  CountedRef<Node> target = At("target", {1, 1, 0});
  CountedRef<Node> j0 = At("J0", {0, 0, 0}), j1 = At("J1", {1, 0, 0}), j2 = At("J2", {1, 0, 0});
  CountedRef<IKController> controller;

  explicit Arm(int32_t order, int32_t iterations = 1) {
    root->InsertChild(target.Get());
    root->InsertChild(j0.Get());
    j0->InsertChild(j1.Get());
    j1->InsertChild(j2.Get());
    root->RefreshWorldTransform(0.0f);
    CountedRef<IKJoint> a = Joint(j0.Get(), {2}), b = Joint(j1.Get(), {2}), c = Joint(j2.Get(), {});
    CountedRef<IKGoal> goal(new IKGoal(target.Get(), j2.Get(), 1.0f));
    controller = new IKController({a.Get(), b.Get(), c.Get()}, {goal.Get()}, iterations, order);
    j0->AttachController(controller.Get());
  }
  float Error() const { return controller->GetGoal(0)->SquaredDistance(); }
};

TEST_F(IKTest, JointsRefreshTheirWorldFieldsFromTheParents) {
  CountedRef<Node> parent = At("parent", {1, 2, 3});
  parent->localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_Z);
  parent->localScale = {2, 2, 2};
  parent->RefreshWorldTransform(0.0f);
  CountedRef<Node> child = At("child", {1, 0, 0});
  child->localScale = {1, 3, 2};
  parent->InsertChild(child.Get());
  CountedRef<IKJoint> joint(new IKJoint(child.Get()));
  // Column k of the parent's world rotation.
  ExpectNear(joint->GetAxis(0), {0, 1, 0});
  ExpectNear(joint->GetAxis(1), {-1, 0, 0});
  ExpectNear(joint->GetAxis(2), {0, 0, 1});
  joint->RefreshWorldFull();
  ExpectNear(child->worldTranslate, {1, 4, 3});
  EXPECT_FLOAT_EQ(child->worldScale, 6.0f);
  mathtest::ExpectMatrixNear(child->worldRotate, parent->worldRotate, 1e-6f);
  child->worldScale = 9.0f;
  child->localTranslate = {0, 1, 0};
  joint->RefreshWorldPose();
  ExpectNear(child->worldTranslate, {-1, 2, 3});
  EXPECT_EQ(child->worldScale, 9.0f);
  // Without a parent, the unit axes and the local values.
  CountedRef<Node> alone = At("alone", {4, 5, 6});
  alone->localScale = {0.5f, 0.25f, 0.1f};
  CountedRef<IKJoint> free(new IKJoint(alone.Get()));
  ExpectNear(free->GetAxis(1), Vector3f::UNIT_Y);
  free->RefreshWorldFull();
  ExpectNear(alone->worldTranslate, {4, 5, 6});
  EXPECT_EQ(alone->worldScale, 0.5f);
  EXPECT_EQ(alone->worldRotate, Matrix3f::IDENTITY);
  // A joint without an object has the unit axes and refreshes nothing.
  CountedRef<IKJoint> empty(new IKJoint);
  ExpectNear(empty->GetAxis(2), Vector3f::UNIT_Z);
  empty->RefreshWorldFull();
}

// One joint, its effector child one unit along x, the target one unit along
// y: a quarter turn takes the error from 2 to 0.
TEST_F(IKTest, OneRotationStepTurnsTheEffectorOntoTheTarget) {
  Lever lever;
  CountedRef<Node>& joint_node = lever.joint;
  CountedRef<Node>& effector = lever.effector;
  CountedRef<Node>& target = lever.target;
  CountedRef<IKJoint> joint = Joint(joint_node.Get(), {2});
  CountedRef<IKGoal> goal(new IKGoal(target.Get(), effector.Get(), 1.0f));
  const IKGoalList goals = {goal};
  float error = goal->SquaredDistance();
  EXPECT_FLOAT_EQ(error, 2.0f);
  ASSERT_TRUE(joint->RotationStep(2, goals, error));
  EXPECT_NEAR(error, 0.0f, 1e-6f);
  EXPECT_NEAR(TurnAboutZ(*joint_node), HALF_PI, 1e-6f);

  // Through the controller: one iteration does the same.
  joint_node->localRotate = Quaternion();
  CountedRef<IKController> controller(new IKController({joint.Get()}, {goal.Get()}, 1, IKController::END_TO_ROOT));
  joint_node->AttachController(controller.Get());
  controller->Update(0.0f);
  EXPECT_NEAR(TurnAboutZ(*joint_node), HALF_PI, 1e-6f);
  // The refresh would run the controller again.
  controller->active = false;
  joint_node->RefreshWorldTransform(0.0f);
  EXPECT_NEAR(goal->SquaredDistance(), 0.0f, 1e-6f);
}

// The turn goes on the parent side of the joint's own rotation, so that the
// effector moves about the world axis as the trial assumed, also when that
// rotation turns about another axis.
TEST_F(IKTest, ATurnIsAppliedOnTheParentSideOfTheLocalRotation) {
  Lever lever;
  lever.joint->localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_X);
  lever.joint->RefreshWorldTransform(0.0f);
  ExpectNear(lever.effector->worldTranslate, {1, 0, 0});
  CountedRef<IKJoint> joint = Joint(lever.joint.Get(), {2});
  CountedRef<IKGoal> goal(new IKGoal(lever.target.Get(), lever.effector.Get(), 1.0f));
  float error = goal->SquaredDistance();
  ASSERT_TRUE(joint->RotationStep(2, {goal}, error));
  EXPECT_NEAR(error, 0.0f, 1e-6f);
  lever.joint->RefreshWorldTransform(0.0f);
  ExpectNear(lever.effector->worldTranslate, {0, 1, 0});
  EXPECT_NEAR(goal->SquaredDistance(), 0.0f, 1e-6f);
}

TEST_F(IKTest, TheTwoOrdersOnATwoLinkArm) {
  const float sqrt2 = std::sqrt(2.0f);
  const struct {
    int32_t order;
    float j0, j1, error;
  } cases[] = {
      // From the end: J1 turns a quarter and the effector sits on the target.
      {IKController::END_TO_ROOT, 0.0f, HALF_PI, 0.0f},
      // From the root: J0 turns by an eighth; J1's step is zero and refused.
      {IKController::ROOT_TO_END, PI / 4.0f, 0.0f, 2.0f * (sqrt2 - 1.0f) * (sqrt2 - 1.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    Arm arm(c.order);
    EXPECT_FLOAT_EQ(arm.Error(), 2.0f);
    EXPECT_FALSE(arm.controller->Update(0.0f));
    EXPECT_NEAR(TurnAboutZ(*arm.j0), c.j0, 1e-6f);
    EXPECT_NEAR(TurnAboutZ(*arm.j1), c.j1, 1e-6f);
    EXPECT_NEAR(arm.Error(), c.error, 1e-6f);
    EXPECT_EQ(arm.j2->localRotate, Quaternion());
  }
  EXPECT_NEAR(2.0f * (sqrt2 - 1.0f) * (sqrt2 - 1.0f), 0.343146f, 1e-6f);
}

// Once a pass moves nothing every later one would not either: a stored
// count in the billions ends with the chain where enough passes leave it.
// One joint that may slide along x and turn about z, its effector one unit
// along x, the target at (0, 2, 0). The slide comes first (to x = -1, error
// 4), the joint's own world translation is refreshed, and the turn about
// the moved joint leaves the effector at distance sqrt 5 - 1 from the
// target: error (sqrt 5 - 1)² = 1.52786. Turning first would stop at 1.
TEST_F(IKTest, ASlideComesBeforeATurnAndTheTurnIsAboutTheMovedJoint) {
  CountedRef<Node> root = At("root", {0, 0, 0});
  CountedRef<Node> joint = At("joint", {0, 0, 0});
  CountedRef<Node> effector = At("effector", {1, 0, 0});
  CountedRef<Node> target = At("target", {0, 2, 0});
  root->InsertChild(joint.Get());
  root->InsertChild(target.Get());
  joint->InsertChild(effector.Get());
  root->RefreshWorldTransform(0.0f);
  CountedRef<IKJoint> slide_and_turn = Joint(joint.Get(), {2}, {0});
  CountedRef<IKJoint> end = Joint(effector.Get(), {});
  CountedRef<IKGoal> goal(new IKGoal(target.Get(), effector.Get(), 1.0f));
  CountedRef<IKController> controller(
      new IKController({slide_and_turn.Get(), end.Get()}, {goal.Get()}, 1, IKController::ROOT_TO_END));
  joint->AttachController(controller.Get());
  EXPECT_FLOAT_EQ(goal->SquaredDistance(), 5.0f);
  controller->Update(0.0f);
  const float sqrt5 = std::sqrt(5.0f);
  EXPECT_NEAR(goal->SquaredDistance(), (sqrt5 - 1.0f) * (sqrt5 - 1.0f), 1e-5f);
  EXPECT_NEAR(goal->SquaredDistance(), 1.52786f, 1e-5f);
  ExpectNear(joint->localTranslate, {-1, 0, 0});
  EXPECT_NEAR(TurnAboutZ(*joint), std::atan2(2.0f, 1.0f), 1e-5f);
  joint->DetachController(controller.Get());
}

// The rotation bound is read from the angle about the step's own axis: a
// joint already turned 0.5 about x, bounded to 0.6 about z, turns 0.6 about
// z (reading the angle about x would allow only 0.1).
TEST_F(IKTest, TheRotationBoundReadsTheAngleAboutTheStepsAxis) {
  Lever lever;
  lever.joint->localRotate = Quaternion::FromAxisAngle(0.5f, Vector3f::UNIT_X);
  lever.joint->RefreshWorldTransform(0.0f);
  CountedRef<IKJoint> joint = Joint(lever.joint.Get(), {2});
  joint->SetRotationRange(2, -0.6f, 0.6f);
  joint->SetRotationRange(0, -0.6f, 0.6f);
  CountedRef<IKGoal> goal(new IKGoal(lever.target.Get(), lever.effector.Get(), 1.0f));
  float error = goal->SquaredDistance();
  ASSERT_TRUE(joint->RotationStep(2, {goal}, error));
  float z, y, x;
  lever.joint->localRotate.ToMatrix3().ExtractEulerZYX(z, y, x);
  EXPECT_NEAR(z, 0.6f, 1e-5f);
  EXPECT_NEAR(y, 0.0f, 1e-5f);
  EXPECT_NEAR(x, 0.5f, 1e-5f);
}

TEST_F(IKTest, PassesEndOnceTheChainHasSettled) {
  for (int32_t order : {IKController::END_TO_ROOT, IKController::ROOT_TO_END}) {
    SCOPED_TRACE(order);
    Arm endless(order, INT32_MAX), few(order, 100000);
    endless.j1->localTranslate = few.j1->localTranslate = {0.5f, 0.25f, 0};
    endless.root->RefreshWorldTransform(0.0f);
    few.root->RefreshWorldTransform(0.0f);
    endless.controller->Update(0.0f);
    few.controller->Update(0.0f);
    EXPECT_EQ(endless.j0->localRotate, few.j0->localRotate);
    EXPECT_EQ(endless.j1->localRotate, few.j1->localRotate);
    EXPECT_LT(endless.Error(), 1e-6f);
  }
}

// Translation along one axis: the weighted mean pull, damped below 1,
// stopped exactly at the bounds, refused when the error does not fall.
TEST_F(IKTest, TranslationStepsMeetTheirBoundsAndDamping) {
  const struct {
    float max, damp, target_x, moved_to;
    bool taken;
  } cases[] = {
      {3.4e38f, 1.0f, 3.0f, 3.0f, true},  {0.5f, 1.0f, 3.0f, 0.5f, true},   {3.4e38f, 0.5f, 3.0f, 1.5f, true},
      {3.4e38f, 2.0f, 3.0f, 3.0f, true},  {0.0f, 1.0f, 3.0f, 0.0f, false},  {3.4e38f, 1.0f, 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.max << " " << c.damp << " " << c.target_x);
    CountedRef<Node> moved = At("moved", {0, 0, 0});
    CountedRef<Node> target = At("target", {c.target_x, 0, 0});
    moved->RefreshWorldTransform(0.0f);
    target->RefreshWorldTransform(0.0f);
    CountedRef<IKJoint> joint = Joint(moved.Get(), {}, {0});
    joint->SetTranslationRange(0, -1.0f, c.max);
    joint->dampTranslation[0] = c.damp;
    CountedRef<IKGoal> goal(new IKGoal(target.Get(), moved.Get(), 2.0f));
    float error = goal->SquaredDistance();
    const float before = error;
    EXPECT_EQ(joint->TranslationStep(0, {goal}, error), c.taken);
    EXPECT_FLOAT_EQ(moved->localTranslate.x, c.moved_to);
    EXPECT_FLOAT_EQ(error, c.taken ? (c.target_x - c.moved_to) * (c.target_x - c.moved_to) : before);
  }
}

TEST_F(IKTest, WeightsThatSumToZeroStopTranslationButNotRotation) {
  Lever lever;
  CountedRef<Node>& joint_node = lever.joint;
  CountedRef<Node>& effector = lever.effector;
  CountedRef<Node>& target = lever.target;
  CountedRef<IKJoint> joint = Joint(joint_node.Get(), {2}, {0, 1});
  for (float weight : {0.0f, 1e-8f}) {
    SCOPED_TRACE(weight);
    CountedRef<IKGoal> goal(new IKGoal(target.Get(), effector.Get(), weight));
    float error = 2.0f;
    EXPECT_FALSE(joint->TranslationStep(0, {goal}, error));
    EXPECT_FALSE(joint->TranslationStep(1, {goal}, error));
    EXPECT_EQ(joint_node->localTranslate, Vector3f::ZERO);
    EXPECT_EQ(error, 2.0f);
  }
  // Weights +1 and -1 on two targets: no translation, yet the rotation's
  // sums pull toward both and an eighth turn lowers the error from 6 to 4.
  CountedRef<Node> behind = At("behind", {-1, 0, 0});
  behind->RefreshWorldTransform(0.0f);
  CountedRef<IKGoal> plus(new IKGoal(target.Get(), effector.Get(), 1.0f));
  CountedRef<IKGoal> minus(new IKGoal(behind.Get(), effector.Get(), -1.0f));
  CountedRef<IKController> controller(new IKController({joint.Get()}, {plus.Get(), minus.Get()}, 1, 0));
  joint_node->AttachController(controller.Get());
  controller->Update(0.0f);
  EXPECT_EQ(joint_node->localTranslate, Vector3f::ZERO);
  EXPECT_NEAR(TurnAboutZ(*joint_node), PI / 4.0f, 1e-6f);
}

TEST_F(IKTest, RotationBoundsAndDampingShortenTheTurn) {
  const struct {
    float max, damp, turn;
  } cases[] = {{PI, 1.0f, HALF_PI}, {0.5f, 1.0f, 0.5f}, {PI, 0.5f, HALF_PI / 2.0f}, {PI, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.max << " " << c.damp);
    CountedRef<Node> joint_node = At("joint", {0, 0, 0});
    CountedRef<Node> effector = At("effector", {1, 0, 0});
    CountedRef<Node> target = At("target", {0, 1, 0});
    joint_node->InsertChild(effector.Get());
    joint_node->RefreshWorldTransform(0.0f);
    target->RefreshWorldTransform(0.0f);
    CountedRef<IKJoint> joint = Joint(joint_node.Get(), {2});
    joint->SetRotationRange(2, -PI, c.max);
    joint->dampRotation[2] = c.damp;
    CountedRef<IKGoal> goal(new IKGoal(target.Get(), effector.Get(), 1.0f));
    float error = 2.0f;
    EXPECT_EQ(joint->RotationStep(2, {goal}, error), c.turn != 0.0f);
    EXPECT_NEAR(TurnAboutZ(*joint_node), c.turn, 1e-6f);
  }
}

TEST_F(IKTest, WithoutIterationsOnlyTheWorldFieldsAreRefreshed) {
  Arm arm(IKController::END_TO_ROOT, 0);
  arm.j1->localTranslate = {2, 0, 0};
  arm.controller->Update(0.0f);
  ExpectNear(arm.j2->worldTranslate, {3, 0, 0});
  EXPECT_EQ(arm.j1->localRotate, Quaternion());
  // Inactive, not even that.
  arm.j1->localTranslate = {5, 0, 0};
  arm.controller->active = false;
  arm.controller->Update(0.0f);
  ExpectNear(arm.j2->worldTranslate, {3, 0, 0});
  // Joints with no axis allowed are visited and never move.
  Arm stiff(IKController::ROOT_TO_END, 4);
  for (int32_t i = 0; i < 3; ++i) stiff.controller->GetJoint(i)->allowRotation[2] = false;
  stiff.controller->Update(0.0f);
  EXPECT_EQ(stiff.j0->localRotate, Quaternion());
  EXPECT_EQ(stiff.j1->localRotate, Quaternion());
}

// Null joints, joints without an object and goals without both ends take
// no part; the rest still solves.
TEST_F(IKTest, LinksThatNameNothingAreSkipped) {
  Arm arm(IKController::END_TO_ROOT);
  CountedRef<IKJoint> lost(new IKJoint);
  lost->allowRotation[2] = true;
  CountedRef<Node> stray = At("stray", {50, 0, 0});
  CountedRef<IKGoal> half(new IKGoal(nullptr, stray.Get(), 1.0f)), other_half(new IKGoal(stray.Get(), nullptr, 1.0f));
  CountedRef<IKController> controller(
      new IKController({nullptr, arm.controller->GetJoint(0), lost.Get(), arm.controller->GetJoint(1),
                        arm.controller->GetJoint(2)},
                       {nullptr, half.Get(), arm.controller->GetGoal(0), other_half.Get()}, 1,
                       IKController::END_TO_ROOT));
  EXPECT_EQ(controller->JointCount(), 5);
  EXPECT_EQ(controller->GetJoint(0), nullptr);
  EXPECT_EQ(controller->GetJoint(5), nullptr);
  controller->Update(0.0f);
  EXPECT_NEAR(TurnAboutZ(*arm.j1), HALF_PI, 1e-6f);
  EXPECT_NEAR(arm.Error(), 0.0f, 1e-6f);
}

// Two controllers name one joint and one goal: each dies once, with the
// last reference (the leak check of the fixture sees a double free or leak).
TEST_F(IKTest, SharedJointsAndGoalsDieOnce) {
  Arm arm(IKController::END_TO_ROOT);
  CountedRef<IKController> second(
      new IKController({arm.controller->GetJoint(1)}, {arm.controller->GetGoal(0)}, 1, IKController::ROOT_TO_END));
  arm.j1->AttachController(second.Get());
  EXPECT_EQ(arm.controller->GetJoint(1)->ReferenceCount(), 2);
  // Saved and loaded, the two still share them.
  ExpectStreamRoundTrip({arm.root.Get()});
  ObjectStream in;
  auto* root = LoadFirst<Node>(in, SaveBytes({arm.root.Get()}));
  ASSERT_NE(root, nullptr);
  Spatial* j0 = ObjectCast<Spatial>(root->FindByName("J0"));
  Spatial* j1 = ObjectCast<Spatial>(root->FindByName("J1"));
  ASSERT_TRUE(j0 && j1);
  auto* first = ObjectCast<IKController>(j0->FirstController());
  auto* copy = ObjectCast<IKController>(j1->FirstController());
  ASSERT_TRUE(first && copy);
  EXPECT_EQ(first->GetJoint(1), copy->GetJoint(0));
  EXPECT_EQ(first->GetGoal(0), copy->GetGoal(0));
  EXPECT_EQ(first->GetJoint(1)->object, j1);
  ASSERT_NE(first->GetGoal(0)->target, nullptr);
  EXPECT_STREQ(first->GetGoal(0)->target->GetName(), "target");
  // The loaded arm solves as the saved one does.
  root->RefreshWorldTransform(0.0f);
  first->Update(0.0f);
  EXPECT_NEAR(first->GetGoal(0)->SquaredDistance(), 0.0f, 1e-6f);
}

TEST_F(IKTest, TheJointsFlagsRoundTripWithTheirDump) {
  CountedRef<Node> object = At("bone", {0, 0, 0});
  CountedRef<IKJoint> joint(new IKJoint(object.Get()));
  joint->SetName("elbow");
  joint->allowTranslation[0] = joint->allowTranslation[2] = true;
  joint->allowRotation[1] = true;
  joint->SetTranslationRange(1, -2.0f, 3.0f);
  joint->SetRotationRange(2, -1.0f, 1.5f);
  joint->dampRotation = {0.5f, 0.25f, 1.0f};
  EXPECT_EQ(joint->StreamBytes(), joint->Object::StreamBytes() + 82);
  ExpectStreamRoundTrip({joint.Get(), object.Get()});
  Bytes bytes = SaveBytes({joint.Get()});
  ObjectStream in;
  {
    auto* loaded = LoadFirst<IKJoint>(in, bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->allowTranslation[0] && !loaded->allowTranslation[1] && loaded->allowTranslation[2]);
    EXPECT_TRUE(!loaded->allowRotation[0] && loaded->allowRotation[1] && !loaded->allowRotation[2]);
    EXPECT_EQ(loaded->minTranslation.y, -2.0f);
    EXPECT_EQ(loaded->maxRotation.z, 1.5f);
    EXPECT_EQ(loaded->dampRotation, Vector3f(0.5f, 0.25f, 1.0f));
    EXPECT_STREQ(loaded->object->GetName(), "bone");
  }
  // Any non-zero flag byte reads as true.
  const size_t flags_at = RecordStarts({joint.Get()})[0] + size_t(joint->Object::StreamBytes());
  bytes[flags_at + 1] = 7;
  {
    auto* loaded = LoadFirst<IKJoint>(in, bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->allowTranslation[1]);
  }
  const auto [lines, child] = Dump(joint.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "OvkIKJoint <elbow>", "allow trn = ( true false true )",
                       "min trn = (x: -INFINITY, y: -2.000000, z: -INFINITY)",
                       "max trn = (x: INFINITY, y: 3.000000, z: INFINITY)",
                       "damp trn = (x: 1.000000, y: 1.000000, z: 1.000000)", "allow rot = ( false true false )",
                       "min rot = (x: -3.141593, y: -3.141593, z: -1.000000)",
                       "max rot = (x: 3.141593, y: 3.141593, z: 1.500000)",
                       "damp rot = (x: 0.500000, y: 0.250000, z: 1.000000)"}));
  EXPECT_EQ(child, "OvkObject");
}

TEST_F(IKTest, GoalsAndControllersRecordAndDumpTheirParts) {
  Arm arm(IKController::ROOT_TO_END, 3);
  IKGoal* goal = arm.controller->GetGoal(0);
  goal->SetName("reach");
  goal->weight = 0.25f;
  EXPECT_EQ(goal->StreamBytes(), goal->Object::StreamBytes() + 12);
  EXPECT_EQ(arm.controller->StreamBytes(), arm.controller->Controller::StreamBytes() + 16 + 4 * 4);
  EXPECT_EQ(arm.controller->MemoryBytes(), int32_t(sizeof(IKController)) + 4 * 4);
  {
    const auto [lines, child] = Dump(goal);
    EXPECT_EQ(lines, (std::vector<std::string>{"OvkIKGoal <reach>", "weight = 0.250000"}));
    EXPECT_EQ(child, "OvkObject");
  }
  const struct {
    int32_t order;
    std::vector<std::string> lines;
  } cases[] = {
      {IKController::END_TO_ROOT,
       {"OvkIKController", "joint quantity = 3", "goal quantity = 1", "iterations = 3", "order = END_TO_ROOT"}},
      {IKController::ROOT_TO_END,
       {"OvkIKController", "joint quantity = 3", "goal quantity = 1", "iterations = 3", "order = ROOT_TO_END"}},
      {7, {"OvkIKController", "joint quantity = 3", "goal quantity = 1", "iterations = 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    arm.controller->order = c.order;
    std::unique_ptr<DumpTree> node(arm.controller->BuildDumpTree(true));
    EXPECT_EQ(Lines(node.get()), c.lines);
    ASSERT_EQ(node->ChildCount(), 3);
    EXPECT_EQ(ChildTypes(node.get())[0], "OvkController");
    EXPECT_EQ(Lines(node->ChildAt(1)), (std::vector<std::string>{"joints"}));
    EXPECT_EQ(ChildTypes(node->ChildAt(1)), (std::vector<std::string>{"OvkIKJoint", "OvkIKJoint", "OvkIKJoint"}));
    EXPECT_EQ(ChildTypes(node->ChildAt(2)), (std::vector<std::string>{"OvkIKGoal"}));
  }
  // Stored order values outside the two stay as they are.
  ObjectStream in;
  auto* root = LoadFirst<Node>(in, SaveBytes({arm.root.Get()}));
  ASSERT_NE(root, nullptr);
  auto* loaded = ObjectCast<IKController>(ObjectCast<Spatial>(root->FindByName("J0"))->FirstController());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->order, 7);
  EXPECT_EQ(loaded->iterations, 3);
  EXPECT_EQ(loaded->GetGoal(0)->weight, 0.25f);
}

// Negative counts mean none; counts beyond the bytes left fail; a joint or
// goal link naming another class is null.
TEST_F(IKTest, StoredCountsAndLinksAreChecked) {
  CountedRef<IKJoint> joint(new IKJoint);
  CountedRef<IKGoal> goal(new IKGoal);
  CountedRef<IKController> controller(new IKController({joint.Get()}, {goal.Get()}, 2, 0));
  const std::vector<Object*> top = {controller.Get()};
  const Bytes bytes = SaveBytes(top);
  const size_t counts_at = RecordStarts(top)[0] + size_t(controller->Controller::StreamBytes());
  const size_t links_at = counts_at + 16;
  {
    // Both counts negative: no links follow.
    Bytes none(bytes.begin(), bytes.begin() + std::ptrdiff_t(links_at));
    Patch32(none, counts_at, uint32_t(-1));
    Patch32(none, counts_at + 4, uint32_t(-9));
    ObjectStream in;
    auto* loaded = LoadFirst<IKController>(in, none);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->JointCount(), 0);
    EXPECT_EQ(loaded->GoalCount(), 0);
    const Bytes again = SaveBytes({loaded});
    int32_t stored = -1;
    std::memcpy(&stored, again.data() + counts_at, 4);
    EXPECT_EQ(stored, 0);
  }
  for (const auto& [at, value] : {std::pair{counts_at, 0x7FFFFFFFu}, {counts_at + 4, 0x7FFFFFFFu}, {counts_at, 0x40000000u}}) {
    SCOPED_TRACE(::testing::Message() << at << " " << value);
    Bytes bad = bytes;
    Patch32(bad, at, value);
    ObjectStream in;
    EXPECT_EQ(LoadFirst<IKController>(in, bad), nullptr);
  }
  {
    // The joint link names the goal and the goal link the joint.
    ObjectStream probe;
    probe.Insert(controller.Get());
    probe.RegisterAll();
    const uint32_t joint_id = probe.LinkIdOf(joint.Get()), goal_id = probe.LinkIdOf(goal.Get());
    probe.ClearRegistry();
    Bytes swapped = bytes;
    Patch32(swapped, links_at, goal_id);
    Patch32(swapped, links_at + 4, joint_id);
    ObjectStream in;
    auto* loaded = LoadFirst<IKController>(in, swapped);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetJoint(0), nullptr);
    EXPECT_EQ(loaded->GetGoal(0), nullptr);
    loaded->Update(0.0f);
  }
  ExpectEveryCutFailsOrEndsAtARecord(top);
  Arm arm(IKController::END_TO_ROOT);
  ExpectEveryCutFailsOrEndsAtARecord({arm.root.Get()});
}

}  // namespace
