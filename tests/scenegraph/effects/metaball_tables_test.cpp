// The polygonisation tables against the cube itself, all 256 rows: each
// row's edge mask is the set of edges whose corners differ, its triangles
// use exactly those edges, and every triangle the grid sends winds
// counter-clockwise seen from the corners below the iso level (outside the
// blobs). And a corner exactly at the iso level is not below it.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/metaball_tables.h"

namespace {

using metaball_tables::kEdgeCorners;
using metaball_tables::kEdgeMasks;
using metaball_tables::kTriangles;

using Point = std::array<float, 3>;

// Corner c of the cell (i, j, k): 0 (i, j, k), 1 (i, j, k+1), 2 (i, j+1, k+1),
// 3 (i, j+1, k), 4 (i+1, j, k), 5 (i+1, j, k+1), 6 (i+1, j+1, k+1),
// 7 (i+1, j+1, k), the grid spanning -1..1 on each axis.
constexpr Point kCorners[8] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1},
                               {1, -1, -1},  {1, -1, 1},  {1, 1, 1},  {1, 1, -1}};

bool Below(int row, int corner) { return (row >> corner) & 1; }

uint16_t CutEdges(int row) {
  uint16_t mask = 0;
  for (int e = 0; e < 12; ++e)
    if (Below(row, kEdgeCorners[e][0]) != Below(row, kEdgeCorners[e][1])) mask |= uint16_t(1u << e);
  return mask;
}

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The edge whose midpoint is at p, or -1.
int EdgeAt(const float* p) {
  for (int e = 0; e < 12; ++e) {
    const Point& a = kCorners[kEdgeCorners[e][0]];
    const Point& b = kCorners[kEdgeCorners[e][1]];
    if (p[0] == (a[0] + b[0]) / 2 && p[1] == (a[1] + b[1]) / 2 && p[2] == (a[2] + b[2]) / 2) return e;
  }
  return -1;
}

TEST(MetaballTables, EveryRowCutsTheEdgesBetweenItsCornersAndUsesOnlyThose) {
  for (int row = 0; row < 256; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(kEdgeMasks[row], CutEdges(row));
    uint16_t used = 0;
    int i = 0;
    for (; i < 15 && kTriangles[row][i] >= 0; ++i) used |= uint16_t(1u << kTriangles[row][i]);
    EXPECT_EQ(i % 3, 0);
    for (; i < 16; ++i) EXPECT_EQ(kTriangles[row][i], -1);
    EXPECT_EQ(used, kEdgeMasks[row]);
  }
}

class MetaballCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(grid.Allocate(1, 1, 1));
    ASSERT_TRUE(grid.Build(1, 1, 1, 2, 2, 2));
    ASSERT_EQ(grid.CellCount(), 1);
  }
  // Field values at the cell's corners; gradients zero.
  void SetCorners(const std::array<float, 8>& values) {
    for (int c = 0; c < 8; ++c) {
      MetaballPoint& p = grid.Points()[grid.CellCorners(0)[c]];
      p.value = values[static_cast<size_t>(c)];
      p.gradient[0] = p.gradient[1] = p.gradient[2] = 0.0f;
    }
  }

  MetaballGrid grid;
};

TEST_F(MetaballCellTest, TheCornersAreNumberedAsTheTablesExpect) {
  for (int c = 0; c < 8; ++c) {
    const MetaballPoint& p = grid.Points()[grid.CellCorners(0)[c]];
    EXPECT_EQ((Point{p.position[0], p.position[1], p.position[2]}), kCorners[c]) << c;
  }
}

// Corners below the iso level at 0, the others at 2 with iso 1: every edge
// vertex sits at its edge's midpoint, and the triangles of each row cover
// the row's cut edges, each wound so that its normal leans toward the
// corners below the level.
TEST_F(MetaballCellTest, EveryCaseWindsItsTrianglesOutward) {
  std::vector<MetaballVertex> triangles;
  for (int row = 0; row < 256; ++row) {
    SCOPED_TRACE(row);
    std::array<float, 8> values{};
    for (int c = 0; c < 8; ++c) values[static_cast<size_t>(c)] = Below(row, c) ? 0.0f : 2.0f;
    SetCorners(values);
    grid.Polygonise(1.0f, triangles);
    ASSERT_EQ(triangles.size() % 3, 0u);
    uint16_t used = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
      int edges[3];
      Point at[3];
      for (int v = 0; v < 3; ++v) {
        edges[v] = EdgeAt(triangles[t + v].position);
        ASSERT_GE(edges[v], 0) << "vertex " << v << " of triangle " << t / 3 << " is no edge midpoint";
        used |= uint16_t(1u << edges[v]);
        at[v] = {triangles[t + v].position[0], triangles[t + v].position[1], triangles[t + v].position[2]};
      }
      const Point normal = Cross(Minus(at[1], at[0]), Minus(at[2], at[0]));
      float outward = 0.0f;
      for (int e : edges) {
        const int a = kEdgeCorners[e][0], b = kEdgeCorners[e][1];
        const Point& below = kCorners[Below(row, a) ? a : b];
        const Point& above = kCorners[Below(row, a) ? b : a];
        outward += Dot(normal, Minus(below, above));
      }
      EXPECT_GT(outward, 0.0f) << "triangle " << t / 3;
    }
    EXPECT_EQ(used, CutEdges(row));
  }
}

// A corner exactly at the iso level counts as not below it.
TEST_F(MetaballCellTest, ACornerAtTheIsoLevelIsNotBelowIt) {
  std::vector<MetaballVertex> triangles;
  SetCorners({1.0f, 2, 2, 2, 2, 2, 2, 2});
  grid.Polygonise(1.0f, triangles);
  EXPECT_TRUE(triangles.empty());
  SetCorners({0.9999f, 2, 2, 2, 2, 2, 2, 2});
  grid.Polygonise(1.0f, triangles);
  EXPECT_EQ(triangles.size(), 3u);
}

}  // namespace
