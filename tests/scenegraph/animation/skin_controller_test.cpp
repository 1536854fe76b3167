// Skinning: vertices as weighted sums of bone-transformed offsets, the
// uninfluenced ones by the geometry's own world matrix, the flag, the
// records that name no vertex, preparing again after the geometry changed,
// and the record with its counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/animation/skin_controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/math/math_test_support.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"

namespace {

class SkinControllerTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
  }
};

const std::vector<Vector3f> kRest = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// A quad of two triangles over the rest positions, one smoothing group.
CountedRef<TriMesh> Quad() {
  CountedRef<SmartIntDataContainer> indices = Filled<SmartIntDataContainer>({0, 1, 2, 0, 2, 3});
  CountedRef<SmartIntDataContainer> groups = Filled<SmartIntDataContainer>({1, 1});
  return CountedRef<TriMesh>(new TriMesh(4, Points(kRest).Get(), Points(std::vector<Vector3f>(4)).Get(), nullptr,
                                         nullptr, 2, indices.Get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, groups.Get()));
}

// A bone whose world matrix is the translation and a turn about z.
CountedRef<Node> Bone(const char* name, const Vector3f& at, float turn = 0.0f) {
  CountedRef<Node> bone(new Node);
  bone->SetName(name);
  bone->localTranslate = at;
  bone->localRotate = Quaternion::FromAxisAngle(turn, Vector3f::UNIT_Z);
  bone->RefreshWorldTransform(0.0f);
  return bone;
}

CountedRef<SkinController> Skin(Geometry* geometry, std::vector<Spatial*> bones,
                                std::vector<std::vector<SkinInfluence>> influences) {
  CountedRef<SkinController> skin(new SkinController);
  skin->SetBones(std::move(bones), std::move(influences));
  geometry->AttachController(skin.Get());
  return skin;
}

void ExpectNear(const Vector3f& got, const Vector3f& want) { mathtest::ExpectVectorNear(got, want, 1e-5f); }

TEST_F(SkinControllerTest, AControllerBuiltInCodeRunsAfterTheWorldMatrices) {
  CountedRef<SkinController> skin(new SkinController);
  EXPECT_EQ(skin->mode, Controller::POSTPROCESS);
  EXPECT_EQ(skin->BoneCount(), 0);
  EXPECT_FALSE(skin->IsPrepared());
}

// Each vertex is the weighted sum of its bones' world matrices applied to
// its offsets; unnamed vertices follow the mesh's world matrix with offset.
TEST_F(SkinControllerTest, VerticesAreWeightedSumsOfTransformedOffsets) {
  CountedRef<Node> a = Bone("a", {10, 0, 0}), b = Bone("b", {0, 10, 0}, HALF_PI);
  CountedRef<TriMesh> mesh = Quad();
  mesh->localTranslate = {0, 0, 5};
  mesh->offsetTranslate = {0, 0, 1};
  mesh->RefreshWorldTransform(0.0f);
  auto skin = Skin(mesh.Get(), {a.Get(), b.Get()},
                   {{{0, 1.0f, {1, 2, 3}}, {1, 0.5f, {1, 0, 0}}, {2, 0.25f, {0, 0, 4}}},
                    {{1, 0.5f, {1, 0, 0}}}});
  skin->Update(0.0f);
  EXPECT_TRUE(mesh->verticesInWorldSpace);
  EXPECT_TRUE(skin->IsPrepared());
  EXPECT_EQ(skin->PreparedVertexCount(), 4);
  const Vector3f* at = mesh->vertices->GetArray();
  // One bone, weight 1: W·o.
  ExpectNear(at[0], {11, 2, 3});
  // Two bones at 0.5: half way between (11, 0, 0) and b's turned (0, 11, 0).
  ExpectNear(at[1], {5.5f, 5.5f, 0});
  // Weights below 1 pull toward the origin.
  ExpectNear(at[2], {2.5f, 0, 1});
  // Vertex 3 is named by no record: its rest position through the mesh's
  // world matrix with offset.
  ExpectNear(at[3], {0, 1, 6});
  // The normals and the bound follow the new positions.
  EXPECT_NEAR(mesh->modelBound.centre.z, BoundingSphere::FromPoints(at, 4).centre.z, 1e-5f);
  EXPECT_NE(mesh->normals->GetArray()[0], Vector3f::ZERO);

  // The next update rebuilds from the records, not from the last result.
  b->localRotate = Quaternion::IDENTITY;
  b->RefreshWorldTransform(0.0f);
  skin->Update(1.0f);
  ExpectNear(at[1], {6.0f, 5.0f, 0});
  ExpectNear(at[3], {0, 1, 6});
}

