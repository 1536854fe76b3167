/*
 * Checks that a DistinctPointList folds a mesh's vertices into one point per distinct position, in
 * order of first appearance, with the normals of the merged vertices summed. Refresh fills the
 * list from a mesh and returns whether it had to rebuild, so a test calls it before reading
 * Points, Size or an element. The static PositionOf and NormalOf read the mesh itself by vertex
 * index and need no list. Expected values come from a slow reference scan or from tables of small
 * meshes worked out by hand.
 */
#include "scenegraph/effects/distinct_point_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/effects/effect_meshes.h"
#include "tests/scenegraph/math/math_test_support.h"

namespace {

// The first vertex of every distinct position by a plain quadratic scan.
std::vector<int32_t> FirstAppearances(const std::vector<Vector3f>& positions) {
  std::vector<int32_t> firsts;
  for (int32_t i = 0; i < static_cast<int32_t>(positions.size()); ++i) {
    bool seen = false;
    // Comparing bytes rather than floats keeps 0.0 and -0.0 apart and lets a NaN equal an
    // identical NaN; operator== on floats would decide both the other way.
    for (int32_t f : firsts) seen = seen || std::memcmp(&positions[f], &positions[i], sizeof(Vector3f)) == 0;
    if (!seen) firsts.push_back(i);
  }
  return firsts;
}

// Null normals leave the mesh without a normal container. A given vector may be shorter than the
// positions, and the vertex quantity is still taken from the positions.
CountedRef<TriMesh> MeshOf(const std::vector<Vector3f>& positions, const std::vector<Vector3f>* normals) {
  const int32_t n = static_cast<int32_t>(positions.size());
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(n));
  for (int32_t i = 0; i < n; ++i) (*vertices)[i] = positions[i];
  CountedRef<SmartVector3fDataContainer> normal_data;
  if (normals) {
    // Sized by the normals, not by n, so that a short container stays short in the mesh.
    normal_data = new SmartVector3fDataContainer(static_cast<int32_t>(normals->size()));
    for (int32_t i = 0; i < normal_data->GetCount(); ++i) (*normal_data)[i] = (*normals)[i];
  }
  return CountedRef<TriMesh>(new TriMesh(n, vertices.Get(), normal_data.Get(), nullptr, nullptr, 0, nullptr));
}

std::vector<int32_t> VerticesOf(const DistinctPointList& list) {
  std::vector<int32_t> vertices;
  for (const DistinctPointList::Point& p : list.Points()) vertices.push_back(p.vertex);
  return vertices;
}

void ExpectNear(const Vector3f& a, const Vector3f& b) { mathtest::ExpectVectorNear(a, b, 1e-6f); }

// The cube has 24 vertices, four for each of six faces, so every corner is stored three times and
// the list must come down to eight points.
TEST(DistinctPointListTest, TheCubesCornersInFirstAppearanceOrderWithSummedNormals) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  std::vector<Vector3f> positions(cube->vertices->GetArray(), cube->vertices->GetArray() + 24);
  DistinctPointList list;
  EXPECT_TRUE(list.Refresh(*cube));
  EXPECT_EQ(VerticesOf(list), FirstAppearances(positions));
  ASSERT_EQ(list.Size(), 8);
  // About 0.577, the size of each component of a unit vector along a cube's diagonal.
  const float third = 1.0f / std::sqrt(3.0f);
  for (const DistinctPointList::Point& p : list.Points()) {
    SCOPED_TRACE(p.vertex);
    // A corner at (±h, ±h, ±h) sums its three face normals to the diagonal.
    const Vector3f corner = (*cube->vertices)[p.vertex];
    // copysign gives each component the sign of the corner's coordinate, so the corner (-h, h, -h)
    // expects about (-0.577, 0.577, -0.577).
    ExpectNear(p.normal, Vector3f(std::copysign(third, corner.x), std::copysign(third, corner.y),
                                  std::copysign(third, corner.z)));
  }
}

