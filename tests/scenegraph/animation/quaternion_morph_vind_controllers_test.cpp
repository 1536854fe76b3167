/*
 * Exercises two keyframe controllers, one turning a node by quaternion keys and one morphing a
 * mesh between vertex targets, through binding, playback, player data and object streams. Raw keys
 * in seconds go into a controller; a bind, or a first update under a published context, turns them
 * into a track in ticks, and updates write the track's value to the controlled object. Streams
 * carry the raw keys while player data carries the finished track, so the two routes are checked
 * apart. Tests detach their controllers before the fixture compares the count of live objects.
 */
#include "scenegraph/animation/quaternion_morph_vind_controllers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/time_context.h"
#include "platform/debug.h"
#include "platform/message_box.h"
#include "plugins/sceneplayer/scene_time.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/timing_warning.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/animation/track_test_support.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/temp_folder.h"

namespace {

using track_test::Bytes;

Quaternion AboutZ(float angle) { return Quaternion::FromAxisAngle(angle, Vector3f(0, 0, 1)); }
const Quaternion kQuarterZ = AboutZ(HALF_PI);
const Quaternion kEighthTurn(0.9238795f, 0.0f, 0.0f, 0.3826834f);

// The record is filled by position: time, w, x, y, z, spins, ease in, ease out, then tension,
// continuity and bias. Reordering the fields of QuatRawKey would shift values here without a
// compile error, since nearly all of them are floats. Spins stay 0; a test that needs them writes
// the record out itself.
QuatRawKey RotationKey(float time, const Quaternion& q, float ease_in = 0.0f, float ease_out = 0.0f) {
  return QuatRawKey{time, q.w, q.x, q.y, q.z, 0, ease_in, ease_out, 0.0f, 0.0f, 0.0f};
}

// The container is tagged LINEAR whatever the test plays; the key type that decides the track is
// set on the controller. Records keep the order given, sorted or not, so sorting is left to the
// bind.
std::unique_ptr<RawKeys> RotationKeys(const std::vector<QuatRawKey>& records) {
  auto keys = std::make_unique<RawKeys>(VindController::LINEAR, kQuatKeySizes, static_cast<int32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) keys->Set(static_cast<int32_t>(i), records[i]);
  return keys;
}

// Tension, continuity, bias and the in and out values keep whatever MorphRawKey starts with. An
// empty weight list is allowed and is used by several tests as an edge case.
MorphRawKey MorphKey(float time, std::vector<float> weights) {
  MorphRawKey key;
  key.time = time;
  key.weights = std::move(weights);
  return key;
}

std::unique_ptr<MorphRawKeys> MorphKeys(std::vector<MorphRawKey> keys) {
  return std::make_unique<MorphRawKeys>(std::move(keys));
}

// Returns a counted reference, so one container can serve as a target of several controllers, or
// as a mesh's own vertices and a target at once. The stream test depends on that sharing.
CountedRef<SmartVector3fDataContainer> Points(const std::vector<Vector3f>& points) {
  CountedRef<SmartVector3fDataContainer> container(new SmartVector3fDataContainer);
  container->SetCount(static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) (*container)[static_cast<int32_t>(i)] = points[i];
  return container;
}

// A mesh of two points, both at the origin.
CountedRef<TriMesh> TwoPointMesh() {
  // Vertices and vertexQuantity are set separately and have to agree. There are no normals or
  // triangles, so a morph of this mesh has only positions to write.
  CountedRef<TriMesh> mesh(new TriMesh);
  mesh->vertices = Points({{0, 0, 0}, {0, 0, 0}});
  mesh->vertexQuantity = 2;
  return mesh;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. Expected values must therefore lie in the same hemisphere as the result.
void ExpectNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.w, b.w, tolerance);
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Only the top objects are inserted; children, controllers and shared data are reached from them.
// The check is an EXPECT because ASSERT needs a function that returns void, so after a failed save
// the caller still gets a buffer, empty if size stayed 0.
Bytes SaveStream(std::initializer_list<Object*> top) {
  ObjectStream stream;
  for (Object* object : top) stream.Insert(object);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size));
  return Bytes(buffer.get(), buffer.get() + size);
}

// 120 beats per minute, b 4, c 2: 2048 ticks per second, a tick quantum of
// 64 (0.03125 s). Each test leaves as many live objects as it found.
class OwnTrackVindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    // Counted after the classes are registered, so anything registration leaves alive is part of
    // the starting count and is not reported as a leak.
    live_ = Object::LiveCount();
    // Two contexts share one clock: bind is the one passed to BindPlayerResources, render is the
    // one published around updates. Keeping them apart lets a test build a track by either route.
    bind.InitForExport(nullptr, &time);
    render.InitForRender(nullptr, &time, nullptr);
    TimingWarning::Reset();
  }
  void TearDown() override {
    TimingWarning::Reset();
    TimingWarning::SetBoxHook(nullptr);
    // TearDown runs after the test body has returned, so its counted references are already
    // released here. A controller left attached, or a child left in a cycle, would show up as a
    // difference.
    EXPECT_EQ(Object::LiveCount(), live_);
  }

  // A node turned by a linked quaternion controller on its rotation.
  CountedRef<QuaternionVindController> Turn(Node* node, int32_t key_type, std::vector<QuatRawKey> keys) {
    // The returned reference is the test's own, and the node gets the controller through
    // AttachController, so the test has to detach it before leaving. Raw keys are installed even
    // for an empty list; a test that wants none calls SetRawKeys(nullptr) afterwards.
    CountedRef<QuaternionVindController> controller(new QuaternionVindController);
    controller->SetName("Turn");
    controller->SetParamID(Spatial::kLocalRotateId);
    controller->SetKeyType(key_type);
    controller->SetPlayerLink(1);
    controller->SetRawKeys(RotationKeys(keys));
    node->AttachController(controller.Get());
    return controller;
  }
  // The mesh morphed between targets by a linked morph controller.
  CountedRef<MorphVindController> Morph(TriMesh* mesh, int32_t key_type, std::vector<MorphRawKey> keys,
                                        MorphTargets targets) {
    // No parameter ID is set: the morph writes the vertices of the mesh it is attached to. Each
    // weight of a key stands for the target at the same index, so the order of targets matters.
    CountedRef<MorphVindController> controller(new MorphVindController);
    controller->SetName("Morph");
    controller->SetKeyType(key_type);
    controller->SetPlayerLink(1);
    controller->SetRawKeys(MorphKeys(std::move(keys)));
    controller->Targets() = std::move(targets);
    mesh->AttachController(controller.Get());
    return controller;
  }
  // The context is both published for the length of the call and passed as an argument. The result
  // is 0 on success and also when there is nothing to bind, so tests look at GetTrack to tell the
  // two apart.
  int32_t Bind(Object* object) {
    PlayerContextScope published(&bind);
    return object->BindPlayerResources(&bind);
  }
  // Update takes only seconds, so the controller gets its time settings from the published
  // context. Without this scope an unbound controller builds no track, which the loaded scene test
  // checks by calling Update directly.
  void Update(Controller* controller, float seconds) {
    PlayerContextScope published(&render);
    controller->Update(seconds);
  }

  // Both contexts are given the address of this clock. It is declared before them so that it is
  // destroyed after them.
  TimeContextC time{120, 4, 2};
  PlayerContext bind;
  PlayerContext render;

 private:
  int32_t live_ = 0;
};