TEST_F(SkinControllerTest, WithoutBonesTheMeshStaysWhereItsWorldMatrixPutsIt) {
  CountedRef<Polypoint> points(new Polypoint(4, Points(kRest).Get(), nullptr, nullptr, nullptr));
  points->localTranslate = {1, 2, 3};
  points->RefreshWorldTransform(0.0f);
  auto skin = Skin(points.Get(), {}, {});
  for (int update = 0; update < 2; ++update) {
    skin->Update(0.0f);
    for (int32_t i = 0; i < 4; ++i) ExpectNear((*points->vertices)[i], kRest[size_t(i)] + Vector3f(1, 2, 3));
  }
}

// Inactive, or with no vertices, the controller still marks the geometry;
// an object that is no geometry is left alone.
TEST_F(SkinControllerTest, InactiveItMarksTheGeometryAndMovesNothing) {
  CountedRef<Node> bone = Bone("bone", {5, 0, 0});
  CountedRef<TriMesh> mesh = Quad();
  auto skin = Skin(mesh.Get(), {bone.Get()}, {{{0, 1.0f, {0, 0, 0}}}});
  skin->active = false;
  EXPECT_TRUE(skin->Update(0.0f));
  EXPECT_TRUE(mesh->verticesInWorldSpace);
  EXPECT_FALSE(skin->IsPrepared());
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ((*mesh->vertices)[i], kRest[size_t(i)]);

  CountedRef<TriMesh> empty(new TriMesh);
  auto idle = Skin(empty.Get(), {bone.Get()}, {{{0, 1.0f, {0, 0, 0}}}});
  EXPECT_TRUE(idle->Update(0.0f));
  EXPECT_TRUE(empty->verticesInWorldSpace);
  EXPECT_FALSE(idle->IsPrepared());

  CountedRef<SkinController> loose(new SkinController);
  bone->AttachController(loose.Get());
  EXPECT_TRUE(loose->Update(0.0f));
  EXPECT_FALSE(bone->verticesInWorldSpace);
  bone->DetachController(loose.Get());
}

// Records naming no vertex of the mesh are left out (the address sanitizer
// sees any write past the array); a null bone is skipped.
TEST_F(SkinControllerTest, RecordsOutsideTheMeshAndNullBonesAreSkipped) {
  CountedRef<Node> bone = Bone("bone", {5, 0, 0});
  CountedRef<TriMesh> mesh = Quad();
  auto skin = Skin(mesh.Get(), {bone.Get(), nullptr},
                   {{{-1, 1.0f, {0, 0, 0}}, {4, 1.0f, {0, 0, 0}}, {INT32_MAX, 1.0f, {0, 0, 0}}, {2, 1.0f, {0, 0, 0}}},
                    {{0, 1.0f, {7, 7, 7}}}});
  skin->Update(0.0f);
  ExpectNear((*mesh->vertices)[2], {5, 0, 0});
  // Vertex 0 is named only through the null bone: influenced, and no bone adds to it.
  ExpectNear((*mesh->vertices)[0], {0, 0, 0});
  ExpectNear((*mesh->vertices)[1], kRest[1]);
  ExpectNear((*mesh->vertices)[3], kRest[3]);
  // The stored records stay as they were.
  EXPECT_EQ(skin->GetInfluences(0).size(), 4u);
  EXPECT_EQ(skin->InfluenceTotal(), 5);
}

