// The Bezier mesh as a scene object: its streams, links and dumps, the
// containers its tessellation leaves, picking, forwarding and the loads it
// refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/surfaces/patch_nets.h"
#include "tests/support/recording_renderer.h"

namespace {

// Where each registered object's record starts in the saved bytes.
struct RecordAt {
  Object* object;
  size_t start;
};
// Walks the registered objects and adds up their StreamBytes(), so each offset is right only while
// Registered() follows the order of saving and every size is exact. A top-level object has a
// 13-byte marker ahead of it; that is added before the offset is taken, so start points at the
// record itself.
std::vector<RecordAt> Records(Object* top) {
  ObjectStream stream;
  stream.Insert(top);
  stream.RegisterAll();
  std::vector<RecordAt> records;
  size_t at = 0;
  for (Object* object : stream.Registered()) {
    if (stream.IsTopLevel(object)) at += 13;
    records.push_back({object, at});
    at += static_cast<size_t>(object->StreamBytes());
  }
  stream.ClearRegistry();
  return records;
}
// Registers the whole graph again on each call. An object outside the graph fails the test but
// still returns 0, so the caller runs on with that offset.
size_t StartOf(Object* top, const Object* object) {
  for (const RecordAt& record : Records(top)) {
    if (record.object == object) return record.start;
  }
  ADD_FAILURE() << "not registered";
  return 0;
}

// A patch of any index count, for the dump of the patch part alone.
class ListedPatch : public BezierRectangle {
 public:
  // The degree stays 2 whatever the length of the list, so the index count need not match it. The
  // base takes over the array that Copy makes.
  ListedPatch(std::initializer_list<int32_t> list)
      : BezierRectangle(2, static_cast<int32_t>(list.size()), Copy(list)) {}
  // Does nothing, as these patches are dumped and never tessellated.
  void TessellateIntoMesh(int32_t, const Vector3f*, const ColorRGB*, const Vector2f*, TriMesh*, int32_t&,
                          int32_t&) override {}

 private:
  static std::unique_ptr<int32_t[]> Copy(std::initializer_list<int32_t> list) {
    std::unique_ptr<int32_t[]> indices(new int32_t[list.size()]);
    std::copy(list.begin(), list.end(), indices.get());
    return indices;
  }
};

class BezierMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    // Counted after registration, so that objects created by registering do not show up as leaks
    // in TearDown.
    live_ = Object::LiveCount();
  }
  // Runs once the test body's locals are gone, so an object still alive here means a reference
  // that was never released.
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

  // A quadratic and a cubic patch at level 1, with names on everything.
  CountedRef<BezierMesh> TwoPatches() {
    // The fixed seed gives the same nets on every call. A braced list is evaluated left to right,
    // so the quadratic net draws its numbers before the cubic one.
    std::mt19937 rng(17);
    CountedRef<BezierMesh> mesh = MeshOf({RandomNet(2, rng), RandomNet(3, rng)});
    // Level 1 cuts each patch into 2 x 2 cells: 9 vertices and 8 triangles apiece, 18 and 16 in
    // the whole mesh. Other tests count on these numbers.
    EXPECT_TRUE(mesh->SetTessellationLevel(1));
    mesh->SetName("surface");
    mesh->GetPatch(0)->SetName("first");
    mesh->GetPatch(1)->SetName("second");
    mesh->GetMesh()->SetName("tessellation");
    return mesh;
  }

  int32_t live_ = 0;
};