TEST(DistinctPointListTest, PositionsMatchBitForBit) {
  const float nan = std::nanf("");
  struct Case {
    const char* label;
    std::vector<Vector3f> positions;
    std::vector<int32_t> expected;
  };
  // Expected values are vertex indices, not positions. In the first row vertex 2 has the bits of
  // vertex 0 and folds into it, while vertex 1 differs in its sign bit alone and stays, giving {0,
  // 1}.
  const Case cases[] = {
      {"negative zero is another position", {{0, 0, 0}, {-0.0f, 0, 0}, {0, 0, 0}}, {0, 1}},
      {"a NaN matches its own pattern", {{nan, 1, 2}, {nan, 1, 2}, {1, 1, 2}}, {0, 2}},
      {"one ulp apart", {{1, 1, 1}, {std::nextafter(1.0f, 2.0f), 1, 1}, {1, 1, 1}}, {0, 1}},
      {"all the same", {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, {0}},
      {"no vertices", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> mesh = MeshOf(c.positions, nullptr);
    DistinctPointList list;
    list.Refresh(*mesh);
    EXPECT_EQ(VerticesOf(list), c.expected);
  }
}

TEST(DistinctPointListTest, NormalsSumAndBecomeUnitAboveTheTolerance) {
  const std::vector<Vector3f> same_place = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  struct Case {
    const char* label;
    bool with_normals;
    std::vector<Vector3f> normals;
    Vector3f expected;
  };
  // All three vertices share one position, so each row yields a single sum. The first is (2, 2, 0)
  // with length 2.828, which scales to 0.707 in x and y. The short container gives (1, 0, 0) + 2 *
  // (0, 0, 1) = (1, 0, 2) with length sqrt(5), hence sqrt(0.2) and twice that. The sum of 5e-7
  // would turn into (1, 0, 0) if it were scaled.
  const Case cases[] = {
      {"summed and made unit", true, {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}}, {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
      {"opposite normals cancel and stay zero", true, {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
      {"a sum below the tolerance stays as it is", true, {{5e-7f, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {5e-7f, 0, 0}},
      {"no normal container counts (0, 0, 1) each", false, {}, {0, 0, 1}},
      // Vertices past the normal container count as (0, 0, 1).
      {"a short normal container", true, {{1, 0, 0}}, {std::sqrt(0.2f), 0, 2 * std::sqrt(0.2f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> mesh = MeshOf(same_place, c.with_normals ? &c.normals : nullptr);
    DistinctPointList list;
    list.Refresh(*mesh);
    ASSERT_EQ(list.Size(), 1);
    ExpectNear(list[0].normal, c.expected);
    // NormalOf gives the vertex's own normal, neither summed nor scaled. Index 2 lies past a short
    // or absent container and falls back to UNIT_Z.
    EXPECT_EQ(DistinctPointList::NormalOf(*mesh, 2),
              c.with_normals && c.normals.size() > 2 ? c.normals[2] : Vector3f::UNIT_Z);
  }
}

// The list follows the mesh it reads: another vertex count or container
// rebuilds it, and no point ever names a vertex the mesh no longer holds.
TEST(DistinctPointListTest, RebuildsWhenTheVerticesChangeUnderIt) {
  struct Case {
    const char* label;
    void (*change)(TriMesh& mesh);
    bool rebuilds;
    int32_t points;
  };
  // Only the usable vertex count and the container's identity matter. A quantity of 1000 is still
  // limited by the 24 vertices held, so nothing changes, whereas a quantity of 4 leaves the four
  // distinct corners of the first four vertices.
  const Case cases[] = {
      {"nothing changed", [](TriMesh&) {}, false, 8},
      {"moved vertices keep the list", [](TriMesh& m) { (*m.vertices)[0] = Vector3f(9, 9, 9); }, false, 8},
      {"a lower vertex quantity", [](TriMesh& m) { m.vertexQuantity = 4; }, true, 4},
      {"a higher quantity than the container holds",
       [](TriMesh& m) { m.vertexQuantity = 1000; }, false, 8},
      {"a shrunk container", [](TriMesh& m) { m.vertices->SetCount(3); }, true, 3},
      {"a replaced container of the same positions",
       [](TriMesh& m) {
         // The copy holds equal values, so the container's identity is all that differs, and that
         // alone must cause a rebuild.
         CountedRef<SmartVector3fDataContainer> copy(new SmartVector3fDataContainer(24));
         for (int32_t i = 0; i < 24; ++i) (*copy)[i] = (*m.vertices)[i];
         m.vertices = copy;
       },
       true, 8},
      {"no container at all", [](TriMesh& m) { m.vertices = nullptr; }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> cube = effect_meshes::Cube();
    DistinctPointList list;
    ASSERT_TRUE(list.Refresh(*cube));
    // The change comes after a first build, so the next Refresh has an older state to compare
    // with.
    c.change(*cube);
    EXPECT_EQ(list.Refresh(*cube), c.rebuilds);
    EXPECT_EQ(list.Size(), c.points);
    for (const DistinctPointList::Point& p : list.Points()) EXPECT_LT(p.vertex, cube->UsableVertexCount());
    // A rebuild must also record the state it was built from, or every later refresh would build
    // again.
    EXPECT_FALSE(list.Refresh(*cube)) << "a second refresh of the same mesh rebuilds";
  }
}

TEST(DistinctPointListTest, PositionsAreReadAfreshAndBounded) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  DistinctPointList list;
  list.Refresh(*cube);
  (*cube->vertices)[list[1].vertex] = Vector3f(7, 8, 9);
  EXPECT_EQ(DistinctPointList::PositionOf(*cube, list[1].vertex), Vector3f(7, 8, 9));
  // 24 is one past the last vertex. An index outside the mesh gives ZERO instead of reading beyond
  // the array.
  EXPECT_EQ(DistinctPointList::PositionOf(*cube, 24), Vector3f::ZERO);
  EXPECT_EQ(DistinctPointList::PositionOf(*cube, -1), Vector3f::ZERO);
  // The container still holds vertex 5, but the lowered quantity puts it out of range too.
  cube->vertexQuantity = 2;
  EXPECT_EQ(DistinctPointList::PositionOf(*cube, 5), Vector3f::ZERO);
  EXPECT_EQ(DistinctPointList::NormalOf(*cube, 24), Vector3f::UNIT_Z);

  // Clearing forgets the mesh: the next refresh builds again.
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(list.Refresh(*cube));
  // The quantity is still 2 and those two vertices lie at different positions.
  EXPECT_EQ(list.Size(), 2);
}

}  // namespace