// A new vertex container or count is prepared again: new rest positions,
// a bit per vertex of the new array.
TEST_F(SkinControllerTest, AChangedVertexArrayIsPreparedAgain) {
  CountedRef<Node> bone = Bone("bone", {0, 0, 3});
  CountedRef<TriMesh> mesh = Quad();
  auto skin = Skin(mesh.Get(), {bone.Get()}, {{{5, 1.0f, {0, 0, 0}}}});
  skin->Update(0.0f);
  EXPECT_EQ(skin->PreparedVertexCount(), 4);
  for (int32_t i = 0; i < 4; ++i) ExpectNear((*mesh->vertices)[i], kRest[size_t(i)]);

  // Six vertices: the record of vertex 5 now names one.
  std::vector<Vector3f> six = kRest;
  six.push_back({2, 0, 0});
  six.push_back({2, 2, 0});
  mesh->vertices = Points(six);
  mesh->vertexQuantity = 6;
  skin->Update(0.0f);
  EXPECT_EQ(skin->PreparedVertexCount(), 6);
  ExpectNear((*mesh->vertices)[4], {2, 0, 0});
  ExpectNear((*mesh->vertices)[5], {0, 0, 3});

  // Fewer usable vertices: a smaller count, vertex 5 out of reach again.
  mesh->vertexQuantity = 3;
  skin->Update(0.0f);
  EXPECT_EQ(skin->PreparedVertexCount(), 3);
  ExpectNear((*mesh->vertices)[5], {0, 0, 3});
  ExpectNear((*mesh->vertices)[2], kRest[2]);
}

TEST_F(SkinControllerTest, AZeroHGivesTheOrigin) {
  CountedRef<Node> bone = Bone("bone", {1, 1, 1});
  bone->worldMatrix(3, 3) = 0.0f;
  CountedRef<TriMesh> mesh = Quad();
  mesh->worldMatrixWithOffset(3, 3) = 0.0f;
  auto skin = Skin(mesh.Get(), {bone.Get()}, {{{0, 1.0f, {2, 2, 2}}}});
  skin->Update(0.0f);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ((*mesh->vertices)[i], Vector3f::ZERO) << i;
}

TEST_F(SkinControllerTest, ASkinnedSceneRoundTripsWithItsBones) {
  CountedRef<Node> root(new Node);
  CountedRef<Node> a = Bone("upper", {1, 0, 0}), b = Bone("lower", {2, 0, 0});
  CountedRef<TriMesh> mesh = Quad();
  root->InsertChild(a.Get());
  root->InsertChild(b.Get());
  root->InsertChild(mesh.Get());
  auto skin = Skin(mesh.Get(), {a.Get(), b.Get(), nullptr},
                   {{{0, 1.0f, {1, 2, 3}}, {1, 0.5f, {4, 5, 6}}}, {{1, 0.5f, {7, 8, 9}}}, {}});
  skin->SetName("skin");
  EXPECT_EQ(skin->StreamBytes(), skin->Controller::StreamBytes() + 4 + 8 * 3 + 20 * 3);
  EXPECT_EQ(skin->MemoryBytes(), int32_t(sizeof(SkinController)) + 5 + 8 * 3 + 20 * 3);
  ExpectStreamRoundTrip({root.Get()});
  ObjectStream in;
  auto* loaded = LoadFirst<Node>(in, SaveBytes({root.Get()}));
  ASSERT_NE(loaded, nullptr);
  auto* copy = ObjectCast<SkinController>(loaded->ChildAt(2)->FirstController());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->BoneCount(), 3);
  EXPECT_STREQ(copy->GetBone(0)->GetName(), "upper");
  EXPECT_EQ(copy->GetBone(2), nullptr);
  ASSERT_EQ(copy->GetInfluences(1).size(), 1u);
  EXPECT_EQ(copy->GetInfluences(1)[0].offset, Vector3f(7, 8, 9));
  EXPECT_EQ(copy->GetInfluences(0)[1].weight, 0.5f);
  EXPECT_FALSE(copy->IsPrepared());

  std::unique_ptr<DumpTree> node(skin->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), (std::vector<std::string>{"OvkSkinController <skin>", "bone quantity =  3"}));
  ASSERT_EQ(node->ChildCount(), 2);
  EXPECT_EQ(ChildTypes(node.get())[0], "OvkController");
  char null_line[64];
  std::snprintf(null_line, sizeof null_line, "%p (vertices influenced = 0)", static_cast<void*>(nullptr));
  EXPECT_EQ(Lines(node->ChildAt(1)), (std::vector<std::string>{"bones", "<upper> (vertices influenced = 2)",
                                                               "<lower> (vertices influenced = 1)", null_line}));
}