TEST_F(OwnTrackVindTest, QuaternionKeyTypesBuildSlerpOrEasedSquadTracks) {
  const struct {
    int32_t key_type, kind;
    float ease;           // ease in and out of both records
    float at_quarter;     // the parameter a quarter of the way, after easing
  } cases[] = {{VindController::LINEAR, 2, 0.5f, 0.25f},  // linear keys ignore the stored eases
               {VindController::BEZIER, 2, 0.5f, 0.25f},
               {VindController::TCB, 4, 0.0f, 0.25f},
               {VindController::TCB, 4, 0.5f, 0.125f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key_type << " ease " << c.ease);
    CountedRef<Node> node(new Node);
    // The records are given latest first. The track must still hold tick 0 as key 0 and tick 1024
    // (0.5 s at 2048 ticks per second) as key 1, which shows that the bind sorts them.
    auto turn = Turn(node.Get(), c.key_type,
                     {RotationKey(0.5f, kQuarterZ, c.ease, c.ease), RotationKey(0.0f, Quaternion::IDENTITY, c.ease, c.ease)});
    // Type 2 reaches the track as it is, while the unknown type 9 arrives as 1, the type that
    // holds the end value.
    turn->SetORT(VindController::BEFORE, 2);
    turn->SetORT(VindController::AFTER, 9);
    EXPECT_EQ(Bind(turn.Get()), 0);
    QuatTrackC* track = turn->GetTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetKind(), c.kind);
    EXPECT_EQ(track->GetORTBefore(), 2);
    EXPECT_EQ(track->GetORTAfter(), 1);
    ASSERT_EQ(track->KeyCount(), 2);
    EXPECT_EQ(track->GetKey(0)->GetTime(), 0);
    EXPECT_EQ(track->GetKey(1)->GetTime(), 1024);
    // 0.25 s is tick 512, half of the segment. Equal eases leave the middle in place: with both at
    // 0.5 the eased value is 1 * (2 * 0.5 - 0.5) = 0.5. All rows therefore agree here, and only
    // the next time tells them apart.
    Update(turn.Get(), 0.25f);
    ExpectNear(node->localRotate, kEighthTurn);
    // 0.125 s is tick 256, a quarter of the segment. With eases of 0.5 the TCB track maps it to
    // 0.25 * 0.25 / 0.5 = 0.125, while the slerp rows stay at 0.25. With two keys and no TCB
    // values squad follows the same arc as slerp, so Slerp can serve as the reference for both
    // kinds.
    Update(turn.Get(), 0.125f);
    ExpectNear(node->localRotate, Quaternion::Slerp(c.at_quarter, Quaternion::IDENTITY, kQuarterZ));
    Update(turn.Get(), 0.5f);
    // Exact equality, since at a key's own tick the track returns the stored value and does not
    // compute it.
    EXPECT_EQ(node->localRotate, kQuarterZ);
    node->DetachController(turn.Get());
  }
}

// The TCB values of the records reach the track's keys only for TCB keys:
// a hold or linear track keeps them zero.
TEST_F(OwnTrackVindTest, OnlyTcbKeysCarryTheirTcbValuesIntoTheTrack) {
  for (const int32_t key_type : {VindController::HOLD, VindController::LINEAR, VindController::TCB}) {
    SCOPED_TRACE(key_type);
    CountedRef<Node> node(new Node);
    QuatRawKey first{0.0f, 1, 0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // The five values differ from one another and from those of the first key, so two swapped
    // fields or a key read from the wrong record would fail a check below.
    QuatRawKey second{0.5f, kQuarterZ.w, 0, 0, kQuarterZ.z, 1, 0.6f, 0.7f, -0.3f, -0.4f, -0.5f};
    auto turn = Turn(node.Get(), key_type, {first, second});
    ASSERT_EQ(Bind(turn.Get()), 0);
    QuatTrackC* track = turn->GetTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->KeyCount(), 2);
    const bool tcb = key_type == VindController::TCB;
    const QuatKeyC* key = track->GetKey(1);
    EXPECT_EQ(key->GetEaseIn(), tcb ? 0.6f : 0.0f);
    EXPECT_EQ(key->GetEaseOut(), tcb ? 0.7f : 0.0f);
    EXPECT_EQ(key->GetTension(), tcb ? -0.3f : 0.0f);
    EXPECT_EQ(key->GetContinuity(), tcb ? -0.4f : 0.0f);
    EXPECT_EQ(key->GetBias(), tcb ? -0.5f : 0.0f);
    // Spins are checked outside the TCB condition: they are copied for hold and linear keys too,
    // unlike the eases and the tension, continuity and bias.
    EXPECT_EQ(key->GetSpins(), 1);
    EXPECT_EQ(track->GetKey(0)->GetTension(), tcb ? 0.3f : 0.0f);
    node->DetachController(turn.Get());
  }
}

