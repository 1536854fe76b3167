// The collapse-record builder on closed and open meshes: the records it
// writes must describe prefixes of the reordered arrays, keep record 0 equal
// to the input, and leave input it cannot order as it is. Then its heap and
// the mesh topology with its queries and text output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scenegraph/surfaces/clod_record_builder.h"
#include "tests/scenegraph/surfaces/clod_shapes.h"
#include "tests/support/temp_folder.h"

namespace {

struct Built {
  MeshArrays input;
  MeshArrays output;
  std::vector<Vector3f> normals;
  int32_t quantity = 0;
  std::unique_ptr<EdgeCollapseRecord[]> records;
};

// Runs the builder over copies of the arrays, normals equal to positions so
// that the reorder of a second array shows.
Built Build(const MeshArrays& input) {
  Built built{input, input, input.points, 0, nullptr};
  EdgeCollapseRecord* records = nullptr;
  ClodRecordBuilder builder(static_cast<int32_t>(built.output.points.size()),
                            reinterpret_cast<float*>(built.output.points.data()),
                            reinterpret_cast<float*>(built.normals.data()), nullptr, nullptr, input.Triangles(),
                            built.output.indices.data(), built.quantity, records);
  built.records.reset(records);
  return built;
}

std::vector<PointTriangle> TrianglesOf(const std::vector<Vector3f>& points, const std::vector<int32_t>& indices,
                                       int32_t triangles) {
  std::vector<PointTriangle> list;
  for (int32_t t = 0; t < triangles; ++t) {
    const auto at = [&](int k) { return points[static_cast<size_t>(indices[static_cast<size_t>(3 * t + k)])]; };
    list.push_back(CornerPoints(at(0), at(1), at(2)));
  }
  std::sort(list.begin(), list.end());
  return list;
}

// Walks every record over a copy of the index array and checks what each
// must hold. Returns the thrown vertices in record order.
std::vector<int32_t> ExpectSoundRecords(const Built& built, bool closed) {
  const int32_t vq = static_cast<int32_t>(built.input.points.size());
  const int32_t tq = built.input.Triangles();
  EXPECT_GE(built.quantity, 1);
  const EdgeCollapseRecord& first = built.records[0];
  EXPECT_EQ(first.kept, -1);
  EXPECT_EQ(first.thrown, -1);
  EXPECT_EQ(first.vertexQuantity, vq);
  EXPECT_EQ(first.triangleQuantity, tq);
  EXPECT_EQ(first.indexCount, 0);
  // Record 0 holds the input's triangles, renumbered.
  EXPECT_EQ(TrianglesOf(built.output.points, built.output.indices, tq),
            TrianglesOf(built.input.points, built.input.indices, tq));
  EXPECT_EQ(built.normals, built.output.points) << "the second array follows the same order";

  std::vector<int32_t> indices = built.output.indices;
  std::vector<int32_t> thrown;
  for (int32_t k = 1; k < built.quantity; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const EdgeCollapseRecord& before = built.records[k - 1];
    const EdgeCollapseRecord& r = built.records[k];
    EXPECT_GE(r.thrown, r.vertexQuantity);
    EXPECT_LT(r.thrown, before.vertexQuantity);
    EXPECT_LT(r.kept, r.vertexQuantity);
    EXPECT_GE(r.kept, 0);
    if (closed) {
      EXPECT_EQ(before.vertexQuantity - r.vertexQuantity, 1);
      EXPECT_EQ(before.triangleQuantity - r.triangleQuantity, 2);
    }
    for (int32_t i = 0; i < r.indexCount; ++i) {
      const int32_t at = r.indexPositions[i];
      EXPECT_LT(at, 3 * r.triangleQuantity);
      if (i > 0) {
        EXPECT_LT(r.indexPositions[i - 1], at);
      }
      EXPECT_EQ(indices[static_cast<size_t>(at)], r.thrown);
      indices[static_cast<size_t>(at)] = r.kept;
    }
    for (int32_t t = 0; t < r.triangleQuantity; ++t) {
      const int32_t* c = &indices[static_cast<size_t>(3 * t)];
      EXPECT_TRUE(c[0] < r.vertexQuantity && c[1] < r.vertexQuantity && c[2] < r.vertexQuantity);
      EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << "triangle " << t;
    }
    thrown.push_back(r.thrown);
  }
  return thrown;
}

TEST(ClodRecordBuilderTest, ClosedSpheresLoseOneVertexAndTwoTrianglesPerRecord) {
  for (int levels : {0, 1, 2}) {
    SCOPED_TRACE(levels);
    const Built built = Build(OctaSphere(levels));
    ExpectSoundRecords(built, true);
    EXPECT_GT(built.quantity, 1);
  }
}

TEST(ClodRecordBuilderTest, AnOpenGridNeverThrowsABorderVertex) {
  const Built built = Build(Grid(6));
  const std::vector<int32_t> thrown = ExpectSoundRecords(built, false);
  ASSERT_FALSE(thrown.empty());
  for (int32_t v : thrown) {
    const Vector3f& p = built.output.points[static_cast<size_t>(v)];
    EXPECT_TRUE(p.x > 0 && p.x < 6 && p.y > 0 && p.y < 6) << p.x << "," << p.y;
  }
}

TEST(ClodRecordBuilderTest, MeshesWithoutACollapsibleEdgeGiveRecordZeroAlone) {
  // A single triangle has only border edges; every edge of a tetrahedron
  // would make a triangle that exists already.
  for (const MeshArrays& mesh : {SingleTriangle(), Tetrahedron()}) {
    const Built built = Build(mesh);
    EXPECT_EQ(built.quantity, 1);
    ExpectSoundRecords(built, true);
  }
}

TEST(ClodRecordBuilderTest, AVertexNoTriangleUsesTakesAFrontSlotAndStaysInUse) {
  MeshArrays mesh = OctaSphere(1);
  const Vector3f loose{5, 5, 5};
  mesh.points.insert(mesh.points.begin() + 3, loose);
  for (int32_t& v : mesh.indices)
    if (v >= 3) ++v;
  const Built built = Build(mesh);
  ExpectSoundRecords(built, true);
  EXPECT_EQ(built.output.points[0].x, loose.x);
  EXPECT_EQ(built.output.points[0].y, loose.y);
  for (int32_t k = 0; k < built.quantity; ++k) EXPECT_GE(built.records[k].vertexQuantity, 1);
}

TEST(ClodRecordBuilderTest, InputItCannotOrderStaysAsItIsAtFullDetail) {
  const MeshArrays sphere = OctaSphere(1);
  struct Case {
    const char* what;
    std::vector<int32_t> extra;
  };
  const Case cases[] = {
      {"a repeated triangle", {sphere.indices[0], sphere.indices[1], sphere.indices[2]}},
      {"a repeated triangle turned over", {sphere.indices[0], sphere.indices[2], sphere.indices[1]}},
      {"a degenerate triangle", {0, 0, 1}},
      {"an index past the vertices", {0, 1, static_cast<int32_t>(sphere.points.size())}},
      {"a negative index", {0, -1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshArrays mesh = sphere;
    mesh.indices.insert(mesh.indices.end(), c.extra.begin(), c.extra.end());
    const Built built = Build(mesh);
    ASSERT_EQ(built.quantity, 1);
    EXPECT_EQ(built.records[0].vertexQuantity, static_cast<int32_t>(mesh.points.size()));
    EXPECT_EQ(built.records[0].triangleQuantity, mesh.Triangles());
    EXPECT_EQ(built.output.indices, mesh.indices);
    EXPECT_EQ(built.output.points, mesh.points);
  }
}

TEST(ClodRecordBuilderTest, TheConstructorFromArraysBuildsRecordsAndTheBound) {
  const MeshArrays sphere = OctaSphere(1);
  CountedRef<ClodMesh> mesh = BuiltClodMesh(sphere);
  ASSERT_GT(mesh->GetRecordQuantity(), 1);
  EXPECT_EQ(mesh->GetCurrentRecord(), 0);
  EXPECT_EQ(mesh->GetTargetRecord(), 0);
  EXPECT_NEAR(mesh->modelBound.radius, 1.0f, 1e-3f);
  // An empty colour container passes no colours; given records are kept.
  auto* records = new EdgeCollapseRecord[1];
  records[0].vertexQuantity = 6;
  CountedRef<ClodMesh> given(new ClodMesh(6, PointContainer(OctaSphere(0).points).Get(), nullptr,
                                          new SmartColorRGBDataContainer, nullptr, 8,
                                          IndexContainer(OctaSphere(0).indices).Get(), 1, records));
  EXPECT_EQ(given->GetRecords(), records);
  // Containers shorter than the quantities are not handed to the builder.
  CountedRef<ClodMesh> short_mesh(new ClodMesh(7, PointContainer(OctaSphere(0).points).Get(), nullptr, nullptr,
                                               nullptr, 8, IndexContainer(OctaSphere(0).indices).Get(), 0, nullptr));
  ASSERT_EQ(short_mesh->GetRecordQuantity(), 1);
  EXPECT_EQ(short_mesh->GetRecords()[0].vertexQuantity, 7);
}

// --- heap ---

// A bipyramid over a ring of seven points of growing radius and uneven
// height, apexes at z 1.5 and -1: closed, every weight distinct.
MeshArrays UnevenBipyramid() {
  MeshArrays mesh;
  mesh.points = {{1.0f, 0.0f, 0.0f},        {0.7045f, 0.8835f, 0.15f}, {-0.2804f, 1.2284f, 0.3f},
                 {-1.2523f, 0.6031f, 0.1f}, {-1.3695f, -0.6595f, 0.25f}, {-0.3672f, -1.6086f, 0.05f},
                 {1.1098f, -1.3917f, 0.2f}, {0, 0, 1.5f},              {0, 0, -1.0f}};
  for (int32_t i = 0; i < 7; ++i) {
    const int32_t j = (i + 1) % 7;
    mesh.indices.insert(mesh.indices.end(), {i, j, 7, j, i, 8});
  }
  return mesh;
}

// A box of two unit cubes stacked along z, each square split along a
// diagonal: the lengths and normals are exact, so many weights are equal
// (10 × 1 + 1 for every edge between two faces at a right angle) and the
// heap's rule for equal weights decides the order.
MeshArrays TwoCubeBox() {
  MeshArrays mesh;
  for (int32_t z = 0; z <= 2; ++z)
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}})
      mesh.points.push_back({float(x), float(y), float(z)});
  const auto quad = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
  };
  quad(0, 3, 2, 1);  // bottom, outward
  quad(8, 9, 10, 11);  // top
  for (int32_t level = 0; level < 2; ++level) {
    for (int32_t side = 0; side < 4; ++side) {
      const int32_t a = 4 * level + side, b = 4 * level + (side + 1) % 4;
      quad(a, b, b + 4, a + 4);
    }
  }
  return mesh;
}