TEST_F(BezierMeshTest, StreamsRoundTripAndTheAbstractKindsCreateNothing) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  // Past the Geometry part come 12 fixed bytes and 4 for each patch, 20 here. The quantity stands
  // first and the level 4 bytes later, which the tests that edit saved bytes rely on.
  EXPECT_EQ(mesh->StreamBytes(), mesh->Geometry::StreamBytes() + 12 + 4 * 2);
  // A quadratic patch has 3 x 3 indices of 4 bytes, so with the 8 fixed bytes it adds 44 to its
  // Object part.
  EXPECT_EQ(mesh->GetPatch(0)->StreamBytes(), mesh->GetPatch(0)->Object::StreamBytes() + 8 + 4 * 9);
  const Bytes bytes = ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  ObjectStream empty;
  // These two kinds are registered, but their stream factory hands back null instead of an object.
  for (const char* name : {"OvkBezierPatch", "OvkBezierRectangle"}) {
    const FactoryEntry* entry = FindFactory(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->stream_factory(empty), nullptr) << name;
  }
  // The concrete kinds are registered as well, but without a default creator.
  for (const char* name : {"OvkBezierRectangle2", "OvkBezierRectangle3", "OvkBezierMesh"}) {
    const FactoryEntry* entry = FindFactory(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->default_creator, nullptr) << name;
  }

  // What comes back holds the same patches over the same tessellation.
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<BezierMesh>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetPatchQuantity(), 2);
  EXPECT_EQ(loaded->GetTessellationLevel(), 1);
  EXPECT_EQ(loaded->GetPatch(1)->TypeRecordOf(), BezierRectangle3::TYPE);
  EXPECT_EQ(loaded->GetPatch(1)->GetDegree(), 3);
  // A cubic patch has 4 x 4 indices of 4 bytes each.
  EXPECT_EQ(0, std::memcmp(loaded->GetPatch(1)->GetIndices(), mesh->GetPatch(1)->GetIndices(), 16 * 4));
  ASSERT_NE(loaded->GetMesh(), nullptr);
  EXPECT_EQ(loaded->GetMesh()->vertexQuantity, 9 + 9);
  // Vertex 13 is the fifth of the nine that belong to the second patch (9 to 17), so this also
  // shows that the second patch's part came back in place.
  EXPECT_EQ((*loaded->GetMesh()->vertices)[13], (*mesh->GetMesh()->vertices)[13]);
}

TEST_F(BezierMeshTest, AnOldStreamCarriesTwelveIgnoredBytesAndSavesBackInTodaysLayout) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  const Bytes current = SaveBytes({mesh.Get()});
  // Offset of the patch quantity, the first field after the Geometry part of the mesh's own
  // record.
  const size_t quantity_at = StartOf(mesh.Get(), mesh.Get()) + static_cast<size_t>(mesh->Geometry::StreamBytes());
  // The old layout is built by cutting the current bytes just behind the 4-byte quantity, putting
  // 12 bytes in and adding the rest unchanged.
  Bytes old(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(quantity_at + 4));
  for (uint8_t junk : {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x7F}) old.push_back(junk);
  old.insert(old.end(), current.begin() + static_cast<std::ptrdiff_t>(quantity_at + 4), current.end());

  struct Case {
    int32_t minor;
    const Bytes* bytes;
    bool loads;
  };
  // Minor versions 0 and 1 read the old layout and 2 reads the current one. The last two cases
  // pair a version with the other layout, and the load must refuse them.
  for (const Case& c : {Case{1, &old, true}, Case{0, &old, true}, Case{2, &current, true}, Case{2, &old, false},
                        Case{1, &current, false}}) {
    SCOPED_TRACE(testing::Message() << "1.0" << c.minor << (c.bytes == &old ? " old" : " current"));
    ObjectStream stream;
    stream.SetVersion({1, c.minor});
    // A start past 0 keeps the version set, as a file's header would.
    Bytes with_header(kStreamHeaderBytes, 0);
    // The records follow the blank header, and the size given to the load covers the whole buffer,
    // header included.
    with_header.insert(with_header.end(), c.bytes->begin(), c.bytes->end());
    const bool loaded =
        stream.LoadFromMemory(kStreamHeaderBytes, static_cast<int32_t>(with_header.size()), with_header.data());
    ASSERT_EQ(loaded, c.loads);
    // A refused load has nothing to save back, so the case ends here.
    if (!loaded) continue;
    std::unique_ptr<uint8_t[]> saved;
    int32_t size = 0;
    ASSERT_TRUE(stream.SaveToMemory(saved, size));
    // Whichever layout was read, the save gives the current one, without the 12 extra bytes.
    EXPECT_EQ(Bytes(saved.get(), saved.get() + size), current);
  }
}