// Past its range a morph track repeats it by its out-of-range types: keys
// at 0.25 s and 0.75 s (ticks 512 and 1536), before and after type 2.
// 0.125 s maps to tick 1280 and 0.875 s to tick 768, three quarters and a
// quarter of the way from target 0 to target 1.
TEST_F(OwnTrackVindTest, AMorphTrackRepeatsItsRangeOnBothSides) {
  const MorphTargets targets = {Points({{1, 0, 0}}), Points({{3, 0, 0}})};
  CountedRef<TriMesh> mesh(new TriMesh);
  mesh->vertices = Points({{0, 0, 0}});
  mesh->vertexQuantity = 1;
  auto morph = Morph(mesh.Get(), VindController::TCB, {MorphKey(0.25f, {1.0f, 0.0f}), MorphKey(0.75f, {0.0f, 1.0f})},
                     targets);
  // The helper does not derive the range from the keys, so it is set by hand to their first and
  // last time, the same values ComputeTimeRange gives for such keys.
  morph->minTime = 0.25f;
  morph->maxTime = 0.75f;
  morph->SetORT(VindController::BEFORE, 2);
  morph->SetORT(VindController::AFTER, 2);
  ASSERT_EQ(Bind(morph.Get()), 0);
  // The last two rows lie more than half a range past the end. 1.375 s is tick 2816, which less
  // two ranges of 1024 is 768, a quarter of the way, so x is 1.5. 1.25 s is tick 2560, which folds
  // to 512: a whole number of ranges lands on the first key, x = 1, and not on the last, x = 3.
  const struct {
    float seconds, x;
  } cases[] = {{0.5f, 2.0f}, {0.125f, 2.5f}, {0.875f, 1.5f}, {1.375f, 1.5f}, {1.25f, 1.0f}};
  for (const auto& c : cases) {
    Update(morph.Get(), c.seconds);
    EXPECT_NEAR((*mesh->vertices)[0].x, c.x, 1e-6f) << c.seconds;
  }
  mesh->DetachController(morph.Get());
}

TEST_F(OwnTrackVindTest, BindKeepsTheRawKeysAndTheDumpShowsBoth) {
  CountedRef<Node> node(new Node);
  auto turn = Turn(node.Get(), VindController::TCB,
                   {RotationKey(0.0f, Quaternion::IDENTITY), RotationKey(0.0625f, kQuarterZ), RotationKey(0.125f, Quaternion::IDENTITY)});
  // The dump is built afresh on each call, so the same lambda shows the state before and after the
  // bind. The key times are multiples of 0.03125 s, so all three keys pass the timing check.
  const auto lines = [&] {
    std::unique_ptr<DumpTree> dump(turn->BuildDumpTree(true));
    std::vector<std::string> out;
    for (int32_t i = 0; i < dump->LineCount(); ++i) out.push_back(dump->GetLine(i));
    EXPECT_EQ(dump->ChildCount(), 1);
    return out;
  };
  EXPECT_EQ(lines(), (std::vector<std::string>{"OvkQuaternionVindController <Turn>", "raw key count = 3", "vind key count = 0"}));
  EXPECT_EQ(Bind(turn.Get()), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"OvkQuaternionVindController <Turn>", "raw key count = 3", "vind key count = 3"}));
  // Nothing to bind: no player link, or no raw keys; no context builds nothing.
  turn->SetPlayerLink(0);
  EXPECT_EQ(Bind(turn.Get()), 0);
  turn->SetPlayerLink(1);
  // Called directly because Bind passes the fixture's context. The result is 1, and the track of
  // three keys from the earlier bind is no longer there.
  EXPECT_EQ(turn->BindPlayerResources(nullptr), 1);
  EXPECT_EQ(turn->GetTrack(), nullptr);
  turn->SetRawKeys(nullptr);
  EXPECT_EQ(Bind(turn.Get()), 0);
  // Neither controller publishes a parameter.
  EXPECT_EQ(turn->ExportParameters(&bind), 0);
  EXPECT_EQ(turn->BuildPlayerParameter(), nullptr);
  node->DetachController(turn.Get());
}