// Record k as the input vertices it keeps and throws, and its counts and
// positions.
struct RecordRow {
  int32_t kept, thrown, vertices, triangles;
  std::vector<int32_t> positions;
};

// The input's number of the vertex the output holds at v.
int32_t InputVertex(const Built& built, int32_t v) {
  const auto& in = built.input.points;
  return static_cast<int32_t>(std::find(in.begin(), in.end(), built.output.points[static_cast<size_t>(v)]) - in.begin());
}

void ExpectRecords(const Built& built, const std::vector<RecordRow>& rows) {
  ASSERT_GE(built.quantity, static_cast<int32_t>(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const EdgeCollapseRecord& r = built.records[k];
    const RecordRow& row = rows[k];
    EXPECT_EQ(k == 0 ? -1 : InputVertex(built, r.kept), row.kept);
    EXPECT_EQ(k == 0 ? -1 : InputVertex(built, r.thrown), row.thrown);
    EXPECT_EQ(r.vertexQuantity, row.vertices);
    EXPECT_EQ(r.triangleQuantity, row.triangles);
    EXPECT_EQ(std::vector<int32_t>(r.indexPositions.get(), r.indexPositions.get() + std::max(r.indexCount, 0)),
              row.positions);
  }
}

// The weight of an edge is 10 × its length + |na × nb|: the first collapse
// of the uneven bipyramid takes edge (0, 1), weight 11.52 (by length alone
// edge (0, 8) would be cheapest, 2.40 against 3.03), throwing vertex 0, the
// lower end that qualifies.
TEST(ClodRecordBuilderTest, TheFirstRecordsOfAnUnevenBipyramid) {
  const Built built = Build(UnevenBipyramid());
  ExpectSoundRecords(built, true);
  // Then around the ring, each ring vertex into the next, and last vertex
  // 4 into the upper apex (the tetrahedron left refuses any further
  // collapse).
  ExpectRecords(built, {{-1, -1, 9, 14, {}},
                        {1, 0, 8, 12, {0, 13}},
                        {2, 1, 7, 10, {0, 13}},
                        {3, 2, 6, 8, {0, 13}},
                        {4, 3, 5, 6, {0, 13}},
                        {7, 4, 4, 4, {0, 7}}});
  EXPECT_EQ(built.quantity, 6);
}

TEST(ClodRecordBuilderTest, TheFirstRecordsOfABoxOfEqualWeights) {
  const Built built = Build(TwoCubeBox());
  ExpectSoundRecords(built, true);
  ExpectRecords(built, {{-1, -1, 12, 20, {}},
                        {6, 5, 11, 18, {0, 10, 17, 43}},
                        {7, 6, 10, 16, {0, 10, 17, 30, 41, 43}},
                        {4, 0, 9, 14, {15, 18, 36}},
                        {2, 1, 8, 12, {16}},
                        {11, 10, 7, 10, {1, 8}}});
}

// The collapses of the octahedral spheres of 32 and 128 triangles, as
// "kept/thrown" in the input's vertex numbers. On a sphere most weights are
// equal, so the order follows the builder's rules for ties exactly: sift-up
// stops at an equal parent, and a triangle moved to the kept vertex is
// inserted again with its corners in the order it had (not rotated into key
// order), which orders the adjacency sets and the heap updates.
TEST(ClodRecordBuilderTest, TheCollapsesOfTheSmallSpheresFollowTheTieRules) {
  const struct {
    int levels;
    const char* collapses;
  } cases[] = {
      {1, "6/0 17/3 10/4 14/5 9/2 16/1 11/10 15/9 7/6 12/11 13/8 17/14 17/13 17/16"},
      {2, "18/0 59/3 33/4 51/5 27/2 54/1 40/12 48/14 20/8 47/15 27/9 57/16 62/17 43/13 18/6 34/11 33/10 25/7 32/25 "
          "65/62 47/46 63/43 64/59 19/18 40/39 60/34 23/21 28/22 55/47 57/56 45/40 42/37 64/41 54/53 51/50 31/29 "
          "33/32 61/57 60/54 58/36 44/20 45/26 28/27 63/48 65/51 35/30 44/42 60/58 65/63 24/19 24/23 38/35 61/60 "
          "45/44 65/64 31/28 55/52 33/31 45/24 65/61 38/33 65/49"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const Built built = Build(OctaSphere(c.levels));
    ExpectSoundRecords(built, true);
    std::string collapses;
    for (int32_t k = 1; k < built.quantity; ++k) {
      if (k > 1) collapses += ' ';
      collapses += std::to_string(InputVertex(built, built.records[k].kept)) + '/' +
                   std::to_string(InputVertex(built, built.records[k].thrown));
    }
    EXPECT_EQ(collapses, c.collapses);
  }
}

TEST(CandidateHeapTest, TiesKeepTheParentAndSiftDownPrefersTheLeftChild) {
  CandidateHeap heap;
  heap.Track(6);
  const float weights[] = {2, 2, 1, 1, 3};
  for (int32_t i = 0; i < 5; ++i) heap.Append(i, weights[i]);
  heap.Heapify();
  // The root took the left one of two equal children (item 3 from position
  // 1, not item 2 at position 2), and item 0 stopped above its equal child.
  struct Row {
    int32_t position;
    int32_t item;
  };
  for (const Row row : {Row{0, 3}, Row{1, 0}, Row{2, 2}, Row{3, 1}, Row{4, 4}}) {
    EXPECT_EQ(heap.At(row.position), row.item) << row.position;
    EXPECT_EQ(heap.PositionOf(row.item), row.position);
    EXPECT_EQ(heap.WeightAt(row.position), weights[row.item]);
  }
  EXPECT_TRUE(heap.IsValid());
  // An insert equal to its parent stays below it.
  heap.Insert(5, 2);
  EXPECT_EQ(heap.PositionOf(5), 5);
  heap.Update(4, 0.5f);
  EXPECT_EQ(heap.Top(), 4);
  EXPECT_EQ(heap.TopWeight(), 0.5f);
  EXPECT_EQ(heap.Pop(), 4);
  EXPECT_EQ(heap.PositionOf(4), -1);
  EXPECT_TRUE(heap.IsValid());
  // One out of the heap goes in through Update.
  heap.Update(4, 0);
  EXPECT_EQ(heap.Top(), 4);
  EXPECT_TRUE(heap.IsValid());
}

}  // namespace

// Outside the unnamed namespace: the heap names it as a friend.
struct CandidateHeapTestAccess {
  static void SetWeight(CandidateHeap& heap, int32_t i, float weight) {
    heap.items_[static_cast<size_t>(i)].weight = weight;
  }
  static void SetPosition(CandidateHeap& heap, int32_t candidate, int32_t position) {
    heap.positions_[static_cast<size_t>(candidate)] = position;
  }
};

namespace {

TEST(CandidateHeapTest, IsValidCatchesABrokenChildOfTheRootAndAStalePosition) {
  CandidateHeap heap;
  heap.Track(3);
  for (int32_t i = 0; i < 3; ++i) heap.Append(i, static_cast<float>(i));
  heap.Heapify();
  ASSERT_TRUE(heap.IsValid());
  CandidateHeapTestAccess::SetWeight(heap, 0, 5);  // The root now outweighs both children.
  EXPECT_FALSE(heap.IsValid());
  CandidateHeapTestAccess::SetWeight(heap, 0, 0);
  CandidateHeapTestAccess::SetPosition(heap, 2, 1);
  EXPECT_FALSE(heap.IsValid());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ClodRecordBuilderTest, PrintHeapWritesOneLinePerPositionAndALineBetweenLevels) {
  const MeshArrays triangle = SingleTriangle();
  Built built{triangle, triangle, triangle.points, 0, nullptr};
  EdgeCollapseRecord* records = nullptr;
  ClodRecordBuilder builder(3, reinterpret_cast<float*>(built.output.points.data()), nullptr, nullptr, nullptr, 1,
                            built.output.indices.data(), built.quantity, records);
  built.records.reset(records);
  EXPECT_TRUE(builder.IsHeapValid());
  const test_support::TempFolder folder;
  const std::string path = folder.file("clod_heap.txt");
  ASSERT_TRUE(builder.PrintHeap(path.c_str()));
  EXPECT_EQ(ReadFile(path),
            "0= <0,1> 3.40282e+38\n\n"
            "1= <0,2> 3.40282e+38\n"
            "2= <1,2> 3.40282e+38\n\n");
  EXPECT_FALSE(builder.PrintHeap("/nonexistent-folder/heap.txt"));
}

// --- topology ---

std::unique_ptr<MeshTopology> FromArrays(const MeshArrays& mesh) {
  auto topology = std::make_unique<MeshTopology>();
  for (size_t t = 0; t < mesh.indices.size(); t += 3)
    topology->InsertTriangle(mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]);
  return topology;
}

TEST(MeshTopologyTest, KeysAreOrderedAndTriangleSetsIgnoreOrientation) {
  EXPECT_EQ(EdgeKey(5, 2), EdgeKey(2, 5));
  const TriangleKey rotated(7, 3, 5);
  EXPECT_EQ(rotated.v[0], 3);
  EXPECT_EQ(rotated.v[1], 5);
  EXPECT_EQ(rotated.v[2], 7);
  TriangleKeySet set(2, 2);
  EXPECT_TRUE(set.Insert(TriangleKey(1, 2, 3)));
  EXPECT_FALSE(set.Insert(TriangleKey(1, 3, 2)));
  EXPECT_TRUE(set.Insert(TriangleKey(1, 2, 4)));
  EXPECT_TRUE(set.Insert(TriangleKey(0, 2, 4)));
  EXPECT_EQ(set.GetQuantity(), 3);
  EXPECT_EQ(set.GetCapacity(), 4);
  EXPECT_TRUE(set.Remove(TriangleKey(3, 2, 1)));
  EXPECT_FALSE(set.Remove(TriangleKey(3, 2, 1)));
  EXPECT_EQ(set[0], TriangleKey(1, 2, 4));
}

TEST(MeshTopologyTest, ClosedManifoldAndConnectedAsTheMeshIs) {
  struct Case {
    const char* what;
    MeshArrays mesh;
    bool closed, manifold, connected;
  };
  MeshArrays two = Tetrahedron();
  for (int32_t v : Tetrahedron().indices) two.indices.push_back(v + 4);
  MeshArrays fin = Tetrahedron();
  fin.indices.insert(fin.indices.end(), {0, 1, 4});  // a third triangle on edge 0-1
  const Case cases[] = {
      {"tetrahedron", Tetrahedron(), true, true, true},
      {"fan", {{}, {0, 1, 2, 0, 2, 3, 0, 3, 4}}, false, true, true},
      {"two tetrahedra", two, true, true, false},
      {"fin", fin, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MeshTopology> topology = FromArrays(c.mesh);
    EXPECT_EQ(topology->IsClosed(), c.closed);
    EXPECT_EQ(topology->IsManifold(), c.manifold);
    EXPECT_EQ(topology->IsConnected(), c.connected);
    std::vector<std::unique_ptr<MeshTopology>> parts;
    EXPECT_EQ(topology->SplitComponents(parts), c.manifold);
    if (c.manifold) {
      EXPECT_EQ(parts.size(), c.connected ? 1u : 2u);
    }
  }
  std::unique_ptr<MeshTopology> both = FromArrays(two);
  std::vector<int32_t> indices, starts;
  both->ListComponents(indices, starts);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 12, 24}));
  std::unique_ptr<MeshTopology> copy(both->Clone());
  EXPECT_EQ(copy->Triangles().size(), 8u);
  const MeshStatistics stats = both->GetStatistics();
  EXPECT_EQ(stats.vertices, 8);
  EXPECT_EQ(stats.edges, 12);
  EXPECT_EQ(stats.triangles, 8);
  EXPECT_EQ(stats.maxEdgesPerVertex, 3);
  EXPECT_FLOAT_EQ(stats.averageTrianglesPerVertex, 3.0f);
}

