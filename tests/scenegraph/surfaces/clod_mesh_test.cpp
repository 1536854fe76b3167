// ClodMesh: selection between records, its stream part and the streams that
// must fail to load, and the dynamic index buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/surfaces/clod_shapes.h"

namespace {

// Checks that ClodMesh moves between its collapse records without losing the stored index array,
// and that its stream part loads back or is refused. The classes are registered once, before any
// test runs, because the stream tests load objects by class. Selection is tested on a small fan
// with records written by hand and on a sphere whose records the constructor builds; SteeredClod
// supplies the target that SelectRecord walks to. IndicesOf copies the array after a selection,
// and FreshWalk computes what it should hold by going forward from record 0. The hostile streams
// are good bytes with one int32 replaced.
class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};
// The variable exists so that the call happens during static initialisation, ahead of
// RUN_ALL_TESTS. GoogleTest owns the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

using ClodMeshTest = LiveObjectTest;

// A mesh whose target the test chooses, as a derived class may.
class SteeredClod : public ClodMesh {
 public:
  using ClodMesh::ClodMesh;
  // Returned without clamping, so a test can ask for records that do not exist, such as 50 or -4,
  // and see SelectRecord hold the range.
  int32_t GetTargetRecord() override { return target; }
  int32_t target = 0;

 protected:
  // Protected, so a test cannot put one on the stack or delete it; it goes away through its
  // reference count.
  ~SteeredClod() override = default;
};

EdgeCollapseRecord Record(int32_t kept, int32_t thrown, int32_t vq, int32_t tq, std::vector<int32_t> positions) {
  EdgeCollapseRecord r;
  r.kept = kept;
  r.thrown = thrown;
  r.vertexQuantity = vq;
  r.triangleQuantity = tq;
  r.indexCount = static_cast<int32_t>(positions.size());
  // Without positions the pointer stays null and indexCount is 0, which is the form records 0 and
  // 2 of the fan take.
  if (!positions.empty()) {
    r.indexPositions = std::make_unique<int32_t[]>(positions.size());
    std::copy(positions.begin(), positions.end(), r.indexPositions.get());
  }
  return r;
}

// Five vertices, four triangles; records by hand, record 2 without positions.
const std::vector<int32_t> kFanIndices = {0, 1, 2, 0, 2, 3, 3, 2, 4, 1, 4, 2};
// Each record lists only positions inside the triangles it still draws. Record 1 turns vertex 4
// into 3 at position 8; position 10 holds a 4 as well, but belongs to the fourth triangle, and
// record 1 draws three. The results are not sound geometry, since the third triangle becomes 3, 2,
// 3: the fan tests the bookkeeping alone. The stream and dump tests ask for a plain ClodMesh.
template <class Mesh = SteeredClod>
CountedRef<Mesh> HandMadeMesh() {
  auto* records = new EdgeCollapseRecord[4];
  records[0] = Record(-1, -1, 5, 4, {});
  records[1] = Record(3, 4, 4, 3, {8});
  records[2] = Record(1, 3, 4, 2, {});
  records[3] = Record(0, 2, 3, 1, {2});
  const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}};
  return CountedRef<Mesh>(new Mesh(5, PointContainer(points).Get(), nullptr, nullptr, nullptr, 4,
                                   IndexContainer(kFanIndices).Get(), 4, records));
}

// Returns a copy because selection rewrites the mesh's own array in place; an array kept for later
// comparison must not change with it.
std::vector<int32_t> IndicesOf(const ClodMesh& mesh) {
  return std::vector<int32_t>(mesh.indices->GetArray(), mesh.indices->GetArray() + mesh.indices->GetCount());
}

// The index array after applying records 1 to k to record 0's array.
std::vector<int32_t> FreshWalk(const std::vector<int32_t>& stored, const ClodMesh& mesh, int32_t k) {
  // Never goes backward, so it gives a reference that does not depend on the undo steps under
  // test.
  std::vector<int32_t> indices = stored;
  for (int32_t r = 1; r <= k; ++r) {
    const EdgeCollapseRecord& record = mesh.GetRecords()[r];
    for (int32_t i = 0; i < record.indexCount; ++i) indices[static_cast<size_t>(record.indexPositions[i])] = record.kept;
  }
  return indices;
}