TEST_F(BezierMeshTest, DumpsShowEveryPartAndEveryIndex) {
  CountedRef<ListedPatch> listed(new ListedPatch({10, 2, 7}));
  // The qualified call bypasses the virtual override, so the tree holds the BezierPatch part and
  // what lies under it.
  std::unique_ptr<DumpTree> patch_part(listed->BezierPatch::BuildDumpTree(true));
  // The first line is taken from the dump itself and so is not checked. The indices are written
  // with nothing between them: 10, 2 and 7 read as 1027.
  EXPECT_EQ(Lines(patch_part.get()), (std::vector<std::string>{Lines(patch_part.get())[0], "degree = 2",
                                                               "index quantity = 3", "indices = 1027"}));
  EXPECT_EQ(ChildTypes(patch_part.get()), std::vector<std::string>{"OvkObject"});

  // A list longer than any fixed buffer is shown whole.
  std::vector<int32_t> many(300);
  // The expected line is the label and 300 numbers of four digits, 1200 digits in a row.
  std::string digits = "indices = ";
  for (int32_t i = 0; i < 300; ++i) {
    many[static_cast<size_t>(i)] = 1000 + i;
    digits += std::to_string(1000 + i);
  }
  std::unique_ptr<int32_t[]> indices(new int32_t[300]);
  std::copy(many.begin(), many.end(), indices.get());
  CountedRef<ListedPatch> long_list(new ListedPatch({}));
  std::unique_ptr<DumpTree> long_part(ObjectCast<BezierPatch>(long_list.Get())->BezierPatch::BuildDumpTree(true));
  // With no indices the label still appears, with nothing after it.
  EXPECT_EQ(Lines(long_part.get())[3], "indices = ");
  // ListedPatch takes an initializer list, whose length is fixed in the source; this one takes
  // over an array filled at run time.
  struct Wide : BezierRectangle {
    explicit Wide(std::unique_ptr<int32_t[]> list) : BezierRectangle(2, 300, std::move(list)) {}
    void TessellateIntoMesh(int32_t, const Vector3f*, const ColorRGB*, const Vector2f*, TriMesh*, int32_t&,
                            int32_t&) override {}
  };
  CountedRef<Wide> wide(new Wide(std::move(indices)));
  std::unique_ptr<DumpTree> wide_part(wide->BezierPatch::BuildDumpTree(true));
  EXPECT_EQ(Lines(wide_part.get())[3], digits);

  CountedRef<BezierMesh> mesh = TwoPatches();
  // Each kind shows its label over the part of its base.
  EXPECT_EQ(Dump(mesh->GetPatch(0)).first.size(), 1u);
  EXPECT_EQ(Dump(mesh->GetPatch(1)).second, "OvkBezierRectangle");
  std::unique_ptr<DumpTree> rectangle_part(
      ObjectCast<BezierRectangle>(mesh->GetPatch(1))->BezierRectangle::BuildDumpTree(true));
  EXPECT_EQ(Lines(rectangle_part.get()).size(), 1u);
  EXPECT_EQ(ChildTypes(rectangle_part.get()), std::vector<std::string>{"OvkBezierPatch"});
  std::unique_ptr<DumpTree> node(mesh->BuildDumpTree(true));
  const std::vector<std::string> lines = Lines(node.get());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "patch quantity = 2");
  EXPECT_EQ(lines[2], "tessellation level = 1");
  // The children are the Geometry part, the tessellated mesh and a group node holding the patches
  // in their order.
  ASSERT_EQ(node->ChildCount(), 3);
  EXPECT_EQ(ChildTypes(node.get())[0], "OvkGeometry");
  EXPECT_EQ(ChildTypes(node.get())[1], "OvkTriMesh");
  DumpTree* patches = node->ChildAt(2);
  EXPECT_EQ(Lines(patches), std::vector<std::string>{"patches"});
  EXPECT_EQ(ChildTypes(patches), (std::vector<std::string>{"OvkBezierRectangle2", "OvkBezierRectangle3"}));
}

TEST_F(BezierMeshTest, TessellationWritesEachPatchAfterTheOneBefore) {
  std::mt19937 rng(23);
  CountedRef<BezierMesh> mesh = MeshOf({RandomNet(2, rng), RandomNet(3, rng)});
  int32_t vertices = 0, triangles = 0;
  // Level 2 has 4 x 4 cells a patch, so 5 x 5 = 25 vertices and 2 x 16 = 32 triangles. Nothing is
  // shared between patches, so the totals are plain sums.
  ASSERT_TRUE(mesh->CountVerticesAndTriangles(2, vertices, triangles));
  EXPECT_EQ(vertices, 2 * 25);
  EXPECT_EQ(triangles, 2 * 32);

  // Level 0, from the constructor: two triangles over each patch's corners.
  const TriMesh* out = mesh->GetMesh();
  ASSERT_EQ(out->triangleQuantity, 4);
  // The second patch repeats the first one's index pattern with 4 added, the number of vertices
  // written before it.
  EXPECT_EQ(std::vector<int32_t>(out->indices->GetArray(), out->indices->GetArray() + 12),
            (std::vector<int32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));

  ASSERT_TRUE(mesh->SetTessellationLevel(1));
  // Fetched again after the change of level, so the checks do not depend on the pointer taken
  // before it.
  out = mesh->GetMesh();
  EXPECT_EQ(out->vertexQuantity, 18);
  EXPECT_EQ(out->vertices->GetCount(), 18);
  EXPECT_EQ(out->triangleQuantity, 16);
  EXPECT_EQ(out->indices->GetCount(), 48);
  for (int32_t t = 0; t < 16; ++t) {
    int32_t i0 = 0, i1 = 0, i2 = 0;
    ASSERT_TRUE(out->GetTriangleIndices(t, i0, i1, i2));
    // Triangles 0 to 7 may use vertices 0 to 8 and the other eight 9 to 17. An index outside its
    // range would tie one patch to the other's vertices.
    const int32_t low = t < 8 ? 0 : 9, high = t < 8 ? 8 : 17;
    for (int32_t i : {i0, i1, i2}) {
      EXPECT_GE(i, low) << t;
      EXPECT_LE(i, high) << t;
    }
  }
  EXPECT_EQ(mesh->GetTessellationLevel(), 1);
}

