/*
 * Checks that keyed tracks and compounds write the right values into node members, and that they
 * publish, stream, dump and report time ranges as expected. A typical test builds raw keys, drives
 * a parameter of a target with them, exports the track into the fixture's shared set, updates at a
 * chosen time and reads the member back. Keys act through the exported track, so Export comes
 * before Update. In a compound the sub-tracks write into the compound's own fields first, and the
 * compound then writes the combined rotation or integer triple to its target. The stream tests
 * save such a tree, reload it, and patch or cut the bytes to see loading refuse them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/value_types.h"
#include "platform/debug.h"
#include "scenegraph/animation/compound_vind_controllers.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/node.h"
#include "tests/scenegraph/animation/vind_fixture.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"

namespace {

// Fills the second field of the flat Bezier handles, whose third field is zero.
constexpr float kThird = 1.0f / 3.0f;
constexpr int32_t kTranslate = Spatial::kLocalTranslateId;
constexpr int32_t kRotate = Spatial::kLocalRotateId;

// The reserved word comes last among the arguments because most keys leave it zero, but it is the
// second field of the record, between the time and the value.
VectorKey<3> Key3(float time, float x, float y, float z, uint32_t reserved = 0) {
  return {time, reserved, {x, y, z}};
}

// Rotations are compared as matrices because a quaternion and its negative describe the same
// rotation and would differ component by component. The tolerance of 1e-5 absorbs float rounding,
// and a failure prints its row and column.
void ExpectMatrix(const Matrix3f& a, const Matrix3f& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-5f) << r << "," << c;
}

// The axis is 0 for X, 1 for Y and 2 for Z. It indexes the table unchecked, so no other value may
// be passed.
Matrix3f About(int axis, float angle) {
  const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return Matrix3f::FromAxisAngle(axes[axis], angle);
}

class VectorVindTest : public VindFixture {};
// Compounds are tested with tracks in two roles: a sub-track targets a field of the compound,
// while the compound itself targets a member of a node.
class CompoundVindTest : public VindFixture {
 protected:
  // A float sub-track on the compound under the ID, with linear keys.
  CountedRef<FloatVindController> Axis(CompoundVindController* compound, int32_t id,
                                       const std::vector<ScalarKey>& keys) {
    // Driving the compound does not fill one of its three slots; callers still pass the result to
    // SetSubTracks, at the position of its axis.
    return Drive<FloatVindController>(compound, id, Keys<ScalarKey>(1, kScalarKeySizes, keys), VindController::LINEAR);
  }
};

// The increments of the published parameters: 0.01 for floats, 1 for
// integers, 0.1 for both vector kinds.
TEST_F(VectorVindTest, PublishedParametersStepByTheirKindsIncrement) {
  CountedRef<TestNode> target(new TestNode);
  target->SetName("Target");
  float scalar = 0.0f;
  int32_t whole = 0;
  alignas(8) float pair[2] = {0, 0};
  float triple[3] = {0, 0, 0};
  // The IDs run from 701 without a gap, in the same order as the tracks and the increments below,
  // because the loop derives each ID from its index.
  ASSERT_TRUE(target->AddParameter(701, &scalar, ParamKind::Float));
  ASSERT_TRUE(target->AddParameter(702, &whole, ParamKind::Int32));
  ASSERT_TRUE(target->AddParameter(703, pair, ParamKind::Float2));
  ASSERT_TRUE(target->AddParameter(704, triple, ParamKind::Float3));
  std::vector<CountedRef<VindController>> tracks = {
      Drive<FloatVindController>(target.Get(), 701, Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}}), 1),
      Drive<IntVindController>(target.Get(), 702, Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}}), 1),
      Drive<Vector2VindController>(target.Get(), 703, Keys(1, kVector2KeySizes, std::vector{VectorKey<2>{0, 0, {1, 2}}}), 1),
      Drive<Vector3VindController>(target.Get(), 704, Keys(1, kVector3KeySizes, std::vector{Key3(0, 1, 2, 3)}), 1),
  };
  // Compared for exact equality later, so these must be the very float constants that the
  // controllers publish.
  const float increments[] = {0.01f, 1.0f, 0.1f, 0.1f};
  for (size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Export(tracks[i].Get()), 0);
    // Index 2, for example, looks up ID 703, the Float2 parameter.
    ParamC* param = Published(tracks[i].Get(), 701 + static_cast<int32_t>(i));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->get_increment(), increments[i]);
  }
  for (auto& track : tracks) target->DetachController(track.Get());
}

// --- vector controllers ---

TEST_F(VectorVindTest, Vector3PublishesTheMemberAndFollowsItsKeys) {
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  // A start value that differs from both keys, so a write by the track cannot be mistaken for the
  // member's old content.
  node->localTranslate = Vector3f(7, 8, 9);
  auto vind = Drive<Vector3VindController>(
      node.Get(), kTranslate, Keys(1, kVector3KeySizes, std::vector{Key3(0.0f, 0, 0, 0), Key3(0.5f, 2, 4, -6)}),
      VindController::LINEAR);
  // The controller's own name, not that of the node, becomes the name of the published parameter.
  vind->SetName("position");
  ASSERT_EQ(Export(vind.Get()), 0);
  auto* param = static_cast<ParamVector3C*>(Published(vind.Get(), kTranslate));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_type(), CONTROLLER_VECTOR3);
  EXPECT_STREQ(param->get_name(), "position");
  EXPECT_EQ(param->get_style(), 1);
  // Comparing with the whole mask requires all of its bits; a plain non-zero test would pass with
  // just one of them.
  EXPECT_EQ(param->get_flags() & 0x380u, 0x380u);
  ControllerC* track = param->get_controller();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->get_key_count(), 2);
  auto* second = static_cast<FloatKeyC*>(track->get_key(1));
  // Player time counts 2048 ticks per second, so the key at 0.5 s lands on tick 0.5 * 2048 = 1024.
  EXPECT_EQ(second->get_time(), 1024);
  EXPECT_EQ(second->values()[0], 2.0f);
  EXPECT_EQ(second->values()[2], -6.0f);
  // A quarter second is half way to the key at 0.5 s, so linear interpolation gives half of (2, 4,
  // -6), which is (1, 2, -3).
  Update(vind.Get(), 0.25f);
  EXPECT_NEAR(node->localTranslate.x, 1.0f, 1e-5f);
  EXPECT_NEAR(node->localTranslate.y, 2.0f, 1e-5f);
  EXPECT_NEAR(node->localTranslate.z, -3.0f, 1e-5f);
  // Inactive, or without the player link: nothing is written.
  node->localTranslate = Vector3f(7, 8, 9);
  // The two conditions are tried one at a time: first inactive with the link on, then active with
  // the link off. The member is compared once after both, so a write by either update shows up.
  vind->active = false;
  Update(vind.Get(), 0.25f);
  vind->active = true;
  vind->SetPlayerLink(0);
  Update(vind.Get(), 0.25f);
  EXPECT_EQ(node->localTranslate, Vector3f(7, 8, 9));
  // A failed timing check publishes the member's value at export without keys.
  set->clear();
  // The link was switched off above and has to be on again for the export. Clearing the set
  // beforehand makes the later lookup find the new parameter rather than the animated one from the
  // first export.
  vind->SetPlayerLink(1);
  vind->SetRawKeys(Keys(1, kVector3KeySizes, std::vector{Key3(0.0312f, 1, 1, 1)}));
  // The empty hook takes the warning's box call during the export, so the test runs on without a
  // dialog. It is removed straight afterwards because the hook is static and would otherwise stay
  // in force for later tests.
  TimingWarning::SetBoxHook([](const char*, const char*) {});
  ASSERT_EQ(Export(vind.Get()), 0);
  TimingWarning::SetBoxHook(nullptr);
  param = static_cast<ParamVector3C*>(Published(vind.Get(), kTranslate));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_flags() & kParamAnimated, 0u);
  // Starts at zero so that the 7 and 9 checked below can only come from get_value. They are the
  // member's content, not the key's (1, 1, 1).
  Vector3C value(0, 0, 0);
  param->get_value(0, &value);
  EXPECT_EQ(value.x, 7.0f);
  EXPECT_EQ(value.z, 9.0f);
  EXPECT_TRUE(TimingWarning::Shown());
  node->DetachController(vind.Get());
}

// Covers two hand-overs to the player: the step flag of a Bezier key, seen through the values it
// yields, and the TCB numbers, read directly from the published key.
TEST_F(VectorVindTest, BezierStepHoldsTheFirstKeyAndTcbValuesReachTheTrack) {
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  const BezierHandle flat{0, kThird, 0.0f};
  using B = VectorBezierKey<3>;
  // Only this key carries the step flag, so the first segment holds (1, 1, 1) until the second
  // key, while the second segment is still a curve.
  const B first{0.0f, 0, {1, 1, 1}, kBezierStepOut, {flat, flat, flat}, {flat, flat, flat}};
  const B second{0.5f, 0, {3, 5, 7}, 0, {flat, flat, flat}, {flat, flat, flat}};
  const B third{1.0f, 0, {5, 9, 13}, 0, {flat, flat, flat}, {flat, flat, flat}};
  auto vind = Drive<Vector3VindController>(node.Get(), kTranslate,
                                           Keys(3, kVector3KeySizes, std::vector{first, second, third}),
                                           VindController::BEZIER);
  ASSERT_EQ(Export(vind.Get()), 0);
  // At 0.49 s the step still holds, and at 0.5 s the value jumps to the second key. At 0.75 s the
  // symmetric curve gives the mean of its end keys, (3+5)/2 = 4, (5+9)/2 = 7 and (7+13)/2 = 10.
  // Past the last key, at 2 s, the last value stays.
  const struct {
    float seconds, x, y, z;
  } cases[] = {
      {0.0f, 1, 1, 1}, {0.25f, 1, 1, 1}, {0.49f, 1, 1, 1}, {0.5f, 3, 5, 7},
      // Half way along a flat-handled segment: the curve's own midpoint.
      {0.75f, 4, 7, 10}, {2.0f, 5, 9, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Update(vind.Get(), c.seconds);
    EXPECT_NEAR(node->localTranslate.x, c.x, 1e-3f);
    EXPECT_NEAR(node->localTranslate.y, c.y, 1e-3f);
    EXPECT_NEAR(node->localTranslate.z, c.z, 1e-3f);
  }
  // TCB records hand their five values to the player keys.
  set->clear();
  using T = VectorTcbKey<2>;
  CountedRef<TestNode> target(new TestNode);
  target->SetName("Target");
  alignas(8) float pair[2] = {0.5f, -0.5f};
  ASSERT_TRUE(target->AddParameter(700, pair, ParamKind::Float2));
  // Five different numbers are used so that a swapped pair would show; the checks below read the
  // first as ease in and the last as bias.
  auto flat2 = Drive<Vector2VindController>(
      target.Get(), 700, Keys(2, kVector2KeySizes, std::vector{T{0.0f, 0, {1, 2}, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}}),
      VindController::TCB);
  ASSERT_EQ(Export(flat2.Get()), 0);
  auto* param = static_cast<ParamVector2C*>(Published(flat2.Get(), 700));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_type(), CONTROLLER_VECTOR2);
  auto* key = static_cast<FloatKeyC*>(param->get_controller()->get_key(0));
  EXPECT_EQ(key->get_flags() & kKeySmooth, kKeySmooth);
  EXPECT_EQ(key->ease_in(), 0.1f);
  EXPECT_EQ(key->bias(), 0.5f);
  EXPECT_EQ(key->values()[1], 2.0f);
  node->DetachController(vind.Get());
  target->DetachController(flat2.Get());
}

// A track of two floats must not write into a member of another kind: a Float member would be
// overrun by the second float, and a Float3 member would be left half updated.
TEST_F(VectorVindTest, Vector2WritesTwoFloatsOnlyIntoAMemberOfItsKind) {
  for (ParamKind kind : {ParamKind::Float2, ParamKind::Float3, ParamKind::Float}) {
    SCOPED_TRACE(static_cast<int>(kind));
    set->clear();
    CountedRef<TestNode> node(new TestNode);
    node->SetName("Target");
    alignas(16) std::array<float, 6> storage;
    // The value -1 marks untouched floats. The member starts at index 1, so a stray write shows
    // both before it, at index 0, and after the pair, from index 3 on.
    storage.fill(-1.0f);
    ASSERT_TRUE(node->AddParameter(600, &storage[1], kind));
    platform::DebugCapture capture;
    auto vind = Drive<Vector2VindController>(
        node.Get(), 600, Keys(0, kVector2KeySizes, std::vector{VectorKey<2>{0.0f, 0, {4, 5}}}), VindController::HOLD);
    // Export succeeds for the mismatched kinds too; the mismatch shows only in the member staying
    // unwritten.
    ASSERT_EQ(Export(vind.Get()), 0);
    Update(vind.Get(), 0.5f);
    // Only Float2 receives the pair, turning indices 1 and 2 into 4 and 5. For Float3 and Float
    // all six floats must still be -1.
    const bool fits = kind == ParamKind::Float2;
    const std::array<float, 6> expected = fits ? std::array<float, 6>{-1, 4, 5, -1, -1, -1} : std::array<float, 6>{-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(storage, expected);
    node->DetachController(vind.Get());
  }
}

TEST_F(VectorVindTest, StreamsKeepTheReservedBytesAndRefuseBadRecords) {
  ExpectRegistryRoundTrips();
  CountedRef<Node> root(new Node);
  root->SetName("Root");
  auto v3 = Drive<Vector3VindController>(
      root.Get(), kTranslate,
      Keys(1, kVector3KeySizes, std::vector{Key3(0.0f, 1, 2, 3, 0xDEADBEEF), Key3(1.0f, 4, 5, 6, 7)}),
      VindController::LINEAR);
  // A distinctive value, because the test later finds this controller's record by searching the
  // saved bytes for it.
  v3->SetParamID(0x13572468);
  const BezierHandle h{0x01020304, 0.25f, -0.5f};
  auto v2 = Drive<Vector2VindController>(
      root.Get(), 600, Keys(3, kVector2KeySizes, std::vector{VectorBezierKey<2>{0.0f, 0xCAFE, {1, 2}, 6, {h, h}, {h, h}}}),
      VindController::BEZIER);
  // The 5 extra bytes are the has-raw byte and the 4-byte key count. A linear key takes 20 bytes:
  // time, reserved word and three floats of 4 bytes each.
  EXPECT_EQ(v3->StreamBytes(), v3->VindController::StreamBytes() + 5 + 2 * 20);
  // A two-component Bezier key takes 68 bytes: 4 for the time, 4 reserved, 8 for the value, 4 for
  // the flags and four handles of 12 bytes.
  EXPECT_EQ(v2->StreamBytes(), v2->VindController::StreamBytes() + 5 + 68);
  // In memory only the two 20-byte records are added to the object's size; the 5 bytes of stream
  // framing do not count.
  EXPECT_EQ(v3->MemoryBytes(), static_cast<int32_t>(sizeof(Vector3VindController)) + 40);
  ExpectStreamRoundTrip({root.Get()});
  const Bytes bytes = SaveBytes({root.Get()});
  {
    ObjectStream stream;
    ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
    auto* node = ObjectCast<Node>(stream.TopLevelAt(0));
    ASSERT_NE(node, nullptr);
    auto* loaded = ObjectCast<Vector3VindController>(node->FindVindController(0x13572468));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetRawKeys(), nullptr);
    EXPECT_EQ(loaded->GetRawKeys()->Get<VectorKey<3>>(0).reserved, 0xDEADBEEFu);
    EXPECT_EQ(loaded->GetRawKeys()->Get<VectorKey<3>>(1).value[2], 6.0f);
  }
  // The key type (13 bytes before the parameter ID) and the key count (9
  // bytes after it, past the sub-track count and the has-raw byte).
  size_t at = 0;
  // Steps byte by byte, since the one-byte fields in the stream leave the ID at no particular
  // alignment. If the value occurred more than once the last match would win, and an offset of 0
  // stands for not found.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    int32_t value;
    std::memcpy(&value, bytes.data() + i, 4);
    if (value == 0x13572468) at = i;
  }
  ASSERT_NE(at, 0u);
  // Keys begin 13 bytes after the ID's offset, so the fourth case takes the smallest count whose
  // 20-byte records cannot fit in what remains: with 100 bytes left it gives 100 / 20 + 1 = 6.
  // With the largest count the size in bytes no longer fits in 32 bits, so a wrapped product must
  // not pass as a small one.
  const struct {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {{"key type 7", at - 13, 7}, {"key type -1", at - 13, -1}, {"count -1", at + 9, -1},
               {"count just past the bytes", at + 9, static_cast<int32_t>((bytes.size() - at - 13) / 20 + 1)},
               {"count 2^31-1", at + 9, INT32_MAX}};
  for (const auto& c : cases) {
    // Each case patches a fresh copy, so exactly one field is wrong and a refusal can be put down
    // to it.
    Bytes patched = bytes;
    Patch32(patched, c.at, static_cast<uint32_t>(c.value));
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, patched, patched.size())) << c.what;
  }
  ExpectEveryCutFailsOrEndsAtARecord({root.Get()});
  // Dumps as the float controller's.
  std::unique_ptr<DumpTree> node(v3->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 3);
  EXPECT_STREQ(node->GetLine(0), "OvkVector3VindController");
  EXPECT_STREQ(node->GetLine(1), "raw key count = 2");
  root->DetachController(v2.Get());
  root->DetachController(v3.Get());
}

// --- Euler rotation ---

TEST(EulerRotation, AxisOrdersTable) {
  // The products spell out the expected order of factors. Where z is 0 its factor is the identity
  // and drops out, which is why order 0 appears as Ry·Rx and order 5 as Rx·Ry. The angles 0.3,
  // -0.7 and 1.1 are all different and non-zero, so two orders cannot pass for each other. Orders
  // 7 and 255 fall back to order 0.
  const float q = PI / 2.0f;
  const struct {
    const char* what;
    uint8_t order;
    float x, y, z;
    Matrix3f expected;
  } cases[] = {
      {"order 0, quarter turn about X", 0, q, 0, 0, About(0, q)},
      {"order 5: Rx·Ry", 5, q, q, 0, About(0, q) * About(1, q)},
      {"order 0: Ry·Rx", 0, q, q, 0, About(1, q) * About(0, q)},
      {"order 0: Rz·Ry·Rx", 0, 0.3f, -0.7f, 1.1f, About(2, 1.1f) * About(1, -0.7f) * About(0, 0.3f)},
      {"order 1: Ry·Rz·Rx", 1, 0.3f, -0.7f, 1.1f, About(1, -0.7f) * About(2, 1.1f) * About(0, 0.3f)},
      {"order 2: Rx·Rz·Ry", 2, 0.3f, -0.7f, 1.1f, About(0, 0.3f) * About(2, 1.1f) * About(1, -0.7f)},
      {"order 3: Rz·Rx·Ry", 3, 0.3f, -0.7f, 1.1f, About(2, 1.1f) * About(0, 0.3f) * About(1, -0.7f)},
      {"order 4: Ry·Rx·Rz", 4, 0.3f, -0.7f, 1.1f, About(1, -0.7f) * About(0, 0.3f) * About(2, 1.1f)},
      {"order 7 acts as 0", 7, 0.3f, -0.7f, 1.1f, About(2, 1.1f) * About(1, -0.7f) * About(0, 0.3f)},
      {"order 255 acts as 0", 255, q, q, 0, About(1, q) * About(0, q)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectMatrix(EulerVindController::Rotation(c.order, c.x, c.y, c.z).ToMatrix3(), c.expected);
  }
  const Quaternion quarter = EulerVindController::Rotation(0, q, 0, 0);
  // The sign is dropped because both signs mean the same rotation. A quarter turn has cos 45° =
  // sin 45° = sqrt(0.5) in w and x.
  EXPECT_NEAR(std::fabs(quarter.w), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(std::fabs(quarter.x), std::sqrt(0.5f), 1e-6f);
}

// --- compounds ---

TEST_F(CompoundVindTest, EulerSubTracksWriteTheirAxesAndTheCompoundTheRotation) {
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  CountedRef<EulerVindController> euler(new EulerVindController);
  euler->SetParamID(kRotate);
  euler->SetPlayerLink(1);
  euler->angleX = 0.3f;
  euler->angleZ = 0.1f;
  node->AttachController(euler.Get());
  // A new compound already reports three slots, before a sub-track has been set.
  ASSERT_EQ(euler->SubTrackCount(), 3);
  // Only the Y sub-track: X and Z keep their stored values.
  auto y = Axis(euler.Get(), CompoundVindController::Y_PARAMETER, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  // The position in the list is the axis, X, Y, Z, and a null leaves that axis to its stored
  // angle.
  euler->SetSubTracks({nullptr, y.Get(), nullptr});
  // Exporting a compound succeeds without publishing a parameter of its own; only its sub-tracks
  // appear in the set, so each has to be exported by itself.
  EXPECT_EQ(Export(euler.Get()), 0);
  EXPECT_EQ(set->find_parameter(euler->GetId(), kRotate), nullptr);
  ASSERT_EQ(Export(y.Get()), 0);
  // The sub-track's target is the compound, yet its track is named after the node that the
  // compound drives.
  EXPECT_STREQ(y->GetTrackName(), "Box");
  // One update of the compound covers both steps: the Y track writes 0.5 into angleY, then the
  // rotation is built from (0.3, 0.5, 0.1). In the other order the node would get the previous Y
  // angle.
  Update(euler.Get(), 0.5f);
  EXPECT_FLOAT_EQ(euler->angleX, 0.3f);
  EXPECT_NEAR(euler->angleY, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(euler->angleZ, 0.1f);
  ExpectMatrix(node->localRotate.ToMatrix3(), EulerVindController::Rotation(0, 0.3f, 0.5f, 0.1f).ToMatrix3());
  // The forwarders reach the present sub-track and pass over missing ones.
  EXPECT_EQ(euler->GetRawKeysY(), y->GetRawKeys());
  EXPECT_EQ(euler->GetRawKeysX(), nullptr);
  EXPECT_EQ(euler->GetKeyTypeY(), VindController::LINEAR);
  EXPECT_EQ(euler->GetKeyTypeZ(), 0);
  // Z and X have no sub-track here, so these two setters have nothing to change and must simply
  // return.
  euler->SetKeyTypeZ(VindController::HOLD);
  euler->SetRawKeysX(Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 1.0f}}));
  euler->SetAngleX(0.25f);
  EXPECT_EQ(euler->GetAngleX(), 0.25f);
  // AxisOrder returns a reference, so assigning to the call changes the stored field.
  euler->AxisOrder() = 3;
  EXPECT_EQ(euler->axisOrder, 3);
  node->DetachController(euler.Get());
}

TEST_F(CompoundVindTest, StoredAnglesAndIntegersAreWrittenWithThePlayerLinkOnly) {
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  node->localRotate = Quaternion::IDENTITY;
  CountedRef<EulerVindController> euler(new EulerVindController);
  euler->SetParamID(kRotate);
  euler->angleZ = PI / 2.0f;
  node->AttachController(euler.Get());
  // The player link has not been set yet, so the quarter turn stored in angleZ must not reach the
  // node.
  Update(euler.Get(), 0.0f);
  EXPECT_EQ(node->localRotate, Quaternion::IDENTITY);
  euler->SetPlayerLink(1);
  Update(euler.Get(), 0.0f);
  ExpectMatrix(node->localRotate.ToMatrix3(), About(2, PI / 2.0f));
  // Every update, also without a published context.
  euler->angleZ = PI;
  euler->Update(3.0f);
  ExpectMatrix(node->localRotate.ToMatrix3(), About(2, PI));
  // With the controller inactive the new angle of 0 must not be written, and the node keeps the
  // half turn.
  euler->active = false;
  euler->angleZ = 0.0f;
  euler->Update(3.0f);
  ExpectMatrix(node->localRotate.ToMatrix3(), About(2, PI));
  node->DetachController(euler.Get());

  // IVector3: three integers into an Int3 member, unchanged; the X sub-track
  // writes its integer field.
  CountedRef<TestNode> target(new TestNode);
  target->SetName("Target");
  int32_t member[3] = {0, 0, 0};
  ASSERT_TRUE(target->AddParameter(800, member, ParamKind::Int3));
  CountedRef<IVector3VindController> ints(new IVector3VindController);
  ints->SetParamID(800);
  ints->SetPlayerLink(1);
  // INT32_MAX has no exact float form and would round up to 2147483648, so it comes through
  // unchanged only if the integers never pass through a float.
  ints->y = -7;
  ints->z = INT32_MAX;
  target->AttachController(ints.Get());
  auto x = Drive<IntVindController>(ints.Get(), CompoundVindController::X_PARAMETER,
                                    Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 42.0f}}), VindController::HOLD);
  ints->SetSubTracks({x.Get(), nullptr, nullptr});
  ASSERT_EQ(Export(x.Get()), 0);
  // The X track turns its key value 42.0 into the integer 42 in the compound's x; the compound
  // then copies x, y and z into the member.
  Update(ints.Get(), 0.5f);
  EXPECT_EQ(member[0], 42);
  EXPECT_EQ(member[1], -7);
  EXPECT_EQ(member[2], INT32_MAX);
  EXPECT_EQ(ints->GetX(), 42);
  target->DetachController(ints.Get());
}

// A compound offers its three fields as parameters 992 to 994, and a lookup must match both ID and
// kind. Other IDs still go to the object's ordinary parameter map, as ID 5 shows.
TEST_F(CompoundVindTest, FieldsAnswerOnlyTheirOwnIdsAndKinds) {
  CountedRef<EulerVindController> euler(new EulerVindController);
  CountedRef<IVector3VindController> ints(new IVector3VindController);
  float other = 0.0f;
  ASSERT_TRUE(euler->AddParameter(5, &other, ParamKind::Float));
  const struct {
    const char* what;
    Object* object;
    int32_t id;
    ParamKind kind;
    void* expected;
  } cases[] = {
      {"Euler X", euler.Get(), 992, ParamKind::Float, &euler->angleX},
      {"Euler Y", euler.Get(), 993, ParamKind::Float, &euler->angleY},
      {"Euler Z", euler.Get(), 994, ParamKind::Float, &euler->angleZ},
      {"Euler X as int", euler.Get(), 992, ParamKind::Int32, nullptr},
      {"Euler 991", euler.Get(), 991, ParamKind::Float, nullptr},
      {"Euler 995", euler.Get(), 995, ParamKind::Float, nullptr},
      {"Euler ordinary map", euler.Get(), 5, ParamKind::Float, &other},
      {"IVector3 X", ints.Get(), 992, ParamKind::Int32, &ints->x},
      {"IVector3 Z", ints.Get(), 994, ParamKind::Int32, &ints->z},
      {"IVector3 Y as float", ints.Get(), 993, ParamKind::Float, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.object->FindParameter(c.id, c.kind), c.expected) << c.what;

  // Sub-tracks on other IDs find no field and write nothing.
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  euler->SetParamID(kRotate);
  euler->SetPlayerLink(1);
  node->AttachController(euler.Get());
  auto off = Axis(euler.Get(), 995, {{0.0f, 2.0f}});
  // The rotation ID names a member of the node, not a field of the compound, so a sub-track using
  // it finds no target although the compound itself uses the same ID.
  auto rotate = Axis(euler.Get(), kRotate, {{0.0f, 2.0f}});
  euler->SetSubTracks({off.Get(), rotate.Get(), nullptr});
  platform::DebugCapture capture;
  ASSERT_EQ(Export(off.Get()), 0);
  ASSERT_EQ(Export(rotate.Get()), 0);
  Update(euler.Get(), 0.5f);
  EXPECT_EQ(euler->angleX, 0.0f);
  EXPECT_EQ(euler->angleY, 0.0f);
  EXPECT_EQ(euler->angleZ, 0.0f);
  EXPECT_EQ(other, 0.0f);
  // The compound's own write goes on as usual, and three zero angles give the identity.
  ExpectMatrix(node->localRotate.ToMatrix3(), Matrix3f::IDENTITY);
  node->DetachController(euler.Get());
}

TEST_F(CompoundVindTest, TimeRangeNamesAndDumps) {
  CountedRef<EulerVindController> euler(new EulerVindController);
  // Without sub-tracks the range stays inverted, minimum above maximum, so the first real range
  // merged into it replaces both ends.
  euler->ComputeTimeRange();
  EXPECT_EQ(euler->minTime, FLT_MAX);
  EXPECT_EQ(euler->maxTime, -FLT_MAX);
  // Sub-tracks whose keys all lie before 0 s keep their own maximum.
  auto x = Axis(euler.Get(), 992, {{-3.0f, 0.0f}, {-2.0f, 0.0f}});
  // The later key comes first on purpose: the range has to come from scanning the keys, not from
  // taking the first and last. Merged with -3 to -2 from X, the result is -4 to -1.5; a maximum
  // that started at 0 would wrongly stay 0.
  auto z = Axis(euler.Get(), 994, {{-1.5f, 0.0f}, {-4.0f, 0.0f}});
  euler->SetSubTracks({x.Get(), nullptr, z.Get()});
  euler->ComputeTimeRange();
  EXPECT_EQ(euler->minTime, -4.0f);
  EXPECT_EQ(euler->maxTime, -1.5f);
  EXPECT_EQ(z->maxTime, -1.5f);

  // Before a name is set, index 1 gives "? X". Once there is a name the index picks the letter,
  // and an index outside 0 to 2 gives an empty string.
  EXPECT_EQ(euler->SubTrackName(1), "? X");
  euler->SetName("Spin");
  const struct {
    int32_t axis;
    const char* name;
  } names[] = {{0, "Spin X"}, {1, "Spin Y"}, {2, "Spin Z"}, {3, ""}, {-1, ""}};
  for (const auto& n : names) EXPECT_EQ(euler->SubTrackName(n.axis), n.name) << n.axis;
  // A name longer than any fixed buffer comes back whole.
  const std::string long_name(1000, 'n');
  euler->SetName(long_name.c_str());
  EXPECT_EQ(euler->SubTrackName(2), long_name + " Z");

  // The dump shows the order as stored, even though 9 is none of the six orders and is not mapped
  // to 0 here.
  euler->axisOrder = 9;
  std::unique_ptr<DumpTree> node(euler->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 2);
  EXPECT_STREQ(node->GetLine(1), "ordering = 9");
  ASSERT_EQ(node->ChildCount(), 1);
  CountedRef<IVector3VindController> ints(new IVector3VindController);
  node.reset(ints->BuildDumpTree(true));
  EXPECT_EQ(node->LineCount(), 1);
  EXPECT_STREQ(node->GetLine(0), "OvkIVector3VindController");
  EXPECT_EQ(node->ChildCount(), 1);
  // Matches the export of a compound, which leaves no parameter of its own in the set.
  EXPECT_EQ(ints->BuildPlayerParameter(), nullptr);
  EXPECT_FALSE(ints->ReservedQuery());
  euler->DetachController(z.Get());
  euler->DetachController(x.Get());
}

// Saves compounds that link to themselves and to each other. The links must survive the stream
// unchanged, while updates and time ranges must not follow them, or they would never return.
TEST_F(CompoundVindTest, StreamsCarryTheFieldsAndCompoundLinksNeverRecurse) {
  CountedRef<Node> root(new Node);
  root->SetName("Root");
  CountedRef<EulerVindController> euler(new EulerVindController);
  euler->axisOrder = 200;
  euler->angleX = 1.0f;
  euler->angleY = -2.0f;
  euler->angleZ = 0.5f;
  euler->SetParamID(kRotate);
  euler->SetPlayerLink(1);
  CountedRef<IVector3VindController> ints(new IVector3VindController);
  ints->x = 1;
  ints->y = -2;
  ints->z = INT32_MIN;
  ints->SetPlayerLink(1);
  auto axis = Axis(euler.Get(), 993, {{0.0f, 0.25f}});
  // Links to compounds, the Euler controller itself among them.
  euler->SetSubTracks({euler.Get(), axis.Get(), ints.Get()});
  // Together with the line above this makes two self-links and a cycle between the two compounds.
  ints->SetSubTracks({euler.Get(), ints.Get(), nullptr});
  root->AttachController(euler.Get());
  root->AttachController(ints.Get());
  // One byte for the axis order and three 4-byte angles make 13; the integer triple has no order
  // byte and takes 12.
  EXPECT_EQ(euler->StreamBytes(), euler->VindController::StreamBytes() + 13);
  EXPECT_EQ(ints->StreamBytes(), ints->VindController::StreamBytes() + 12);
  EXPECT_EQ(euler->MemoryBytes(), static_cast<int32_t>(sizeof(EulerVindController)));
  ExpectStreamRoundTrip({root.Get()});
  const Bytes bytes = SaveBytes({root.Get()});
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* node = ObjectCast<Node>(stream.TopLevelAt(0));
    ASSERT_NE(node, nullptr);
    auto* e = ObjectCast<EulerVindController>(node->FindVindController(kRotate));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->axisOrder, 200);
    EXPECT_EQ(e->angleY, -2.0f);
    // The links stay as stored, but only the ordinary one serves.
    ASSERT_EQ(e->SubTrackCount(), 3);
    // GetSubTrack returns the link as stored, whereas SubTrack returns null for a link to a
    // compound. Code that walks into sub-tracks has to use the second, or it would run round the
    // cycle.
    EXPECT_EQ(e->GetSubTrack(0), e);
    EXPECT_EQ(e->SubTrack(0), nullptr);
    EXPECT_NE(ObjectCast<FloatVindController>(e->SubTrack(1)), nullptr);
    EXPECT_EQ(e->SubTrack(2), nullptr);
    IVector3VindController* i = nullptr;
    // This controller was given no parameter ID, so it is found by walking the node's controller
    // list and testing types.
    for (Controller* c = node->FirstController(); c; c = c->GetNext())
      if (auto* found = ObjectCast<IVector3VindController>(c)) i = found;
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->z, INT32_MIN);
    // Updates end: the compound links are passed over.
    e->Update(0.0f);
    i->Update(0.0f);
    e->ComputeTimeRange();
    // Order 200 acts as order 0.
    ExpectMatrix(node->localRotate.ToMatrix3(), EulerVindController::Rotation(0, 1.0f, -2.0f, 0.5f).ToMatrix3());
  }
  ExpectEveryCutFailsOrEndsAtARecord({root.Get()});
  root->DetachController(ints.Get());
  root->DetachController(euler.Get());
}

}  // namespace