TEST_F(ClodMeshTest, SelectionWalksForwardAndBackToTheTarget) {
  CountedRef<SteeredClod> mesh = HandMadeMesh();
  struct Step {
    const char* what;
    int32_t target;
    std::vector<int32_t> indices;
    int32_t vq, tq;
  };
  // The steps share one mesh, and each starts from the record the last one reached, so their order
  // matters. Going from 3 to 1 writes record 3's thrown vertex 2 back at position 2; going on to 0
  // writes 4 back at position 8. Targets 50 and -4 end at records 3 and 0.
  const Step steps[] = {
      {"target equal to current", 0, kFanIndices, 5, 4},
      {"0 to 3 applies 1, 2, 3", 3, {0, 1, 0, 0, 2, 3, 3, 2, 3, 1, 4, 2}, 3, 1},
      {"3 to 1 undoes 3 and 2", 1, {0, 1, 2, 0, 2, 3, 3, 2, 3, 1, 4, 2}, 4, 3},
      {"2 has no positions: only the quantities", 2, {0, 1, 2, 0, 2, 3, 3, 2, 3, 1, 4, 2}, 4, 2},
      {"a target past the records holds at the last", 50, {0, 1, 0, 0, 2, 3, 3, 2, 3, 1, 4, 2}, 3, 1},
      {"back to 0 restores the stored array", -4, kFanIndices, 5, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    mesh->target = step.target;
    mesh->SelectRecord();
    EXPECT_EQ(IndicesOf(*mesh), step.indices);
    EXPECT_EQ(mesh->vertexQuantity, step.vq);
    EXPECT_EQ(mesh->triangleQuantity, step.tq);
  }
}

TEST_F(ClodMeshTest, RandomTargetsAlwaysMatchAFreshWalkFromZero) {
  const MeshArrays sphere = OctaSphere(2);
  CountedRef<SmartVector3fDataContainer> points = PointContainer(sphere.points);
  CountedRef<SmartIntDataContainer> indices = IndexContainer(sphere.indices);
  // A record quantity of 0 with null records makes the constructor build them.
  CountedRef<SteeredClod> mesh(new SteeredClod(static_cast<int32_t>(sphere.points.size()), points.Get(), nullptr,
                                               nullptr, nullptr, sphere.Triangles(), indices.Get(), 0, nullptr));
  // Taken after construction, because building the records reorders vertices and renumbers the
  // indices; the arrays of the sphere itself would not match.
  const std::vector<int32_t> stored = IndicesOf(*mesh);
  const int32_t records = mesh->GetRecordQuantity();
  ASSERT_GT(records, 20);
  std::mt19937 random(65);
  std::uniform_int_distribution<int32_t> pick(0, records - 1);
  for (int step = 0; step < 200; ++step) {
    // Steps 49, 99, 149 and 199 return to full detail, so a position that was not restored shows
    // up there as well. The other targets lie between 0 and the last record, which is why the
    // target can index the records directly below.
    mesh->target = step % 50 == 49 ? 0 : pick(random);
    mesh->SelectRecord();
    const EdgeCollapseRecord& at = mesh->GetRecords()[mesh->target];
    ASSERT_EQ(mesh->GetCurrentRecord(), mesh->target);
    ASSERT_EQ(IndicesOf(*mesh), FreshWalk(stored, *mesh, mesh->target)) << "step " << step;
    ASSERT_EQ(mesh->vertexQuantity, at.vertexQuantity);
    ASSERT_EQ(mesh->triangleQuantity, at.triangleQuantity);
  }
  mesh->target = 0;
  mesh->SelectRecord();
  EXPECT_EQ(std::memcmp(mesh->indices->GetArray(), stored.data(), stored.size() * 4), 0);
}

TEST_F(ClodMeshTest, TheStreamPartFollowsTheTriMeshPartAndKeepsTheRecordReached) {
  CountedRef<ClodMesh> mesh = BuiltClodMesh(OctaSphere(2));
  mesh->SetName("sphere");
  // Stored at record 2 with target 5: the load shows record 2 and the next
  // draw walks on to 5.
  mesh->SetTargetRecord(2);
  mesh->SelectRecord();
  mesh->SetTargetRecord(5);
  // The 12 bytes are current, target and record quantity. Each record adds five int32 and 4 bytes
  // per position; a negative count adds nothing, hence the max.
  int32_t expected = mesh->TriMesh::StreamBytes() + 12;
  for (int32_t k = 0; k < mesh->GetRecordQuantity(); ++k)
    expected += 20 + 4 * std::max(mesh->GetRecords()[k].indexCount, 0);
  EXPECT_EQ(mesh->StreamBytes(), expected);
  ExpectStreamRoundTrip({mesh.Get()});

  ObjectStream in;
  const Bytes bytes = SaveBytes({mesh.Get()});
  ASSERT_TRUE(LoadExact(in, bytes, bytes.size()));
  auto* loaded = ObjectCast<ClodMesh>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCurrentRecord(), 2);
  EXPECT_EQ(loaded->GetTargetRecord(), 5);
  EXPECT_EQ(IndicesOf(*loaded), IndicesOf(*mesh));
  EXPECT_EQ(loaded->triangleQuantity, mesh->GetRecords()[2].triangleQuantity);
  // Both meshes now walk from 2 to 5, which also shows that the loaded records carry their
  // positions.
  mesh->SelectRecord();
  loaded->SelectRecord();
  EXPECT_EQ(IndicesOf(*loaded), IndicesOf(*mesh));
  EXPECT_EQ(loaded->vertexQuantity, mesh->GetRecords()[5].vertexQuantity);

  // Without records: the TriMesh part and three int32.
  CountedRef<ClodMesh> empty(new ClodMesh);
  EXPECT_EQ(empty->StreamBytes(), empty->TriMesh::StreamBytes() + 12);
  const Bytes plain = SaveBytes({empty.Get()});
  ASSERT_GE(plain.size(), 12u);
  // The part ends the stream, so with no records the last 12 bytes are current, target and
  // quantity, all zero.
  EXPECT_TRUE(std::all_of(plain.end() - 12, plain.end(), [](uint8_t b) { return b == 0; }));
  ExpectStreamRoundTrip({empty.Get()});
}