TEST_F(OwnTrackVindTest, MorphKeysNameTargetsOrWeighThem) {
  const MorphTargets targets = {Points({{1, 0, 0}, {0, 1, 0}}), Points({{3, 0, 0}, {0, 3, 0}}),
                                Points({{5, 0, 0}, {0, 5, 0}})};
  // Linear keys name targets by their first weight, truncated; a key
  // without weights names target 0.
  CountedRef<TriMesh> mesh = TwoPointMesh();
  // The keys sit 0.0625 s apart, 128 ticks or two quanta, and cover the choices in turn: 2.7 gives
  // target 2, 1.2 gives target 1, and both the empty list and NAN give target 0. The 9.0 in the
  // first key is a second weight, which linear keys do not look at.
  auto linear = Morph(mesh.Get(), VindController::LINEAR,
                      {MorphKey(0.0f, {0.0f, 9.0f}), MorphKey(0.0625f, {2.7f}), MorphKey(0.125f, {1.2f}),
                       MorphKey(0.1875f, {}), MorphKey(0.25f, {NAN})},
                      targets);
  ASSERT_EQ(Bind(linear.Get()), 0);
  ChannelTrackC* track = linear->GetTrack();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetKind(), ChannelTrackC::kTargetKind);
  ASSERT_EQ(track->KeyCount(), 5);
  const int32_t named[] = {0, 2, 1, 0, 0};
  for (int32_t i = 0; i < 5; ++i) {
    // Linear keys are whole-number keys that hold a target index, while TCB keys hold a list of
    // floats. The cast checks the class as well as giving access to the value.
    auto* key = dynamic_cast<IntChannelKeyC*>(track->GetKey(i));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetValue(), named[i]) << i;
  }
  // 0.0625 s is the tick of the second key, which names target 2, so the vertices equal that
  // target exactly: 5 on the axis of each point.
  Update(linear.Get(), 0.0625f);
  EXPECT_EQ((*mesh->vertices)[0].x, 5.0f);
  EXPECT_EQ((*mesh->vertices)[1].y, 5.0f);
  mesh->DetachController(linear.Get());

  // A TCB track weighs the targets: two keys blend linearly.
  auto tcb = Morph(mesh.Get(), VindController::TCB, {MorphKey(0.0f, {1.0f, 0.0f}), MorphKey(0.5f, {0.0f, 1.0f})}, targets);
  ASSERT_EQ(Bind(tcb.Get()), 0);
  EXPECT_EQ(tcb->GetTrack()->GetKind(), ChannelTrackC::kWeightKind);
  // Halfway between the keys both weights are 0.5, so x is 0.5 * 1 + 0.5 * 3 = 2. The mesh still
  // holds 5 from the linear morph before, so the result also shows that the blend replaces the old
  // vertices and does not add to them.
  Update(tcb.Get(), 0.25f);
  EXPECT_NEAR((*mesh->vertices)[0].x, 2.0f, 1e-6f);
  EXPECT_NEAR((*mesh->vertices)[1].y, 2.0f, 1e-6f);
  // The raw keys stay after the bind.
  ASSERT_NE(tcb->GetRawKeys(), nullptr);
  EXPECT_EQ(tcb->GetRawKeys()->size(), 2u);
  mesh->DetachController(tcb.Get());

  // Hold keys have no key class: the track is built without keys.
  auto hold = Morph(mesh.Get(), VindController::HOLD, {MorphKey(0.0f, {1.0f})}, targets);
  ASSERT_EQ(Bind(hold.Get()), 0);
  EXPECT_EQ(hold->GetTrack()->GetKind(), 8);
  EXPECT_EQ(hold->GetTrack()->KeyCount(), 0);
  mesh->DetachController(hold.Get());

  // A controlled object that is no geometry is left alone.
  CountedRef<Node> node(new Node);
  CountedRef<MorphVindController> loose(new MorphVindController);
  loose->SetPlayerLink(1);
  loose->SetKeyType(VindController::TCB);
  loose->SetRawKeys(MorphKeys({MorphKey(0.0f, {1.0f})}));
  loose->Targets() = targets;
  node->AttachController(loose.Get());
  // Nothing was bound, so this update builds the track. The build does not depend on what the
  // controller is attached to; only writing the result needs geometry.
  Update(loose.Get(), 0.0f);
  ASSERT_NE(loose->GetTrack(), nullptr);
  node->DetachController(loose.Get());
}