TEST_F(BezierMeshTest, TheMeshKeepsTheAttributesItWasBuiltWith) {
  std::mt19937 rng(29);
  const std::vector<PatchNet> nets = {RandomNet(3, rng)};
  for (const MeshWants wants : {MeshWants{true, true, true}, MeshWants{false, false, true},
                                MeshWants{true, false, false}, MeshWants{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << wants.normals << wants.colors << wants.textures);
    CountedRef<BezierMesh> mesh = MeshOf(nets, wants);
    for (int32_t level : {0, 2}) {
      ASSERT_TRUE(mesh->SetTessellationLevel(level));
      const TriMesh& out = *mesh->GetMesh();
      // Vertices of the single patch: 4 at level 0, 25 at level 2.
      const int32_t count = ((1 << level) + 1) * ((1 << level) + 1);
      EXPECT_EQ(HasData(out.normals.Get()), wants.normals);
      EXPECT_EQ(HasData(out.colors.Get()), wants.colors);
      EXPECT_EQ(HasData(out.textures[0].Get()), wants.textures);
      // For an attribute that was not asked for, count is compared with itself, so a container
      // that may be null is not touched.
      EXPECT_EQ(wants.normals ? out.normals->GetCount() : count, count);
      EXPECT_EQ(wants.colors ? out.colors->GetCount() : count, count);
      // Texture coordinates go into set 0 alone; the remaining sets stay without data.
      for (int32_t set = 1; set < Geometry::kTextureSets; ++set) EXPECT_FALSE(HasData(out.textures[set].Get()));
      EXPECT_FALSE(HasData(out.bumpTextures.Get()));
      EXPECT_FALSE(HasData(out.smoothingGroups.Get()));
    }
  }
}

TEST_F(BezierMeshTest, ARefusedLevelLeavesTheMeshAsItWas) {
  std::mt19937 rng(31);
  CountedRef<BezierMesh> mesh = MeshOf({RandomNet(2, rng)});
  ASSERT_TRUE(mesh->SetTessellationLevel(2));
  // Kept to compare addresses: the same container afterwards shows that the refused call did not
  // swap the vertices.
  const SmartVector3fDataContainer* vertices = mesh->GetMesh()->vertices.Get();
  // The two levels just outside the accepted range, one at each end.
  for (int32_t level : {-1, kMaxTessellationLevel + 1}) {
    EXPECT_FALSE(mesh->SetTessellationLevel(level)) << level;
    EXPECT_EQ(mesh->GetTessellationLevel(), 2);
    EXPECT_EQ(mesh->GetMesh()->vertices.Get(), vertices);
  }
  // A patch naming a control point the mesh does not hold.
  std::unique_ptr<int32_t[]> indices(new int32_t[9]());
  // The other eight indices are zero from the () above. The mesh holds 9 control points, 0 to 8,
  // so 9 is the first number out of range.
  indices[4] = 9;
  std::vector<CountedRef<BezierPatch>> patches;
  patches.emplace_back(new BezierRectangle2(std::move(indices)));
  CountedRef<BezierMesh> bad(
      new BezierMesh(9, new SmartVector3fDataContainer(9), true, nullptr, nullptr, std::move(patches)));
  const SmartVector3fDataContainer* untouched = bad->GetMesh()->vertices.Get();
  EXPECT_FALSE(bad->SetTessellationLevel(1));
  EXPECT_EQ(bad->GetMesh()->vertices.Get(), untouched);
  EXPECT_EQ(bad->GetTessellationLevel(), 0);
}

TEST_F(BezierMeshTest, APickNamesThePatchTheTriangleAndTheHit) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  ASSERT_TRUE(mesh->SetTessellationLevel(3));
  // The axis (1, 2, 3) has length √14, so the factor makes it a unit vector.
  mesh->localRotate = Quaternion::FromAxisAngle(0.7f, Vector3f(1, 2, 3) * (1.0f / std::sqrt(14.0f)));
  mesh->localTranslate = Vector3f(4, -1, 2);
  // Equal on all axes, since the expected hit below divides by the single number worldScale.
  mesh->localScale = Vector3f(2.5f, 2.5f, 2.5f);
  mesh->UpdateWorldData(0, false);

  // A point inside triangle 37 of the second patch, reached from outside.
  const TriMesh& out = *mesh->GetMesh();
  // Level 3 has 8 x 8 cells of two triangles, 128 a patch, so triangle 37 of the second patch is
  // number 165 in the mesh.
  const int32_t patch_triangles = 2 * 64;
  Vector3f p0, p1, p2;
  ASSERT_TRUE(out.GetTriangle(patch_triangles + 37, p0, p1, p2));
  // The weights add up to 1 and are all positive, which puts the point inside the triangle. They
  // return below as the barycentric values of the hit.
  const Vector3f model = p0 * 0.2f + p1 * 0.3f + p2 * 0.5f;
  const Vector3f world = mesh->worldMatrix.TransformPoint(model);
  // Runs against the triangle's normal, so the ray meets it head-on. It is turned to world space
  // by the rotation alone and keeps its unit length.
  const Vector3f direction = Vector3f::NormalizedCross(p1 - p0, p2 - p0) * -1.0f;
  const Vector3f world_direction = mesh->worldRotate.MultiplyVector(direction);
  const Vector3f origin = world - world_direction * 20.0f;

  PickArray hits;
  mesh->DoPick(origin, world_direction, hits);
  const BezierMeshPickRecord* hit = nullptr;
  // The ray may cross the surface elsewhere too, so further hits are allowed. Each must be a
  // Bezier record naming this leaf, and one must name patch 1, triangle 37.
  for (const auto& record : hits) {
    auto* bezier = dynamic_cast<const BezierMeshPickRecord*>(record.get());
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(bezier->object.Get(), mesh.Get());
    if (bezier->patch == 1 && bezier->triangle == 37) hit = bezier;
  }
  ASSERT_NE(hit, nullptr);
  const float inverse = 1.0f / mesh->worldScale;
  float t = 0, b0 = 0, b1 = 0, b2 = 0;
  // The expected hit comes from the world ray taken back to model space. Origin and direction are
  // both divided by the scale, so t still counts along the world ray. The checks on t and the
  // weights are exact, so they depend on the pick doing the same float operations.
  ASSERT_TRUE(TriMesh::IntersectRayTriangle(
      p0, p1, p2, mesh->worldRotate.TransposeMultiplyVector(origin - mesh->worldTranslate) * inverse,
      mesh->worldRotate.TransposeMultiplyVector(world_direction) * inverse, t, b0, b1, b2));
  EXPECT_EQ(hit->t, t);
  EXPECT_EQ(hit->bary0, b0);
  EXPECT_EQ(hit->bary1, b1);
  EXPECT_EQ(hit->bary2, b2);
  EXPECT_NEAR(b0, 0.2f, 1e-4f);
  EXPECT_NEAR(b2, 0.5f, 1e-4f);

  // Without patches nothing is picked, even through the bound.
  std::vector<CountedRef<BezierPatch>> none;
  CountedRef<BezierMesh> bare(new BezierMesh(9, mesh->vertices.Get(), true, nullptr, nullptr, std::move(none)));
  bare->UpdateWorldData(0, false);
  hits.clear();
  bare->DoPick(bare->worldBound.centre + Vector3f(0, 0, 50), Vector3f(0, 0, -1), hits);
  EXPECT_TRUE(hits.empty());
}