TEST(MeshTopologyTest, RemovingTrianglesDropsWhatTheyAloneHeld) {
  std::unique_ptr<MeshTopology> topology = FromArrays({{}, {0, 1, 2, 0, 2, 3}});
  topology->RemoveTriangle(0, 3, 2);  // absent in this orientation: nothing
  EXPECT_EQ(topology->Triangles().size(), 2u);
  topology->RemoveTriangle(TriangleKey(2, 3, 0));
  EXPECT_EQ(topology->Triangles().size(), 1u);
  EXPECT_EQ(topology->Edges().size(), 3u);
  EXPECT_EQ(topology->GetVertex(3), nullptr);
  EXPECT_EQ(topology->GetVertex(0)->edges.GetQuantity(), 2);
  topology->RemoveAllTriangles();
  EXPECT_TRUE(topology->Vertices().empty() && topology->Edges().empty() && topology->Triangles().empty());
}

// Vertex numbers negative, far apart, then a dense run that reaches the
// far ones: every vertex the map holds is found, with its own adjacency,
// through every insertion and removal, and none that it does not hold.
TEST(MeshTopologyTest, VerticesOfAnyNumbersAreFoundWhileTheMeshChanges) {
  MeshTopology topology;
  std::map<int32_t, int32_t> held;  // vertex -> triangles at it
  std::vector<std::array<int32_t, 3>> triangles = {{-7, 900, 40000}, {900, 40000, 1500}, {-7, -3, 1500}};
  for (int32_t i = 0; i + 2 < 1600; i += 2) triangles.push_back({i, i + 1, i + 2});
  auto expect_found = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(topology.Vertices().size(), held.size());
    for (const auto& [vertex, count] : held) {
      const VertexAdjacency* adjacency = topology.GetVertex(vertex);
      ASSERT_NE(adjacency, nullptr) << vertex;
      EXPECT_EQ(adjacency, &topology.Vertices().at(vertex)) << vertex;
      EXPECT_EQ(adjacency->triangles.GetQuantity(), count) << vertex;
    }
    for (int32_t absent : {-1, 1601, 1602, 39999, 40001, 100000}) EXPECT_EQ(topology.GetVertex(absent), nullptr) << absent;
  };
  for (const auto& t : triangles) {
    topology.InsertTriangle(t[0], t[1], t[2]);
    for (int32_t v : t) ++held[v];
  }
  expect_found("inserted");
  for (size_t i = 0; i < triangles.size(); i += 3) {
    const auto& t = triangles[i];
    topology.RemoveTriangle(t[0], t[1], t[2]);
    for (int32_t v : t) {
      if (--held[v] == 0) held.erase(v);
    }
  }
  expect_found("every third removed");
  for (size_t i = 0; i < triangles.size(); i += 3) topology.InsertTriangle(triangles[i][0], triangles[i][1], triangles[i][2]);
  for (size_t i = 0; i < triangles.size(); i += 3) {
    for (int32_t v : triangles[i]) ++held[v];
  }
  expect_found("inserted again");
  topology.RemoveAllTriangles();
  held.clear();
  expect_found("all removed");
}