TEST_F(OwnTrackVindTest, MorphedGeometryGetsDynamicBuffersAndNewNormals) {
  // A mesh with a triangle: its normal follows the blended vertices.
  CountedRef<TriMesh> mesh(new TriMesh);
  // Three vertices and one triangle. They start at one point, where the triangle has no area and
  // no normal, so the normals checked below can only come from the blended positions.
  mesh->Reallocate(3, 1);
  for (int32_t i = 0; i < 3; ++i) (*mesh->vertices)[i] = Vector3f(0, 0, 0);
  (*mesh->indices)[0] = 0;
  (*mesh->indices)[1] = 1;
  (*mesh->indices)[2] = 2;
  mesh->normals = Points({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  // Target 0 lies in the xy plane, with a normal along z, and target 1 in the xz plane, with a
  // normal along y. The checks take absolute values, so they hold for either winding.
  const MorphTargets targets = {Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Points({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}})};
  auto morph = Morph(mesh.Get(), VindController::TCB, {MorphKey(0.0f, {1.0f, 0.0f}), MorphKey(1.0f, {0.0f, 1.0f})}, targets);
  // Called once the morph controller is attached and before any update. The normals are expected
  // to be dynamic as well as the vertices, since a morph rewrites both.
  mesh->ChooseVboTypes();
  EXPECT_EQ(mesh->vertices->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
  EXPECT_EQ(mesh->normals->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
  // Never bound: the first update builds the track itself.
  Update(morph.Get(), 0.0f);
  ASSERT_NE(morph->GetTrack(), nullptr);
  EXPECT_NEAR(std::fabs((*mesh->normals)[0].z), 1.0f, 1e-6f);
  Update(morph.Get(), 1.0f);
  EXPECT_NEAR(std::fabs((*mesh->normals)[0].y), 1.0f, 1e-6f);
  mesh->DetachController(morph.Get());
}

// --- player data ---

// The object's player data chunk as the stream writes it, through a file.
Bytes SavedPlayerData(Object* top) {
  // The folder lives until the function returns, so the file is still there when it is read. The
  // saver is closed and gone before the read, so the bytes are complete. They start with the magic
  // and the outer chunk, the layout ReadBlock takes.
  const test_support::TempFolder folder;
  const std::string path = folder.file("own_track_player_data.bin");
  {
    ObjectStream stream;
    stream.Insert(top);
    FileSaverC saver;
    EXPECT_EQ(saver.open(path.c_str(), track_test::kMagic, 6), 0);
    saver.begin_chunk(track_test::kOuterChunk, 1);
    EXPECT_EQ(stream.SavePlayerData(saver), 0);
    saver.end_chunk();
    EXPECT_EQ(saver.close(), 0);
  }
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The objects must already exist and be reachable from top: player data fills in controllers and
// does not create them. The tests expect 1 from a load that runs to its end and 5 from one that a
// bad key count stops.
int LoadPlayerData(Object* top, const Bytes& bytes) {
  ObjectStream stream;
  stream.Insert(top);
  return track_test::ReadBlock(bytes, [&](FileLoaderC& loader) { return stream.LoadPlayerData(loader); });
}

// Chunk headers in order of appearance, with their depth.
struct ChunkS {
  // Depth 0 is a chunk per object, 1 the controller's own chunk, 2 the track, and 3 the track's
  // settings and keys.
  int32_t depth;
  uint32_t id, version;
};
void Walk(FileLoaderC& loader, int32_t depth, std::vector<ChunkS>& out) {
  // A nonzero result means that the current level has no further chunk. Each opened chunk is
  // closed before the next is tried, which takes the loader past any contents left unread.
  while (loader.open_chunk() == 0) {
    out.push_back({depth, loader.get_chunk_id(), loader.get_chunk_version()});
    // Chunks of version 100 belong to objects and start with the class name. It has to be read
    // first, or the nested open would take the characters of the name for a chunk header.
    if (loader.get_chunk_version() == 100) {
      char name[256];
      loader.read_string(name, sizeof name);
    }
    // The track's own chunks hold fields, not chunks.
    if (depth < 3) Walk(loader, depth + 1, out);
    loader.close_chunk();
  }
}

TEST_F(OwnTrackVindTest, PlayerDataNestsTheTrackAndPlaysTheSame) {
  CountedRef<Node> node(new Node);
  auto turn = Turn(node.Get(), VindController::TCB,
                   {RotationKey(0.0f, Quaternion::IDENTITY, 0.2f, 0.3f), RotationKey(0.0625f, kQuarterZ),
                    RotationKey(0.25f, AboutZ(2.0f), 0.5f, 0.1f)});
  ASSERT_EQ(Bind(turn.Get()), 0);
  const Bytes data = SavedPlayerData(node.Get());
  // The node's chunk is empty; the controller's nests the track's chunks.
  std::vector<ChunkS> chunks;
  ASSERT_EQ(track_test::ReadBlock(data, [&](FileLoaderC& loader) {
              Walk(loader, 0, chunks);
              return 0;
            }),
            0);
  const std::vector<std::tuple<int32_t, uint32_t, uint32_t>> expected = {
      {0, 0, 100}, {0, 1, 100}, {1, 0, 1}, {2, 4096, 1}, {3, 4096, 1}, {3, 8192, 1}};
  ASSERT_EQ(chunks.size(), expected.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(std::make_tuple(chunks[i].depth, chunks[i].id, chunks[i].version), expected[i]) << i;
  }

  // A second scene, never bound, takes the track from the data.
  CountedRef<Node> other(new Node);
  auto fresh = Turn(other.Get(), VindController::TCB, {});
  // The helper always installs a key container, so it is removed here. With no raw keys and no
  // bind, a track in this controller can only come from the player data.
  fresh->SetRawKeys(nullptr);
  ASSERT_EQ(LoadPlayerData(other.Get(), data), 1);
  ASSERT_NE(fresh->GetTrack(), nullptr);
  EXPECT_EQ(fresh->GetTrack()->KeyCount(), 3);
  // The times cover both sides of the keys (0 to 0.25 s), a key's own time and points between.
  // Equality is exact: the stored track has the same floats, so it must give the same bits.
  for (float s : {-0.5f, 0.0f, 0.03f, 0.1f, 0.2f, 0.3f}) {
    Update(turn.Get(), s);
    Update(fresh.Get(), s);
    EXPECT_EQ(other->localRotate, node->localRotate) << s;
  }
  // Chunk 0 of another version leaves the track; without the player link
  // nothing is read or written.
  const Bytes other_version = track_test::Block([&](FileSaverC& saver) {
    saver.begin_chunk(1, 100);
    saver.write_string("OvkQuaternionVindController");
    track_test::RawChunk(saver, 0, 2, {});
    saver.end_chunk();
  });
  EXPECT_EQ(LoadPlayerData(other.Get(), other_version), 1);
  EXPECT_EQ(fresh->GetTrack()->KeyCount(), 3);
  fresh->SetPlayerLink(0);
  const Bytes unlinked = SavedPlayerData(other.Get());
  EXPECT_LT(unlinked.size(), data.size());
  ASSERT_EQ(LoadPlayerData(other.Get(), data), 1);
  EXPECT_EQ(fresh->GetTrack()->KeyCount(), 3);
  node->DetachController(turn.Get());
  other->DetachController(fresh.Get());
}

TEST_F(OwnTrackVindTest, MorphPlayerDataCarriesOneWeightPerTarget) {
  const MorphTargets targets = {Points({{1, 0, 0}, {0, 1, 0}}), Points({{3, 0, 0}, {0, 3, 0}})};
  CountedRef<TriMesh> mesh = TwoPointMesh();
  // The first key has one weight for two targets. The bind has to fill it up, so that each key of
  // the track holds as many values as there are targets.
  auto morph = Morph(mesh.Get(), VindController::TCB,
                     {MorphKey(0.0f, {1.0f}), MorphKey(0.125f, {0.0f, 1.0f}), MorphKey(0.25f, {0.5f, 0.5f})}, targets);
  ASSERT_EQ(Bind(morph.Get()), 0);
  const Bytes data = SavedPlayerData(mesh.Get());
  CountedRef<TriMesh> other = TwoPointMesh();
  auto fresh = Morph(other.Get(), VindController::TCB, {}, targets);
  fresh->SetRawKeys(nullptr);
  ASSERT_EQ(LoadPlayerData(other.Get(), data), 1);
  ASSERT_NE(fresh->GetTrack(), nullptr);
  auto* first = dynamic_cast<FloatsChannelKeyC*>(fresh->GetTrack()->GetKey(0));
  ASSERT_NE(first, nullptr);
  // The missing second weight was written as 0.
  EXPECT_EQ(first->ValueCount(), 2);
  EXPECT_EQ(first->GetValue(1), 0.0f);
  for (float s : {0.0f, 0.05f, 0.125f, 0.2f, 0.4f}) {
    Update(morph.Get(), s);
    Update(fresh.Get(), s);
    EXPECT_EQ((*other->vertices)[0].x, (*mesh->vertices)[0].x) << s;
    EXPECT_EQ((*other->vertices)[1].y, (*mesh->vertices)[1].y) << s;
  }
  mesh->DetachController(morph.Get());
  other->DetachController(fresh.Get());
}

// --- lost animation ---

// A scene stored after its bind pass and read back without one (as a
// composition loads its own chunks) still animates, and stores the same.
TEST_F(OwnTrackVindTest, ALoadedSceneAnimatesWithoutABindAndSavesItsRawKeys) {
  CountedRef<Node> root(new Node);
  CountedRef<Node> bar(new Node);
  root->InsertChild(bar.Get());
  auto turn = Turn(bar.Get(), VindController::TCB,
                   {RotationKey(0.0f, Quaternion::IDENTITY), RotationKey(0.5f, kQuarterZ)});
  CountedRef<TriMesh> mesh = TwoPointMesh();
  root->InsertChild(mesh.Get());
  auto morph = Morph(mesh.Get(), VindController::LINEAR, {MorphKey(0.0f, {0.0f}), MorphKey(0.5f, {1.0f})},
                     {Points({{1, 0, 0}, {0, 1, 0}}), Points({{3, 0, 0}, {0, 3, 0}})});
  ASSERT_EQ(Bind(turn.Get()), 0);
  ASSERT_EQ(Bind(morph.Get()), 0);
  // Saved after both binds, to show that binding does not use up the raw keys: they are the only
  // animation data in these bytes, and the loaded controllers start with no track.
  const Bytes bytes = SaveStream({root.Get()});
  // Kept in scope to the end of the test, because the pointers taken from it below are plain and
  // hold no reference of their own.
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<Node>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  auto* loaded_bar = ObjectCast<Node>(loaded->ChildAt(0).Get());
  auto* loaded_mesh = ObjectCast<TriMesh>(loaded->ChildAt(1).Get());
  ASSERT_NE(loaded_bar, nullptr);
  ASSERT_NE(loaded_mesh, nullptr);
  auto* loaded_turn = ObjectCast<QuaternionVindController>(loaded_bar->FirstController());
  auto* loaded_morph = ObjectCast<MorphVindController>(loaded_mesh->FirstController());
  ASSERT_NE(loaded_turn, nullptr);
  ASSERT_NE(loaded_morph, nullptr);
  ASSERT_NE(loaded_turn->GetRawKeys(), nullptr);
  EXPECT_EQ(loaded_turn->GetRawKeys()->Count(), 2);
  EXPECT_EQ(loaded_turn->GetTrack(), nullptr);
  // Without a time context the update builds nothing.
  loaded_turn->Update(0.25f);
  EXPECT_EQ(loaded_turn->GetTrack(), nullptr);
  Update(loaded_turn, 0.25f);
  // The linear morph blends between the targets named by its two keys: at half of the segment x is
  // (1 + 3) / 2 = 2. The rotation stands at an eighth turn at the same time.
  Update(loaded_morph, 0.25f);
  ExpectNear(loaded_bar->localRotate, kEighthTurn);
  EXPECT_NEAR((*loaded_mesh->vertices)[0].x, 2.0f, 1e-6f);
  EXPECT_NEAR((*loaded_mesh->vertices)[1].y, 2.0f, 1e-6f);
  // Saved again: the same stream, raw keys included, once the original
  // stands at the same time (the rotation and the vertices are stored).
  const Bytes again = SaveStream({loaded});
  Update(turn.Get(), 0.25f);
  Update(morph.Get(), 0.25f);
  EXPECT_EQ(again, SaveStream({root.Get()}));
  root->RemoveChild(bar.Get());
  root->RemoveChild(mesh.Get());
  bar->DetachController(turn.Get());
  mesh->DetachController(morph.Get());
}

TEST_F(OwnTrackVindTest, AFirstUpdateWithBadTimingWarnsOnOneLineAndPlaysTheEmptyTrack) {
  std::vector<std::string> boxes;
  platform::set_message_box_recorder(
      [&boxes](const char* caption, const char* text, platform::BoxIcon) { boxes.push_back(std::string(caption) + text); });
  sceneplayer::begin_timing_pass();
  CountedRef<Node> bar(new Node);
  bar->SetName("Bar");
  // A rotation other than the identity to begin with, so the identity found later shows that the
  // empty track was played and the node was not just left alone.
  bar->localRotate = kQuarterZ;
  // 0.0312 s is about 63.9 ticks, not a multiple of the 64-tick quantum, so the key does not fall
  // on the time grid.
  auto turn = Turn(bar.Get(), VindController::LINEAR, {RotationKey(0.0312f, kQuarterZ)});
  const MorphTargets targets = {Points({{1, 0, 0}, {0, 1, 0}}), Points({{3, 0, 0}, {0, 3, 0}})};
  CountedRef<TriMesh> mesh = TwoPointMesh();
  // Two keys share time 0, and both put the full weight on target 1. Had they been used, x would
  // be 3; the expected 1 is target 0, the result of an empty track.
  auto morph = Morph(mesh.Get(), VindController::TCB, {MorphKey(0.0f, {0.0f, 1.0f}), MorphKey(0.0f, {0.0f, 1.0f})}, targets);
  std::string line;
  {
    // Captures only the two updates. Both tracks end up empty, yet the text is one line naming the
    // first controller, so the second adds no line of its own.
    platform::DebugCapture capture;
    Update(turn.Get(), 0.0f);
    Update(morph.Get(), 0.0f);
    line = capture.text();
  }
  // The recorder refers to the local list of boxes, so it is removed before any ASSERT can leave
  // the test and destroy that list.
  platform::set_message_box_recorder(nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(line,
            "Error: Animation track: Bar: Turn has invalid vindrake timing synchronization. You must export the scene "
            "from MAX with the same settings as you have in demo properties in vindrake.\n");
  // The tracks stay empty: the identity, and target 0's vertices.
  ASSERT_NE(turn->GetTrack(), nullptr);
  EXPECT_EQ(turn->GetTrack()->KeyCount(), 0);
  EXPECT_EQ(bar->localRotate, Quaternion::IDENTITY);
  ASSERT_NE(morph->GetTrack(), nullptr);
  EXPECT_EQ(morph->GetTrack()->KeyCount(), 0);
  EXPECT_EQ((*mesh->vertices)[0].x, 1.0f);
  // The bind pass keeps its box.
  TimingWarning::Reset();
  platform::set_message_box_recorder(
      [&boxes](const char* caption, const char* text, platform::BoxIcon) { boxes.push_back(std::string(caption) + text); });
  EXPECT_EQ(Bind(turn.Get()), 0);
  platform::set_message_box_recorder(nullptr);
  EXPECT_EQ(boxes.size(), 1u);
  bar->DetachController(turn.Get());
  mesh->DetachController(morph.Get());
}

// --- streams ---

TEST_F(OwnTrackVindTest, StreamsRoundTripWithKeysAndSharedTargets) {
  ExpectRegistryRoundTrips();
  CountedRef<Node> root(new Node);
  root->SetName("Root");
  auto turn = Turn(root.Get(), VindController::TCB,
                   {RotationKey(0.0f, Quaternion::IDENTITY, 0.1f, 0.2f), RotationKey(1.0f, kQuarterZ)});
  turn->SetORT(VindController::AFTER, 3);
  CountedRef<TriMesh> mesh = TwoPointMesh();
  root->InsertChild(mesh.Get());
  // The mesh's own vertices are also a target, and a second controller
  // shares the other one.
  CountedRef<SmartVector3fDataContainer> shared = Points({{2, 2, 2}, {1, 1, 1}});
  MorphRawKey key = MorphKey(0.5f, {0.25f, 0.75f});
  key.tension = 0.1f;
  key.continuity = 0.2f;
  key.bias = 0.3f;
  key.inA = 0.4f;
  key.inB = 0.5f;
  key.outA = 0.6f;
  key.outB = 0.7f;
  // The keys are out of order, 0.5 s before 0 s. The stream keeps that order, which is why the
  // first loaded key is the one at 0.5, and ComputeTimeRange still finds 0 to 0.5. The third
  // target is null, to show that an empty link survives the trip.
  auto morph = Morph(mesh.Get(), VindController::TCB, {key, MorphKey(0.0f, {})}, {mesh->vertices, shared, {}});
  auto second = Morph(mesh.Get(), VindController::LINEAR, {}, {shared});
  second->SetRawKeys(nullptr);
  // One byte tells whether raw keys follow and four hold their count, which makes 5, and each
  // quaternion key takes 44 bytes.
  EXPECT_EQ(turn->StreamBytes(), turn->VindController::StreamBytes() + 5 + 2 * 44);
  // A morph key takes 32 bytes of floats and a 4-byte weight count, then 4 bytes per weight: 36 +
  // 8 for the first key and 36 for the second. The targets add a 4-byte count and a 4-byte link
  // each.
  EXPECT_EQ(morph->StreamBytes(), morph->VindController::StreamBytes() + 5 + (36 + 8) + 36 + 4 + 3 * 4);
  // Without raw keys just the one byte is written, with no count. The target count and a single
  // link follow.
  EXPECT_EQ(second->StreamBytes(), second->VindController::StreamBytes() + 1 + 4 + 4);
  EXPECT_EQ(turn->MemoryBytes(), ObjectMemoryBytes<QuaternionVindController>(*turn) + 2 * 44);
  EXPECT_EQ(morph->MemoryBytes(),
            ObjectMemoryBytes<MorphVindController>(*morph) + 2 * static_cast<int32_t>(sizeof(MorphRawKey)) + 8);
  const std::vector<uint8_t> bytes = ExpectStreamRoundTrip({root.Get()});
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded_mesh = ObjectCast<TriMesh>(ObjectCast<Node>(stream.TopLevelAt(0))->ChildAt(0).Get());
  ASSERT_NE(loaded_mesh, nullptr);
  auto* loaded = ObjectCast<MorphVindController>(loaded_mesh->FirstController());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Targets().size(), 3u);
  // Compares addresses: the loaded target must be the very container the mesh uses, not a copy
  // with equal contents. The check on the second controller does the same for the target the two
  // share.
  EXPECT_EQ(loaded->Targets()[0].Get(), loaded_mesh->vertices.Get());
  EXPECT_EQ(loaded->Targets()[2].Get(), nullptr);
  ASSERT_NE(loaded->GetRawKeys(), nullptr);
  const MorphRawKey& first = loaded->GetRawKeys()->front();
  EXPECT_EQ(first.time, 0.5f);
  EXPECT_EQ(first.outB, 0.7f);
  EXPECT_EQ(first.weights, (std::vector<float>{0.25f, 0.75f}));
  auto* loaded_second = ObjectCast<MorphVindController>(loaded->GetNext());
  ASSERT_NE(loaded_second, nullptr);
  EXPECT_EQ(loaded_second->Targets()[0].Get(), loaded->Targets()[1].Get());
  EXPECT_EQ(loaded_second->GetRawKeys(), nullptr);
  morph->ComputeTimeRange();
  EXPECT_EQ(morph->minTime, 0.0f);
  EXPECT_EQ(morph->maxTime, 0.5f);
  root->DetachController(turn.Get());
  mesh->DetachController(morph.Get());
  mesh->DetachController(second.Get());
  root->RemoveChild(mesh.Get());
}

// Written as a parameter ID so that a controller's record can be found in the saved bytes. It
// works as long as the same four bytes do not occur earlier in the stream.
constexpr int32_t kMarker = 0x13572468;

size_t MarkerAt(const Bytes& bytes) {
  // Steps one byte at a time because fields need not be aligned, and copies with memcpy for the
  // same reason. Writing the bound as i + 4 keeps a buffer shorter than four bytes from wrapping
  // the unsigned size.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    int32_t value;
    std::memcpy(&value, bytes.data() + i, 4);
    if (value == kMarker) return i;
  }
  ADD_FAILURE() << "no marker";
  return 0;
}

bool Loads(const Bytes& bytes) {
  ObjectStream stream;
  return stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data());
}

TEST_F(OwnTrackVindTest, HostileStreamsFailCleanly) {
  CountedRef<QuaternionVindController> turn(new QuaternionVindController);
  turn->SetParamID(kMarker);
  turn->SetRawKeys(RotationKeys({RotationKey(0.0f, kQuarterZ)}));
  CountedRef<TriMesh> mesh = TwoPointMesh();
  CountedRef<MorphVindController> morph(new MorphVindController);
  morph->SetParamID(kMarker);
  morph->SetRawKeys(MorphKeys({MorphKey(0.0f, {1.0f, 2.0f})}));
  morph->Targets() = {mesh->vertices};
  mesh->AttachController(morph.Get());
  const Bytes turn_bytes = SaveStream({turn.Get()}), mesh_bytes = SaveStream({mesh.Get()});
  ASSERT_TRUE(Loads(turn_bytes));
  ASSERT_TRUE(Loads(mesh_bytes));
  // From the parameter ID: sub-track count, has-raw byte, key count; the
  // morph key's 32 fixed bytes, weight count, two weights, target count.
  const size_t tp = MarkerAt(turn_bytes), mp = MarkerAt(mesh_bytes);
  // From the marker: 4 bytes of parameter ID, 4 of sub-track count, 1 for the has-raw byte, 4 of
  // key count and 32 of floats lead to the weight count. Past that count and two weights of 8
  // bytes lies the target count. Adding a field to the record means changing these offsets.
  const size_t weights = mp + 4 + 4 + 1 + 4 + 32, targets = weights + 4 + 8;
  const struct {
    const char* what;
    bool is_turn;
    size_t at;
    int32_t value;
    bool loads;
  } cases[] = {
      {"quaternion key count -1", true, tp + 9, -1, false},
      {"quaternion key count 2^31-1", true, tp + 9, INT32_MAX, false},
      {"quaternion key count one too many", true, tp + 9, 2, false},
      {"quaternion key type 9 reads 44-byte keys", true, tp - 13, 9, true},
      {"morph key count -1", false, mp + 9, -1, false},
      {"morph key count 2^31-1", false, mp + 9, INT32_MAX, false},
      {"weight count -1", false, weights, -1, false},
      {"weight count beyond the bytes", false, weights, 100000, false},
      {"target count -1", false, targets, -1, false},
      {"target count 2^31-1", false, targets, INT32_MAX, false},
  };
  for (const auto& c : cases) {
    // Each case patches four bytes in a fresh copy, so the cases do not affect each other. The key
    // count is at marker + 9, after the ID, the sub-track count and the has-raw byte.
    Bytes bytes = c.is_turn ? turn_bytes : mesh_bytes;
    std::memcpy(bytes.data() + c.at, &c.value, 4);
    EXPECT_EQ(Loads(bytes), c.loads) << c.what;
  }
  // A target link to an object of another class resolves to null.
  Bytes relinked = mesh_bytes;
  // The mesh is the one object inserted, and its ID in the stream is 1. Written over the first
  // link after the target count, it makes the target point at a mesh where a container of points
  // is expected.
  const uint32_t mesh_id = 1;
  std::memcpy(relinked.data() + targets + 4, &mesh_id, 4);
  {
    ObjectStream stream;
    ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(relinked.size()), relinked.data()));
    auto* loaded = ObjectCast<MorphVindController>(ObjectCast<TriMesh>(stream.TopLevelAt(0))->FirstController());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Targets().size(), 1u);
    EXPECT_EQ(loaded->Targets()[0].Get(), nullptr);
  }
  // Cut anywhere, the records fail without reading past the end.
  for (const Bytes* whole : {&turn_bytes, &mesh_bytes}) {
    // The result is ignored, since the point is only that a load returns. Each cut is copied to a
    // buffer of its own size, so a read past the end would leave the allocation, where a memory
    // checker can see it.
    for (size_t cut = 0; cut < whole->size(); ++cut) Loads(Bytes(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  mesh->DetachController(morph.Get());
}

TEST_F(OwnTrackVindTest, HostilePlayerDataEndsTheLoad) {
  CountedRef<Node> node(new Node);
  auto turn = Turn(node.Get(), VindController::TCB, {RotationKey(0.0f, Quaternion::IDENTITY)});
  // Builds the controller's chunks by hand with exactly one record of 44 zero bytes, whatever
  // count is claimed. The track has no settings chunk, and with a count of 1 it still loads its
  // key.
  const auto data = [](uint32_t count) {
    return track_test::Block([&](FileSaverC& saver) {
      saver.begin_chunk(1, 100);
      saver.write_string("OvkQuaternionVindController");
      saver.begin_chunk(0, 1);
      saver.begin_chunk(4096, 1);
      Bytes keys;
      track_test::Put(keys, count);
      keys.resize(keys.size() + 44, 0);
      track_test::RawChunk(saver, 8192, 1, keys);
      saver.end_chunk();
      saver.end_chunk();
      saver.end_chunk();
    });
  };
  EXPECT_EQ(LoadPlayerData(node.Get(), data(1)), 1);
  ASSERT_NE(turn->GetTrack(), nullptr);
  EXPECT_EQ(turn->GetTrack()->KeyCount(), 1);
  // The claimed count is 2^30. Times 44 bytes that is 11 * 2^32, which is 0 in 32 bits, so a size
  // check done in 32-bit arithmetic would accept it. The load must end with 5 instead.
  EXPECT_EQ(LoadPlayerData(node.Get(), data(0x40000000u)), 5);
  node->DetachController(turn.Get());
}

}  // namespace