TEST_F(ClodMeshTest, EveryRegisteredClassStillRoundTrips) { ExpectRegistryRoundTrips(); }

TEST_F(ClodMeshTest, CutsOfAStoredMeshFailOrEndAtARecord) {
  CountedRef<ClodMesh> mesh = HandMadeMesh<ClodMesh>();
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});
}

TEST_F(ClodMeshTest, HostileStreamsFailToLoadAndLeaveNothing) {
  CountedRef<ClodMesh> mesh = HandMadeMesh<ClodMesh>();
  const Bytes good = SaveBytes({mesh.Get()});
  // The ClodMesh record comes after its containers; its own part after the
  // TriMesh part: current, target, quantity, then records of 20 bytes plus
  // their positions (record 1 holds one, record 3 one).
  const std::vector<size_t> starts = RecordStarts({mesh.Get()});
  // Skips the inherited part, which is written first.
  const size_t part = starts[0] + static_cast<size_t>(mesh->TriMesh::StreamBytes());
  // Record 0 has no positions and takes 20 bytes, record 1 takes 24 with its one position, and
  // record 2 takes 20. Within a record, kept is at 0, thrown at 4, the vertex quantity at 8, the
  // triangle quantity at 12, the position count at 16 and the first position at 20.
  const size_t record1 = part + 12 + 20, record2 = record1 + 24, record3 = record2 + 20;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  // Most values sit just outside what the fan allows: it has records 0 to 3, 12 indices, 4
  // triangles and vertices 0 to 4. Thrown is set to -2 because -1 is what record 0 holds for no
  // vertex.
  const Case cases[] = {
      {"target 99 of 4 records", part + 4, 99},
      {"target -1", part + 4, -1},
      {"current past the records", part, 4},
      {"a record quantity past the bytes left", part + 8, 1000},
      {"a negative record quantity", part + 8, -1},
      {"a position count past the bytes left", record1 + 16, 100000},
      {"a position past the index array", record1 + 20, 12},
      {"a negative position", record3 + 20, -1},
      {"a triangle quantity past the index container", record2 + 12, 5},
      {"a negative vertex quantity", record2 + 8, -1},
      {"a vertex quantity past the vertex container", record2 + 8, 6},
      {"a kept vertex outside the vertex container", record3, 5},
      {"a thrown vertex outside the vertex container", record1 + 4, -2},
  };
  const int32_t live = Object::LiveCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    Patch32(bytes, c.at, static_cast<uint32_t>(c.value));
    {
      // The inner scope destroys the stream, and with it whatever it had loaded, before the live
      // objects are counted.
      ObjectStream in;
      EXPECT_FALSE(LoadExact(in, bytes, bytes.size()));
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
  // No records with target 2.
  CountedRef<ClodMesh> empty(new ClodMesh);
  Bytes bytes = SaveBytes({empty.Get()});
  // Eight bytes from the end is the target, the middle one of the three closing int32.
  Patch32(bytes, bytes.size() - 8, 2);
  ObjectStream in;
  EXPECT_FALSE(LoadExact(in, bytes, bytes.size()));
  // A negative position count reads no positions and loads.
  Bytes counted = good;
  // Record 2 stores no positions, so changing its count from 0 to -3 leaves record 3 where the
  // reader expects it. In record 1 the stored position would be read as the start of the next
  // record.
  Patch32(counted, record2 + 16, static_cast<uint32_t>(-3));
  ObjectStream fine;
  ASSERT_TRUE(LoadExact(fine, counted, counted.size()));
  auto* loaded = ObjectCast<ClodMesh>(fine.TopLevelAt(0));
  EXPECT_EQ(loaded->GetRecords()[2].indexPositions, nullptr);
  // The size is the same because a count of -3 adds as little as the 0 it replaced.
  EXPECT_EQ(loaded->StreamBytes(), mesh->StreamBytes());
}

TEST_F(ClodMeshTest, ADumpShowsItsLabelOverTheTriMeshPart) {
  CountedRef<ClodMesh> mesh = HandMadeMesh<ClodMesh>();
  mesh->SetName("lod");
  std::unique_ptr<DumpTree> node(mesh->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 1);
  EXPECT_STREQ(node->GetLine(0), "OvkClodMesh <lod>");
  ASSERT_EQ(node->ChildCount(), 1);
  // rfind from position 0 tests for a prefix, so whatever follows the class label does not matter.
  EXPECT_EQ(std::string(node->ChildAt(0)->GetLine(0)).rfind("OvkTriMesh", 0), 0u);
  // Records: 24 bytes each plus their positions.
  EXPECT_EQ(mesh->MemoryBytes() - mesh->TriMesh::MemoryBytes(),
            static_cast<int32_t>(sizeof(ClodMesh) - sizeof(TriMesh)) + 4 * 24 + 2 * 4);
}

TEST_F(ClodMeshTest, TheIndexBufferIsDynamicSoTheDrawSeesSelection) {
  CountedRef<ClodMesh> mesh = HandMadeMesh<ClodMesh>();
  mesh->ChooseVboTypes();
  // Selection rewrites the indices in place, so their buffer has to take updates. A record changes
  // only how many vertices are used, not the vertices themselves, so theirs can stay static.
  EXPECT_EQ(mesh->indices->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
  EXPECT_EQ(mesh->vertices->GetVboType(), SmartDataContainer::VBO_STATIC);
  // A mesh without data still has an index container to ask, and its type stays at none.
  CountedRef<ClodMesh> bare(new ClodMesh);
  bare->ChooseVboTypes();
  EXPECT_EQ(bare->indices->GetVboType(), SmartDataContainer::VBO_NONE);
}

}  // namespace