// The edge and triangle tables through many insertions and erasures of
// keys that crowd a few slots (one vertex's fan, numbers a power of two
// apart, negative ones) as well as a dense run: each holds exactly the keys
// an ordered set holds, finds each held one's own entry, and lists them in
// key order. An erasure that left a later key of its run unreachable shows
// here as a held key not found.
TEST(MeshTopologyTest, EdgeAndTriangleTablesHoldWhatAnOrderedSetHolds) {
  NodePool pool;
  HashedEntries<EdgeKey, int32_t, EdgeKeyHash> edges(&pool);
  HashedEntries<TriangleKey, int32_t, TriangleKeyHash> triangles(&pool);
  std::map<EdgeKey, int32_t> edge_model;
  std::map<TriangleKey, int32_t> triangle_model;
  std::mt19937 random(7);
  const int32_t crowded[] = {0, 1, 2, 1 << 20, 2 << 20, 3 << 20, -1, -2, -(1 << 20)};
  auto vertex = [&] {
    const uint32_t pick = random() % 4;
    if (pick == 0) return 0;  // the centre of a fan
    if (pick == 1) return crowded[random() % std::size(crowded)];
    return static_cast<int32_t>(random() % 300);
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(edges.size(), edge_model.size());
    ASSERT_EQ(triangles.size(), triangle_model.size());
    for (const auto& [key, value] : edge_model) {
      const auto* entry = edges.Find(key);
      ASSERT_NE(entry, nullptr) << key.v[0] << "," << key.v[1];
      EXPECT_EQ(entry->second, value);
    }
    for (const auto& [key, value] : triangle_model) {
      const auto* entry = triangles.Find(key);
      ASSERT_NE(entry, nullptr) << key.v[0] << "," << key.v[1] << "," << key.v[2];
      EXPECT_EQ(entry->second, value);
    }
    std::vector<EdgeKey> sorted;
    for (const auto* entry : edges.Sorted()) sorted.push_back(entry->first);
    std::vector<EdgeKey> expected;
    for (const auto& [key, value] : edge_model) expected.push_back(key);
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(size_t(std::distance(triangles.begin(), triangles.end())), triangle_model.size());
  };
  for (int32_t step = 0; step < 20000; ++step) {
    const int32_t a = vertex(), b = vertex(), c = vertex();
    if (a == b || b == c || a == c) continue;
    const EdgeKey edge(a, b);
    const TriangleKey triangle(a, b, c);
    if (random() % 3 != 0) {
      const auto [entry, made] = edges.TryEmplace(edge, step);
      EXPECT_EQ(made, edge_model.try_emplace(edge, step).second);
      EXPECT_EQ(entry->second, edge_model.at(edge));
      triangles.TryEmplace(triangle, step);
      triangle_model.try_emplace(triangle, step);
    } else {
      edges.Erase(edge);
      edge_model.erase(edge);
      triangles.Erase(triangle);
      triangle_model.erase(triangle);
    }
    EXPECT_EQ(edges.Find(edge) != nullptr, edge_model.count(edge) != 0);
    if (step % 4000 == 0) check("on the way");
  }
  check("at the end");
  for (const auto& [key, value] : std::map<EdgeKey, int32_t>(edge_model)) {
    edges.Erase(key);
    edge_model.erase(key);
  }
  edges.Erase(EdgeKey(1, 2));  // not held
  check("every edge erased");
  triangles.clear();
  triangle_model.clear();
  check("cleared");
}