TEST_F(BezierMeshTest, APickWalksOnlyWhatTheStoredMeshHolds) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  mesh->UpdateWorldData(0, false);
  const Bytes bytes = SaveBytes({mesh.Get()});
  // The level is the second field after the Geometry part, 4 bytes past the patch quantity.
  const size_t level_at = StartOf(mesh.Get(), mesh.Get()) + static_cast<size_t>(mesh->Geometry::StreamBytes()) + 4;
  const Vector3f centre = mesh->worldBound.centre;
  // The stored mesh has 16 triangles whatever level the record claims. Level 12 would mean 2 x
  // 4^12 = 33,554,432 triangles for each patch, so a pick that trusted the level would run far
  // past the indices.
  for (int32_t stored : {0, 1, 5, 12}) {
    SCOPED_TRACE(stored);
    Bytes patched = bytes;
    Patch32(patched, level_at, static_cast<uint32_t>(stored));
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, patched, patched.size()));
    auto* loaded = ObjectCast<BezierMesh>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    // Some corners point outside the vertices: those triangles are skipped.
    (*loaded->GetMesh()->indices)[4] = 1 << 20;
    (*loaded->GetMesh()->indices)[30] = -3;
    loaded->UpdateWorldData(0, false);
    PickArray hits;
    // 21 rays straight down, a quarter apart in x from -1 to 4.
    for (float x = -1; x <= 4; x += 0.25f) loaded->DoPick(Vector3f(x, centre.y, 30), Vector3f(0, 0, -1), hits);
    for (const auto& record : hits) {
      auto* bezier = dynamic_cast<const BezierMeshPickRecord*>(record.get());
      ASSERT_NE(bezier, nullptr);
      EXPECT_LT(bezier->patch, 2);
      // At 8 triangles a patch this is the triangle's number in the mesh. The spoiled entries 4
      // and 30 belong to triangles 4 / 3 = 1 and 30 / 3 = 10, so neither may be reported.
      EXPECT_NE(bezier->patch * 8 + bezier->triangle, 1);
      EXPECT_NE(bezier->patch * 8 + bezier->triangle, 10);
    }
  }
}