// Negative counts mean none and are written back as 0; counts whose
// records pass the bytes left fail the load; a bone link to something
// that is no Spatial resolves to null.
TEST_F(SkinControllerTest, StoredCountsAreCheckedBeforeAnythingIsAllocated) {
  CountedRef<SkinController> skin(new SkinController);
  skin->SetBones({nullptr, nullptr}, {{{0, 1.0f, {1, 2, 3}}}, {}});
  const Bytes bytes = SaveBytes({skin.Get()});
  // Bone count, two links, two counts, one record at the end.
  const size_t records_at = bytes.size() - 20, counts_at = records_at - 8, bones_at = counts_at - 12;
  int32_t stored = 0;
  std::memcpy(&stored, bytes.data() + bones_at, 4);
  ASSERT_EQ(stored, 2);

  {
    Bytes negative = bytes;
    Patch32(negative, counts_at, uint32_t(-3));
    negative.resize(records_at);
    ObjectStream in;
    auto* loaded = LoadFirst<SkinController>(in, negative);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->InfluenceTotal(), 0);
    const Bytes again = SaveBytes({loaded});
    std::memcpy(&stored, again.data() + counts_at, 4);
    EXPECT_EQ(stored, 0);
  }
  {
    Bytes no_bones(bytes.begin(), bytes.begin() + std::ptrdiff_t(bones_at));
    const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    no_bones.insert(no_bones.end(), minus_one, minus_one + 4);
    ObjectStream in;
    auto* loaded = LoadFirst<SkinController>(in, no_bones);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->BoneCount(), 0);
  }
  const struct {
    size_t at;
    uint32_t value;
  } wild[] = {{bones_at, 3},       {bones_at, 0x7FFFFFFF},   {counts_at, 2},
              {counts_at + 4, 1},  {counts_at, 0x7FFFFFFF},  {counts_at + 4, 0x7FFFFFFF}};
  for (const auto& w : wild) {
    SCOPED_TRACE(::testing::Message() << w.at << " " << w.value);
    Bytes bad = bytes;
    Patch32(bad, w.at, w.value);
    ObjectStream in;
    EXPECT_EQ(LoadFirst<SkinController>(in, bad), nullptr);
  }
  ExpectEveryCutFailsOrEndsAtARecord({skin.Get()});

  // A bone linked to a controller (no Spatial) is null after the load.
  CountedRef<Node> root(new Node);
  CountedRef<TriMesh> mesh = Quad();
  root->InsertChild(mesh.Get());
  CountedRef<SkinController> other(new SkinController);
  auto linked = Skin(mesh.Get(), {root.Get()}, {{}});
  const std::vector<Object*> top = {root.Get(), other.Get()};
  Bytes linked_bytes = SaveBytes(top);
  ObjectStream probe;
  for (Object* object : top) probe.Insert(object);
  probe.RegisterAll();
  const uint32_t skin_id = probe.LinkIdOf(linked.Get()), other_id = probe.LinkIdOf(other.Get());
  probe.ClearRegistry();
  // The skin's record ends with its bone link and the bone's count of 0.
  const size_t skin_end = RecordStarts(top)[skin_id - 1] + size_t(linked->StreamBytes());
  Patch32(linked_bytes, skin_end - 8, other_id);
  ObjectStream in;
  auto* loaded = LoadFirst<Node>(in, linked_bytes);
  ASSERT_NE(loaded, nullptr);
  auto* copy = ObjectCast<SkinController>(loaded->ChildAt(0)->FirstController());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->BoneCount(), 1);
  EXPECT_EQ(copy->GetBone(0), nullptr);
}

TEST_F(SkinControllerTest, EveryRegisteredClassRoundTrips) { ExpectRegistryRoundTrips(); }

}  // namespace