TEST(MeshTopologyTest, PrintWritesTheThreeMaps) {
  std::unique_ptr<MeshTopology> topology = FromArrays({{}, {0, 1, 2, 2, 1, 3}});
  const test_support::TempFolder folder;
  const std::string path = folder.file("topology.txt");
  ASSERT_TRUE(topology->Print(path.c_str()));
  EXPECT_EQ(ReadFile(path),
            "vertex quantity = 4\n"
            "v<0> : e <0,1> <0,2> : t <0,1,2> \n"
            "v<1> : e <1,2> <0,1> <1,3> : t <0,1,2> <1,3,2> \n"
            "v<2> : e <0,2> <1,2> <2,3> : t <0,1,2> <1,3,2> \n"
            "v<3> : e <2,3> <1,3> : t <1,3,2> \n"
            "edge quantity = 5\n"
            "e<0,1> : t <0,1,2> \n"
            "e<0,2> : t <0,1,2> \n"
            "e<1,2> : t <0,1,2> <1,3,2> \n"
            "e<1,3> : t <1,3,2> \n"
            "e<2,3> : t <1,3,2> \n"
            "triangle quantity = 2\n"
            "t<0,1,2>\n"
            "t<1,3,2>\n");
  EXPECT_FALSE(topology->Print("/nonexistent-folder/topology.txt"));
}

}  // namespace