TEST_F(BezierMeshTest, TheMeshTakesTheLeafsPlacementStatesAndDraw) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  CountedRef<Node> parent(new Node);
  parent->localTranslate = Vector3f(1, 2, 3);
  parent->InsertChild(mesh.Get());
  mesh->localScale = Vector3f(2, 2, 2);
  // The update starts at the parent, so the mesh's values show that placement passes from the node
  // to the leaf and on to its mesh. The translation comes from the parent, the scale of 2 from the
  // leaf.
  parent->UpdateWorldData(0, false);
  const TriMesh& out = *mesh->GetMesh();
  EXPECT_EQ(out.worldMatrix, mesh->worldMatrix);
  EXPECT_EQ(out.worldMatrixWithOffset, mesh->worldMatrixWithOffset);
  EXPECT_EQ(out.worldTranslate, Vector3f(1, 2, 3));
  EXPECT_EQ(out.worldScale, 2.0f);
  EXPECT_EQ(out.worldBound.centre, mesh->worldBound.centre);
  EXPECT_EQ(out.worldBound.radius, mesh->worldBound.radius);

  // Also started at the parent; the state must reach the inner mesh, as that is the object the
  // renderer is handed.
  Spatial::GatherRenderStates(nullptr, parent.Get());
  EXPECT_TRUE(out.states[0]);
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer(8, 8));
  mesh->Draw(renderer.Get());
  // Exactly one draw, with the leaf's inner mesh as its argument.
  EXPECT_EQ(renderer->ArgumentsOf("DrawTriMesh"), std::vector<const void*>{&out});
}

TEST_F(BezierMeshTest, SearchesGoThroughTheLeafThePatchesAndTheMesh) {
  CountedRef<BezierMesh> mesh = TwoPatches();
  EXPECT_EQ(mesh->FindByName("surface"), mesh.Get());
  EXPECT_EQ(mesh->FindByName("second"), mesh->GetPatch(1));
  EXPECT_EQ(mesh->FindByName("tessellation"), mesh->GetMesh());
  EXPECT_EQ(mesh->FindByName("nothing"), nullptr);
  mesh->GetPatch(0)->SetName("same");
  mesh->GetMesh()->SetName("same");
  mesh->SetName("same");
  std::vector<Object*> found;
  mesh->FindAllByName("same", found);
  // The order is part of the check: the leaf, its patches, then the mesh. The second patch kept
  // its old name and must be absent.
  EXPECT_EQ(found, (std::vector<Object*>{mesh.Get(), mesh->GetPatch(0), mesh->GetMesh()}));
}

}  // namespace
