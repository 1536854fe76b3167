// The metaball surface through a recording seam: the shape of one ball's
// surface, merging and disabled balls, the update's clamp, reallocation and
// new layout, the grid's layout and case tables, refused storage, the
// parameter map and the stream part.
#include "scenegraph/effects/effect_metaballs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/effects/metaball_tables.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/support/recording_controller.h"
#include "tests/support/recording_seam.h"

namespace {

using Point = std::array<double, 3>;

// One drawn triangle as the seam recorded it. Corner q has its position in vertex[q] and its
// normal in normal[q], in the order sent, so the winding can be read from the vertex order.
struct Triangle {
  Point vertex[3];
  Point normal[3];
};

// The triangles the seam received inside GL_TRIANGLES lists, each vertex
// with the normal sent before it (the seam keeps thousandths).
std::vector<Triangle> TrianglesOf(const RecordingSeam& seam) {
  // Replays the recorded calls in order as a small state machine: Begin and End switch collecting
  // on and off, a Normal is remembered, and each Vertex takes the normal remembered last. Three
  // vertices complete a triangle.
  std::vector<Triangle> triangles;
  bool inside = false;
  // Kept outside the loop because a normal stays current until the next one, as in GL: several
  // vertices sent after a single Normal would all get it.
  Point normal{};
  Triangle current{};
  int corner = 0;
  for (const RecordingSeam::Call& call : seam.calls) {
    if (call.name == "Begin") {
      inside = call.arguments[0] == DrawingSeam::kTriangles;
    } else if (call.name == "End") {
      inside = false;
    } else if (inside && (call.name == "Normal" || call.name == "Vertex")) {
      // The recorded arguments are whole thousandths, so 1234 comes back as 1.234. Comparisons on
      // these points are therefore exact only against values rounded the same way.
      const Point value{call.arguments[0] / 1000.0, call.arguments[1] / 1000.0, call.arguments[2] / 1000.0};
      if (call.name == "Normal") {
        normal = value;
        continue;
      }
      current.vertex[corner] = value;
      current.normal[corner] = normal;
      if (++corner == 3) {
        triangles.push_back(current);
        corner = 0;
      }
    }
  }
  return triangles;
}

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Point& a) { return std::sqrt(Dot(a, a)); }

// Vertices welded by position (within a few thousandths: neighbouring cells
// compute a shared edge from its two ends in opposite orders); triangles
// that collapse to a line or a point are left out.
struct Welded {
  // Each position is stored once, and a triangle holds three indices into this list. Shared
  // corners thus become equal integers, which the edge and connectivity checks depend on.
  std::vector<Point> vertices;
  std::vector<std::array<int, 3>> triangles;
};

Welded Weld(const std::vector<Triangle>& triangles) {
  Welded welded;
  // Returns the index of the first stored vertex within 0.003 on each axis, or appends the point.
  // The stored position never moves, so matches do not drift. The search is linear, which makes
  // welding quadratic in the number of vertices.
  const auto index_of = [&welded](const Point& p) {
    for (size_t i = 0; i < welded.vertices.size(); ++i) {
      const Point& q = welded.vertices[i];
      if (std::abs(p[0] - q[0]) <= 0.003 && std::abs(p[1] - q[1]) <= 0.003 && std::abs(p[2] - q[2]) <= 0.003)
        return static_cast<int>(i);
    }
    welded.vertices.push_back(p);
    return static_cast<int>(welded.vertices.size() - 1);
  };
  for (const Triangle& t : triangles) {
    const std::array<int, 3> ids{index_of(t.vertex[0]), index_of(t.vertex[1]), index_of(t.vertex[2])};
    // A surface passing through or very near a grid point gives triangles whose corners weld
    // together. Kept, they would add edges from a vertex to itself and upset the directed edge
    // counts. Their vertices stay in the list, since the lookup has already run.
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) continue;
    welded.triangles.push_back(ids);
  }
  return welded;
}

// The number of separate pieces of a welded surface.
int Pieces(const Welded& welded) {
  // A union-find forest over the vertices: each starts as its own root, and the lookup shortens
  // the paths it walks. Triangles {0,1,2} and {2,3,4} end under one root through vertex 2, while
  // {5,6,7} keeps a second.
  std::vector<int> parent(welded.vertices.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&parent](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& t : welded.triangles) {
    // Hanging the roots of corners 1 and 2 under the root of corner 0 joins all three. If they
    // already share a root, the assignment writes the root to itself and changes nothing.
    parent[root(t[1])] = root(t[0]);
    parent[root(t[2])] = root(t[0]);
  }
  int pieces = 0;
  // Each connected set has exactly one vertex that is its own root, so counting those counts the
  // pieces. An empty surface gives 0.
  for (size_t i = 0; i < parent.size(); ++i) pieces += root(static_cast<int>(i)) == static_cast<int>(i);
  return pieces;
}

class EffectMetaballsTest : public ::testing::Test {
 protected:
  // The stream and dump tests look classes up by name in the factory, so the classes have to be
  // registered before any test body runs.
  void SetUp() override { register_scene_graph_classes(); }

  // An effect over a cube grid of the given size and resolution (also the
  // maximum), with no ball enabled.
  static CountedRef<EffectMetaballs> Effect(float size, int32_t resolution) {
    CountedRef<EffectMetaballs> effect(new EffectMetaballs);
    effect->gridSizeX = effect->gridSizeY = effect->gridSizeZ = size;
    effect->maxResolutionX = effect->maxResolutionY = effect->maxResolutionZ = resolution;
    effect->resolutionX = effect->resolutionY = effect->resolutionZ = resolution;
    return effect;
  }
  // Fills one ball slot and leaves its two spare fields as they are. The centre arrives in doubles
  // and is narrowed to float, the type the effect stores.
  static void SetBall(EffectMetaballs& effect, int b, float radius, Point center, int32_t enabled = 1) {
    effect.balls[b].enabled = enabled;
    effect.balls[b].radius = radius;
    for (int axis = 0; axis < 3; ++axis) effect.balls[b].center[axis] = static_cast<float>(center[axis]);
  }
  // One update and one draw; the triangles drawn.
  std::vector<Triangle> Frame(EffectMetaballs& effect) {
    // Calls of an earlier frame must go first, or their triangles would be counted again. Update
    // has to come before Draw because it lays out the grid; without a layout Draw returns false
    // and sends nothing.
    seam.Clear();
    effect.Update(0.0f);
    effect.Draw();
    return TrianglesOf(seam);
  }

  // Declared before the scope that holds its address: members are built in order and destroyed in
  // reverse, so the seam outlives the scope.
  RecordingSeam seam;
  DrawingSeamScope scope{&seam};
};

TEST_F(EffectMetaballsTest, OneBallMakesAClosedOutwardSphereOfItsRadius) {
  // The grid spans -20 to 20 in cells 2 units wide, so the whole ball fits and the surface can
  // close. A ball adds radius² / distance² to the field, which equals the default iso level of 1
  // exactly at distance = radius.
  CountedRef<EffectMetaballs> effect = Effect(40.0f, 20);
  SetBall(*effect, 0, 10.0f, {0, 0, 0});
  const std::vector<Triangle> triangles = Frame(*effect);
  ASSERT_GT(triangles.size(), 100u);
  const Welded welded = Weld(triangles);
  // Every edge is shared by exactly two triangles, walked once each way.
  std::map<std::pair<int, int>, int> directed;
  for (const auto& t : welded.triangles)
    for (int q = 0; q < 3; ++q) ++directed[{t[q], t[(q + 1) % 3]}];
  for (const auto& [edge, count] : directed) {
    // A count of 2 would mean two triangles walk the edge in the same direction, so their windings
    // disagree. A missing reverse edge would be a hole in the surface.
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }
  EXPECT_EQ(Pieces(welded), 1);
  // Cuts are placed by linear interpolation though the field falls with the square of the
  // distance, so vertices miss the sphere slightly. Between points at distances 9 and 11 the field
  // is 1.235 and 0.826, and the cut lands at about 10.15.
  for (const Point& v : welded.vertices) EXPECT_NEAR(Length(v), 10.0, 0.5);
  for (const Triangle& t : triangles) {
    const Point face = Cross(Minus(t.vertex[1], t.vertex[0]), Minus(t.vertex[2], t.vertex[0]));
    // The cross product's length is twice the triangle's area. For a sliver with almost none,
    // rounding to thousandths decides the direction, so its winding says nothing.
    if (Length(face) < 1e-6) continue;
    // The ball is centred on the origin, so the vector to the triangle's centroid is itself the
    // outward direction. A positive dot product with the face normal then means counter-clockwise
    // winding seen from outside.
    const Point centroid{(t.vertex[0][0] + t.vertex[1][0] + t.vertex[2][0]) / 3,
                         (t.vertex[0][1] + t.vertex[1][1] + t.vertex[2][1]) / 3,
                         (t.vertex[0][2] + t.vertex[1][2] + t.vertex[2][2]) / 3};
    EXPECT_GT(Dot(face, centroid), 0.0) << "a face winds inwards";
    // The vertex normals come from the field's gradient: outwards too.
    for (int q = 0; q < 3; ++q) EXPECT_GT(Dot(t.normal[q], t.vertex[q]), 0.0);
  }
}

TEST_F(EffectMetaballsTest, CloseBallsMergeAndOnlyEnabledOneCounts) {
  struct Case {
    const char* what;
    float apart;
    int32_t enabled_second;
    int pieces;
  };
  // Halfway between the balls the two fields add up. At 7 apart each gives 25 / 12.25 = 2.04, well
  // over the iso level of 1, so the surfaces join. At 24 apart each gives 25 / 144 = 0.17, and the
  // sum stays below 1.
  const Case cases[] = {
      {"close balls merge into one surface", 7.0f, 1, 1},
      {"distant balls stay apart", 24.0f, 1, 2},
      {"enabled 0 adds nothing", 24.0f, 0, 1},
      {"enabled 2 adds nothing", 24.0f, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<EffectMetaballs> effect = Effect(48.0f, 24);
    SetBall(*effect, 0, 5.0f, {-c.apart / 2, 0, 0});
    // The second ball goes into slot 3, with 1 and 2 left disabled, so the sum has to step over
    // unused slots rather than stop at the first one.
    SetBall(*effect, 3, 5.0f, {c.apart / 2, 0, 0}, c.enabled_second);
    const Welded welded = Weld(Frame(*effect));
    EXPECT_EQ(Pieces(welded), c.pieces);
    if (c.enabled_second != 1) {
      // What remains is the first ball alone: nothing on the right.
      for (const Point& v : welded.vertices) EXPECT_LT(v[0], 0.0);
    }
  }
  // No enabled ball: the field is zero everywhere and nothing is drawn.
  CountedRef<EffectMetaballs> none = Effect(48.0f, 8);
  // Both values other than 1 are tried here, 0 and 2, since only exactly 1 switches a ball on.
  SetBall(*none, 0, 5.0f, {0, 0, 0}, 0);
  SetBall(*none, 1, 5.0f, {0, 0, 0}, 2);
  EXPECT_TRUE(Frame(*none).empty());
  EXPECT_EQ(seam.CallsNamed("Begin").size(), 1u) << "the list is still opened and closed";
}

TEST_F(EffectMetaballsTest, UpdateClampsReallocatesAndLaysOutOnlyWhatChanged) {
  CountedRef<EffectMetaballs> effect = Effect(40.0f, 16);
  // 100 and 17 both exceed the maximum of 16, one by far and one by a single step. Update writes
  // the lowered value back into the public field, which the checks below read.
  effect->resolutionX = 100;
  effect->resolutionZ = 17;
  effect->Update(0.0f);
  EXPECT_EQ(effect->resolutionX, 16) << "lowered to the maximum";
  EXPECT_EQ(effect->resolutionZ, 16);
  EXPECT_TRUE(effect->GridValid());
  // Bound once and read after every later step: the counters and cells seen through it must be
  // those of the effect's own grid as it is reallocated and laid out.
  const MetaballGrid& grid = effect->Grid();
  EXPECT_EQ(grid.Allocations(), 1);
  EXPECT_EQ(grid.Layouts(), 1);
  EXPECT_EQ(grid.CellCount(), 16 * 16 * 16);

  // The expected numbers are totals since the effect was made, not the increase of one step. The
  // steps run on one effect and build on each other, so inserting or reordering a step changes the
  // rows after it.
  struct Step {
    const char* what;
    void (*change)(EffectMetaballs&);
    int64_t allocations, layouts, cells;
  };
  // Storage depends on the maxima and grid sizes, the layout also on the resolutions. Raising the
  // Z maximum to 20 therefore leaves 16 cells along Z until the last step asks for 20, giving 8 *
  // 16 * 20 = 2560 cells.
  const Step steps[] = {
      {"nothing changed: nothing done", [](EffectMetaballs&) {}, 1, 1, 4096},
      {"the lowered resolution stays lowered", [](EffectMetaballs& e) { e.timeScale = 3.0f; }, 1, 1, 4096},
      {"a resolution alone lays out again", [](EffectMetaballs& e) { e.resolutionX = 8; }, 1, 2, 8 * 16 * 16},
      {"the same resolution again does nothing", [](EffectMetaballs& e) { e.resolutionX = 8; }, 1, 2, 8 * 16 * 16},
      {"a grid size reallocates and lays out", [](EffectMetaballs& e) { e.gridSizeY = 30.0f; }, 2, 3, 8 * 16 * 16},
      {"a maximum reallocates and lays out", [](EffectMetaballs& e) { e.maxResolutionZ = 20; }, 3, 4, 8 * 16 * 16},
      {"a resolution lowered back to the layout's lays out nothing", [](EffectMetaballs& e) { e.resolutionY = 64; }, 3,
       4, 8 * 16 * 16},
      {"a resolution up to a raised maximum", [](EffectMetaballs& e) { e.resolutionZ = 20; }, 3, 5, 8 * 16 * 20},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(*effect);
    EXPECT_TRUE(effect->Update(1.0f));
    EXPECT_TRUE(effect->GridValid());
    // Holds in every row, including the one that writes 64: that value is lowered to 16 before it
    // is compared with the layout, so no new layout follows.
    EXPECT_EQ(effect->resolutionY, 16);
    EXPECT_EQ(grid.Allocations(), step.allocations);
    EXPECT_EQ(grid.Layouts(), step.layouts);
    EXPECT_EQ(grid.CellCount(), step.cells);
  }
  // The new layout spans the new size.
  EXPECT_FLOAT_EQ(grid.Points()[0].position[1], -15.0f);
}

TEST_F(EffectMetaballsTest, UnusableCountsDrawNothingUntilMended) {
  struct Case {
    const char* what;
    std::array<int32_t, 3> maxima, resolutions;
    int64_t allocations;
  };
  // The limit is 64 * 64 * 64 = 262144 cells. 64 * 64 * 65 = 266240 is just over it, and 65536 *
  // 65536 * 2 is 2^33, which is 0 in 32 bits. The thin row has exactly 2^18 = 262144 cells but
  // over a million points, so points need a bound too.
  const Case cases[] = {
      {"a resolution of 0", {8, 8, 8}, {8, 0, 8}, 0},
      {"a negative resolution", {8, 8, 8}, {8, 8, -3}, 0},
      {"a zero maximum", {8, 0, 8}, {8, 8, 8}, 0},
      {"a negative maximum", {8, 8, -1}, {8, 8, 8}, 0},
      // The cell count would wrap to a small block in 32 bits.
      {"maxima of 2000 each", {2000, 2000, 2000}, {8, 8, 8}, 0},
      {"one cell over the limit", {64, 64, 65}, {8, 8, 8}, 0},
      {"a wrapping product", {65536, 65536, 2}, {8, 8, 8}, 0},
      // Within the cells, but four points a cell.
      {"a thin row of cells", {1 << 18, 1, 1}, {8, 1, 1}, 0},
      // Past 64 bits: the check must not overflow on the way.
      {"all three at INT32_MAX", {INT32_MAX, INT32_MAX, INT32_MAX}, {8, 8, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<EffectMetaballs> effect = Effect(20.0f, 8);
    SetBall(*effect, 0, 5.0f, {0, 0, 0});
    // A valid grid first: the bad counts must also drop what it held.
    effect->Update(0.0f);
    ASSERT_TRUE(effect->GridValid());
    const int64_t allocations_before = effect->Grid().Allocations();
    effect->maxResolutionX = c.maxima[0], effect->maxResolutionY = c.maxima[1], effect->maxResolutionZ = c.maxima[2];
    effect->resolutionX = c.resolutions[0], effect->resolutionY = c.resolutions[1];
    effect->resolutionZ = c.resolutions[2];
    seam.Clear();
    EXPECT_TRUE(effect->Update(0.0f));
    EXPECT_FALSE(effect->GridValid());
    EXPECT_FALSE(effect->Draw());
    EXPECT_TRUE(seam.calls.empty());
    // The difference is taken because the valid first Update already counted one allocation.
    // Refused counts must not add to it.
    EXPECT_EQ(effect->Grid().Allocations() - allocations_before, c.allocations);
    // Only changed maxima must drop the storage. In the first two cases the maxima stay at 8, so
    // nothing is claimed about the storage there, only that the grid is not valid.
    if (c.maxima != std::array<int32_t, 3>{8, 8, 8}) {
      EXPECT_EQ(effect->Grid().CellCount(), 0);
      EXPECT_EQ(effect->Grid().Points(), nullptr);
    }
    // The counts of the earlier layout bring the surface back.
    effect->maxResolutionX = effect->maxResolutionY = effect->maxResolutionZ = 8;
    effect->resolutionX = effect->resolutionY = effect->resolutionZ = 8;
    EXPECT_FALSE(Frame(*effect).empty());
    EXPECT_TRUE(effect->GridValid());
  }
  // The largest storage allowed is had.
  MetaballGrid grid;
  // Each axis has one more point than cells, so 64 cells a side need 65 * 65 * 65 points. The same
  // storage must still refuse a layout of INT32_MAX cells a side, and after Clear even a single
  // cell.
  EXPECT_TRUE(grid.Allocate(64, 64, 64));
  EXPECT_EQ(grid.CellCount(), MetaballGrid::kMaxCells);
  EXPECT_EQ(grid.PointCount(), 65 * 65 * 65);
  EXPECT_FALSE(grid.Build(INT32_MAX, INT32_MAX, INT32_MAX, 1.0f, 1.0f, 1.0f));
  grid.Clear();
  EXPECT_EQ(grid.PointCount(), 0);
  EXPECT_FALSE(grid.Build(1, 1, 1, 1.0f, 1.0f, 1.0f)) << "no storage to lay out in";
}

TEST_F(EffectMetaballsTest, StorageWithoutALayoutIsNeitherSummedNorRead) {
  // New maxima make new storage, and a resolution of 0 lays nothing out in
  // it: a ball added by hand finds no points, as Draw finds no surface.
  CountedRef<EffectMetaballs> effect = Effect(20.0f, 8);
  SetBall(*effect, 0, 5.0f, {0, 0, 0});
  effect->Update(0.0f);
  ASSERT_TRUE(effect->GridValid());
  // Going from 8 to 9 forces new storage, while the Y resolution of 0 stops the layout. This is
  // the one state where points exist but have no positions or cell corners to use.
  effect->maxResolutionX = effect->maxResolutionY = effect->maxResolutionZ = 9;
  effect->resolutionY = 0;
  effect->Update(0.0f);
  ASSERT_GT(effect->Grid().PointCount(), 0);
  EXPECT_FALSE(effect->Grid().HasLayout());
  // Called directly because Draw turns back before it sums any ball when there is no layout, so
  // Draw alone would not reach this check.
  effect->AccumulateBall(effect->balls[0]);
  EXPECT_FALSE(effect->Draw());
  MetaballGrid grid;
  ASSERT_TRUE(grid.Allocate(2, 2, 2));
  // Starts with three vertices so that a Polygonise which merely adds nothing is told apart from
  // one that empties the list, as it must.
  std::vector<MetaballVertex> triangles(3);
  grid.Polygonise(1.0f, triangles);
  EXPECT_TRUE(triangles.empty());
}

TEST_F(EffectMetaballsTest, TheGridLaysOutPointsAndCellCornersInItsOrder) {
  MetaballGrid grid;
  ASSERT_TRUE(grid.Allocate(4, 4, 4));
  // The storage is made for 4 * 4 * 4 = 64 cells and the layout uses 24 of them. Strides must
  // follow the layout in use, not the size allocated.
  ASSERT_TRUE(grid.Build(2, 3, 4, 2.0f, 6.0f, 8.0f));
  EXPECT_EQ(grid.PointCount(), 3 * 4 * 5);
  EXPECT_EQ(grid.CellCount(), 2 * 3 * 4);
  // Index of point (i, j, k) with 3 + 1 = 4 points along Y and 4 + 1 = 5 along Z. at(2, 3, 4) is
  // (2 * 4 + 3) * 5 + 4 = 59, the last of 60 points.
  const auto at = [](int i, int j, int k) { return (i * 4 + j) * 5 + k; };
  const MetaballPoint& last = grid.Points()[at(2, 3, 4)];
  EXPECT_EQ((std::array<float, 3>{last.position[0], last.position[1], last.position[2]}),
            (std::array<float, 3>{1.0f, 3.0f, 4.0f}));
  // The spacing is 1, 2, 2 starting from (-1, -3, -4), so point (1, 2, 1) lies at (-1 + 1, -3 + 4,
  // -4 + 2) = (0, 1, -2).
  const MetaballPoint& inner = grid.Points()[at(1, 2, 1)];
  EXPECT_EQ((std::array<float, 3>{inner.position[0], inner.position[1], inner.position[2]}),
            (std::array<float, 3>{0.0f, 1.0f, -2.0f}));
  // Cells run i outermost, k innermost; corner c as the tables number them.
  const int32_t* cell = grid.CellCorners((1 * 3 + 2) * 4 + 3);
  const std::vector<int32_t> corners(cell, cell + 8);
  EXPECT_EQ(corners, (std::vector<int32_t>{at(1, 2, 3), at(1, 2, 4), at(1, 3, 4), at(1, 3, 3), at(2, 2, 3), at(2, 2, 4),
                                           at(2, 3, 4), at(2, 3, 3)}));
  // A field left in the storage is not the new layout's: it holds none
  // until summed, so its surface is empty.
  for (int64_t i = 0; i < grid.PointCount(); ++i) grid.Points()[i].value = i % 2 ? 2.0f : 0.0f;
  ASSERT_TRUE(grid.Build(2, 3, 4, 2.0f, 6.0f, 8.0f));
  for (int64_t i = 0; i < grid.PointCount(); ++i) {
    const MetaballPoint& p = grid.Points()[i];
    ASSERT_EQ((std::array<float, 4>{p.value, p.gradient[0], p.gradient[1], p.gradient[2]}),
              (std::array<float, 4>{0, 0, 0, 0}))
        << "point " << i;
  }
  std::vector<MetaballVertex> triangles(3);
  grid.Polygonise(1.0f, triangles);
  EXPECT_TRUE(triangles.empty());
  EXPECT_FALSE(grid.Build(5, 5, 5, 1.0f, 1.0f, 1.0f)) << "more cells than the storage holds";
  EXPECT_FALSE(grid.Build(0, 1, 1, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(grid.CellCount(), 24) << "a refused layout keeps the last";
}

TEST_F(EffectMetaballsTest, EachCaseGivesItsTrianglesInOneList) {
  struct Case {
    int index;
    size_t triangles;
  };
  // Alternating corners (85, 170) are cut into four separate corners.
  const Case cases[] = {{0, 0}, {255, 0}, {1, 1}, {254, 1}, {3, 2}, {85, 4}, {170, 4}, {15, 2}, {105, 4}};
  MetaballGrid grid;
  ASSERT_TRUE(grid.Allocate(1, 1, 1));
  ASSERT_TRUE(grid.Build(1, 1, 1, 2.0f, 2.0f, 2.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const int32_t* corners = grid.CellCorners(0);
    for (int corner = 0; corner < 8; ++corner) {
      MetaballPoint& point = grid.Points()[corners[corner]];
      // The iso level of 1 lies midway between 0 and 2, so every cut falls at the middle of an
      // edge of the cube from -1 to 1, such as (-1, -1, 0). The absolute coordinates then add up
      // to exactly 2.
      point.value = (c.index >> corner & 1) ? 0.0f : 2.0f;
      // The storage holds no field until one is summed: the normals sent
      // are defined only once the gradients are.
      point.gradient[0] = point.gradient[1] = point.gradient[2] = 0.0f;
    }
    seam.Clear();
    grid.Polygonise(1.0f, seam);
    const std::vector<Triangle> triangles = TrianglesOf(seam);
    EXPECT_EQ(triangles.size(), c.triangles);
    EXPECT_EQ(seam.CallsNamed("Begin").size(), 1u);
    // Every vertex lies halfway along a cut edge: one coordinate is 0.
    for (const Triangle& t : triangles)
      for (const Point& v : t.vertex) EXPECT_EQ(std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]), 2.0);
  }
}

TEST_F(EffectMetaballsTest, TheFieldFloorsAPointAtACentreAndShowsThePointsWhenAsked) {
  // Two cells of 2 units a side put points at -2, 0 and 2. Ball 2 sits exactly on the middle point
  // and ball 5 on the last corner, so both centres meet a zero distance.
  CountedRef<EffectMetaballs> effect = Effect(4.0f, 2);
  SetBall(*effect, 2, 3.0f, {0, 0, 0});
  SetBall(*effect, 5, 1.0f, {2, 2, 2});
  effect->showGridPoints = 1;
  Frame(*effect);
  const MetaballGrid& grid = effect->Grid();
  const MetaballPoint& centre = grid.Points()[(1 * 3 + 1) * 3 + 1];
  ASSERT_EQ(centre.position[0], 0.0f);
  // r^2 / 0.001 from the first ball, 1/12 from the second.
  EXPECT_FLOAT_EQ(centre.value, 9.0f / 0.001f + 1.0f / 12.0f);
  // The gradient points away from the balls: the second ball pulls nothing
  // at the first centre except its own direction.
  EXPECT_LT(centre.gradient[0], 0.0f);
  // The first ball adds nothing, as its offset is 0 on every axis. The second has offset -2 and
  // squared distance 12, and its weight is 1 / 12² = 1 / 144, which gives -2 / 144.
  EXPECT_FLOAT_EQ(centre.gradient[0], -2.0f / 144.0f);
  // After the triangles, every sample point once, in array order.
  const std::vector<std::string> names = seam.Names();
  ASSERT_GE(seam.CallsNamed("Begin").size(), 2u);
  // The triangle list always opens the first Begin, even when empty, so the points' list is the
  // second.
  const RecordingSeam::Call points_begin = seam.CallsNamed("Begin")[1];
  EXPECT_EQ(points_begin.arguments[0], DrawingSeam::kPoints);
  size_t point_vertices = 0;
  bool in_points = false;
  for (const RecordingSeam::Call& call : seam.calls) {
    if (call.name == "Begin") in_points = call.arguments[0] == DrawingSeam::kPoints;
    if (in_points && call.name == "Vertex") {
      const float* p = grid.Points()[point_vertices].position;
      EXPECT_EQ(call.arguments, (std::vector<int64_t>{std::llround(p[0] * 1000), std::llround(p[1] * 1000),
                                                      std::llround(p[2] * 1000)}));
      ++point_vertices;
    }
  }
  EXPECT_EQ(point_vertices, 27u);
  EXPECT_EQ(names.back(), "End");
}

// The field summed a point and a ball at a time from the points' own
// positions, and the surface read cell by cell through the cell corners:
// what the grid's line walks must give bit for bit.
struct ReferenceField {
  std::vector<float> values;  // value, gradient x, y, z per point
  std::vector<MetaballVertex> triangles;
};

// Sums the field for all points first, then cuts the cells, since a cell needs the finished values
// of all eight corners. It reads only positions and corner indices from the grid, so the grid's
// own sums cannot leak into the result.
ReferenceField ReferenceFrame(const MetaballGrid& grid, const EffectMetaballs::Ball* balls, int count, float iso) {
  ReferenceField out;
  out.values.assign(static_cast<size_t>(4 * grid.PointCount()), 0.0f);
  // Float addition depends on order, so balls must be added in ascending slot order for the sums
  // to match in every bit.
  for (int b = 0; b < count; ++b) {
    const EffectMetaballs::Ball& ball = balls[b];
    if (ball.enabled != 1) continue;
    const float r2 = ball.radius * ball.radius;
    for (int64_t i = 0; i < grid.PointCount(); ++i) {
      const float* at = grid.Points()[i].position;
      float* sums = &out.values[static_cast<size_t>(4 * i)];
      const float dx = at[0] - ball.center[0], dy = at[1] - ball.center[1], dz = at[2] - ball.center[2];
      float f = dx * dx + dy * dy + dz * dz;
      // A point on a ball's centre would divide by zero, so its squared distance becomes 0.001.
      // The second floor, on the square, catches distances that are not zero but whose square
      // underflows, for example 1e-30 squared.
      if (f == 0.0f) f = 0.001f;
      sums[0] += r2 / f;
      float g = f * f;
      if (g == 0.0f) g = 0.001f;
      const float weight = r2 / g;
      // The offset runs from the ball to the point, so the summed vector points away from the
      // balls and serves as the outward normal without a sign change. It is not normalised.
      sums[1] += dx * weight, sums[2] += dy * weight, sums[3] += dz * weight;
    }
  }
  const auto value = [&out](int32_t point) { return out.values[static_cast<size_t>(4 * point)]; };
  for (int64_t cell = 0; cell < grid.CellCount(); ++cell) {
    const int32_t* corners = grid.CellCorners(cell);
    int index = 0;
    // A value equal to the iso level leaves the bit clear, so it counts as inside. The grid has to
    // treat equality the same way, or cells touching the level exactly would pick another case.
    for (int c = 0; c < 8; ++c) index |= (value(corners[c]) < iso) << c;
    MetaballVertex cut[12];
    for (int e = 0; e < 12; ++e) {
      if ((metaball_tables::kEdgeMasks[index] >> e & 1) == 0) continue;
      const int32_t a = corners[metaball_tables::kEdgeCorners[e][0]], b = corners[metaball_tables::kEdgeCorners[e][1]];
      // The share of the way from a to b at which the field reaches the iso level. A marked edge
      // has one end below the level and the other not, so the divisor cannot be zero.
      const float u = (iso - value(a)) / (value(b) - value(a));
      for (int axis = 0; axis < 3; ++axis) {
        const float pa = grid.Points()[a].position[axis], pb = grid.Points()[b].position[axis];
        const float ga = out.values[static_cast<size_t>(4 * a + 1 + axis)];
        const float gb = out.values[static_cast<size_t>(4 * b + 1 + axis)];
        cut[e].position[axis] = pa + u * (pb - pa);
        cut[e].normal[axis] = ga + u * (gb - ga);
      }
    }
    // A row lists cut edges in threes and ends with -1. Taking each three in the order 0, 2, 1
    // reverses the table's winding, and the order of cells and triangles is part of what is
    // compared.
    const int8_t* row = metaball_tables::kTriangles[index];
    for (int t = 0; row[t] != -1; t += 3)
      for (int e : {row[t], row[t + 2], row[t + 1]}) out.triangles.push_back(cut[e]);
  }
  return out;
}

TEST_F(EffectMetaballsTest, TheFieldAndSurfaceEqualASumTakenPointByPoint) {
  struct Case {
    const char* what;
    std::array<int32_t, 3> cells;
    std::array<float, 3> size;
    float iso;
    std::vector<EffectMetaballs::Ball> balls;
  };
  // Point lines run along Z, the innermost axis, so the third cell count sets their length: 21, 4,
  // 2, 34 and 14 points. The balls with enabled 0 and 2 have radius 9 and would swamp the small
  // field if they were counted.
  const Case cases[] = {
      {"lines of 21 points, two balls merging", {36, 20, 20}, {1.8f, 1.0f, 1.0f}, 1.0f,
       {{1, 0.28f, 0, 0, {-0.31f, 0.02f, 0.0f}}, {1, 0.28f, 0, 0, {0.31f, -0.01f, 0.03f}}}},
      {"lines of 4 points, a ball on a grid point", {5, 6, 3}, {10.0f, 12.0f, 6.0f}, 0.7f,
       {{1, 3.0f, 0, 0, {0.0f, 0.0f, 1.0f}}}},
      {"lines of 2 points, balls off and on", {9, 7, 1}, {9.0f, 7.0f, 1.0f}, 1.5f,
       {{0, 9.0f, 0, 0, {0, 0, 0}}, {1, 2.5f, 0, 0, {1.5f, -0.5f, 0.25f}}, {2, 9.0f, 0, 0, {0, 0, 0}},
        {1, 1.5f, 0, 0, {-2.0f, 1.0f, -0.5f}}}},
      {"one long line", {1, 1, 33}, {2.0f, 2.0f, 16.0f}, 0.5f,
       {{1, 1.2f, 0, 0, {0.3f, -0.2f, 2.0f}}, {1, 0.8f, 0, 0, {-0.1f, 0.1f, -3.0f}}}},
      {"eight balls in a field of their own", {12, 11, 13}, {24.0f, 22.0f, 26.0f}, 1.0f,
       {{1, 2.0f, 0, 0, {-6, -5, -4}}, {1, 2.5f, 0, 0, {-3, 2, 5}}, {1, 3.0f, 0, 0, {0, 0, 0}},
        {1, 1.5f, 0, 0, {4, -6, 2}}, {1, 2.2f, 0, 0, {6, 6, -6}}, {1, 1.0f, 0, 0, {-7.5f, 8, 9}},
        {1, 2.8f, 0, 0, {2, -2, -9}}, {1, 1.7f, 0, 0, {9, 1, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<EffectMetaballs> effect(new EffectMetaballs);
    effect->gridSizeX = c.size[0], effect->gridSizeY = c.size[1], effect->gridSizeZ = c.size[2];
    effect->maxResolutionX = effect->resolutionX = c.cells[0];
    effect->maxResolutionY = effect->resolutionY = c.cells[1];
    effect->maxResolutionZ = effect->resolutionZ = c.cells[2];
    effect->isoLevel = c.iso;
    // Fills slots from 0 on; the rest keep their default enabled of 0. A case can hold at most
    // kBallCount balls.
    std::copy(c.balls.begin(), c.balls.end(), effect->balls);
    Frame(*effect);
    const MetaballGrid& grid = effect->Grid();
    const ReferenceField reference =
        ReferenceFrame(grid, effect->balls, EffectMetaballs::kBallCount, effect->isoLevel);
    int64_t differing = 0;
    for (int64_t i = 0; i < grid.PointCount(); ++i) {
      const MetaballPoint& p = grid.Points()[i];
      const float* sums = &reference.values[static_cast<size_t>(4 * i)];
      // Compared as bytes, not with ==, so even a zero of the other sign counts as a difference.
      // The 12 bytes are the three gradient floats.
      differing += std::memcmp(&p.value, sums, sizeof(float)) != 0 || std::memcmp(p.gradient, sums + 1, 12) != 0;
    }
    EXPECT_EQ(differing, 0) << "points whose sums differ";
    std::vector<MetaballVertex> triangles;
    // Builds the surface again from the field that the frame left in the points. The seam is not
    // involved here, so its record of what Draw sent stays intact for the checks below.
    grid.Polygonise(effect->isoLevel, triangles);
    EXPECT_GT(triangles.size(), 0u);
    EXPECT_TRUE(triangles == reference.triangles) << triangles.size() << " against " << reference.triangles.size();
    // What Draw sent is that list.
    EXPECT_EQ(TrianglesOf(seam).size() * 3, triangles.size());
    // Vertex by vertex, as the seam keeps them: Draw builds the surface on
    // a path of its own, the field's sum marking the points as it goes.
    const auto kept = [](const float* v) {
      return Point{std::llround(v[0] * 1000.0f) / 1000.0, std::llround(v[1] * 1000.0f) / 1000.0,
                   std::llround(v[2] * 1000.0f) / 1000.0};
    };
    const std::vector<Triangle> sent = TrianglesOf(seam);
    int64_t sent_differing = 0;
    // A wrong triangle count above does not stop the test, so the loop stays within the shorter of
    // the two lists.
    for (size_t t = 0; t < sent.size() && 3 * t + 2 < reference.triangles.size(); ++t) {
      for (int corner = 0; corner < 3; ++corner) {
        const MetaballVertex& v = reference.triangles[3 * t + static_cast<size_t>(corner)];
        sent_differing += sent[t].vertex[corner] != kept(v.position) || sent[t].normal[corner] != kept(v.normal);
      }
    }
    EXPECT_EQ(sent_differing, 0) << "vertices Draw sent unlike the point by point surface's";
  }
}

TEST_F(EffectMetaballsTest, ALayoutOfAnotherShapeInTheStorageIsReadWhole) {
  // Fewer cells than the storage, but more along y than it was made for.
  MetaballGrid grid;
  // Room for 64 cells and 125 points. The layout of 1 * 16 * 1 needs only 16 cells and 2 * 17 * 2
  // = 68 points, so it fits although one axis is four times as long as the storage was made for.
  ASSERT_TRUE(grid.Allocate(4, 4, 4));
  ASSERT_TRUE(grid.Build(1, 16, 1, 2.0f, 16.0f, 2.0f));
  ASSERT_EQ(grid.Cells(1), 16);
  EXPECT_EQ(grid.Axis(1)[16], 8.0f);
  // A field that rises along y, cut at every other point line.
  for (int64_t i = 0; i < grid.PointCount(); ++i) {
    MetaballPoint& p = grid.Points()[i];
    p.value = std::fmod(p.position[1] + 8.0f, 2.0f) < 1.0f ? 0.0f : 2.0f;
    p.gradient[0] = p.gradient[2] = 0.0f;
    p.gradient[1] = 1.0f;
  }
  std::vector<MetaballVertex> triangles;
  grid.Polygonise(1.0f, triangles);
  // Sixteen cells, each cut once across: a quad of two triangles.
  EXPECT_EQ(triangles.size(), 16u * 2 * 3);
  for (const MetaballVertex& v : triangles) EXPECT_EQ(std::fmod(v.position[1] + 8.5f, 1.0f), 0.0f);
}

TEST_F(EffectMetaballsTest, ASurfaceIsBuiltAgainWhenAnythingItIsMadeOfChanges) {
  const auto make = [] {
    CountedRef<EffectMetaballs> effect = Effect(12.0f, 12);
    SetBall(*effect, 1, 2.0f, {-1.5f, 0, 0});
    SetBall(*effect, 4, 2.0f, {1.5f, 0.5f, 0});
    // Given a place and a radius but left disabled, so that a later step can switch it on by
    // changing the flag alone.
    SetBall(*effect, 6, 1.5f, {0, 3, 0}, 0);
    return effect;
  };
  struct Step {
    const char* what;
    void (*change)(EffectMetaballs&);
    bool builds;
  };
  // The steps add up on one effect, so the last one writes the -0.75 that an earlier step already
  // set and must not count as a change. Showing the grid points alters what is sent but not the
  // surface, so it builds nothing.
  const Step steps[] = {
      {"nothing changed", [](EffectMetaballs&) {}, false},
      {"a time alone", [](EffectMetaballs& e) { e.timeShift = 2.0f; }, false},
      {"a centre's x", [](EffectMetaballs& e) { e.balls[1].center[0] = -1.0f; }, true},
      {"a centre's y", [](EffectMetaballs& e) { e.balls[4].center[1] = 1.0f; }, true},
      {"a centre's z", [](EffectMetaballs& e) { e.balls[4].center[2] = -0.75f; }, true},
      {"a radius", [](EffectMetaballs& e) { e.balls[1].radius = 2.5f; }, true},
      {"a ball enabled", [](EffectMetaballs& e) { e.balls[6].enabled = 1; }, true},
      {"a ball disabled", [](EffectMetaballs& e) { e.balls[1].enabled = 0; }, true},
      {"the iso level", [](EffectMetaballs& e) { e.isoLevel = 0.6f; }, true},
      {"a resolution", [](EffectMetaballs& e) { e.resolutionY = 9; }, true},
      {"a grid size", [](EffectMetaballs& e) { e.gridSizeZ = 10.0f; }, true},
      {"a maximum", [](EffectMetaballs& e) { e.maxResolutionX = 14; }, true},
      {"the grid points shown", [](EffectMetaballs& e) { e.showGridPoints = 1; }, false},
      {"the same values written again", [](EffectMetaballs& e) { e.balls[4].center[2] = -0.75f; }, false},
  };
  CountedRef<EffectMetaballs> kept = make();
  Frame(*kept);
  ASSERT_EQ(kept->SurfaceBuilds(), 1);
  // Each change is made to the drawn effect; what it draws then must be
  // what a fresh effect with every change so far draws.
  for (size_t n = 0; n < std::size(steps); ++n) {
    const Step& step = steps[n];
    SCOPED_TRACE(step.what);
    step.change(*kept);
    const int64_t builds = kept->SurfaceBuilds();
    Frame(*kept);
    // A copy, because the frame of the fresh effect below clears and refills the same seam.
    const std::vector<RecordingSeam::Call> drawn = seam.calls;
    EXPECT_EQ(kept->SurfaceBuilds() - builds, step.builds ? 1 : 0);
    CountedRef<EffectMetaballs> fresh = make();
    // Replays every change up to and including this one, so the fresh effect reaches the same
    // fields without any surface kept from before.
    for (size_t m = 0; m <= n; ++m) steps[m].change(*fresh);
    Frame(*fresh);
    EXPECT_GT(drawn.size(), 100u);
    EXPECT_TRUE(drawn == seam.calls) << drawn.size() << " calls against " << seam.calls.size();
  }
}

TEST_F(EffectMetaballsTest, TheChainRunsAtTheMappedTime) {
  CountedRef<EffectMetaballs> effect = Effect(4.0f, 2);
  CountedRef<RecordingController> controller(new RecordingController(Controller::TRANSFORM));
  ASSERT_TRUE(effect->AttachController(controller.Get()));
  effect->timeShift = 1.0f;
  effect->timeScale = 2.0f;
  effect->Update(3.0f);
  effect->timeScale = 0.5f;
  effect->Update(-1.0f);
  // The shift is added before scaling: (3 + 1) * 2 = 8 and (-1 + 1) * 0.5 = 0. Scaling first would
  // give 7 and 0.5.
  EXPECT_EQ(controller->times, (std::vector<float>{8.0f, 0.0f}));
  // The effect remembers the time it was given, not the mapped one.
  EXPECT_EQ(effect->LastTime(), -1.0f);
  effect->DetachController(controller.Get());
}

TEST_F(EffectMetaballsTest, SixtyNineParametersInFieldOrder) {
  CountedRef<EffectMetaballs> effect(new EffectMetaballs);
  EffectMetaballs& e = *effect;
  struct Row {
    int32_t id;
    void* address;
    ParamKind kind;
  };
  // Thirteen ids come before the balls and each ball takes seven, so ball b starts at 10253 + 7b:
  // ball 7 at 10302, ending at 10308. That makes 13 + 8 * 7 = 69, and rows are left out only where
  // their neighbours fix the place.
  const Row rows[] = {
      {10240, &e.gridSizeX, ParamKind::Float},          {10242, &e.gridSizeZ, ParamKind::Float},
      {10243, &e.maxResolutionX, ParamKind::Int32},     {10245, &e.maxResolutionZ, ParamKind::Int32},
      {10246, &e.showGridPoints, ParamKind::Byte},      {10247, &e.resolutionX, ParamKind::Int32},
      {10249, &e.resolutionZ, ParamKind::Int32},        {10250, &e.isoLevel, ParamKind::Float},
      {10251, &e.timeShift, ParamKind::Float},          {10252, &e.timeScale, ParamKind::Float},
      {10253, &e.balls[0].enabled, ParamKind::Int32},   {10254, &e.balls[0].radius, ParamKind::Float},
      {10255, &e.balls[0].spare1, ParamKind::Float},    {10256, &e.balls[0].spare2, ParamKind::Float},
      {10257, &e.balls[0].center[0], ParamKind::Float}, {10259, &e.balls[0].center[2], ParamKind::Float},
      {10260, &e.balls[1].enabled, ParamKind::Int32},   {10302, &e.balls[7].enabled, ParamKind::Int32},
      {10308, &e.balls[7].center[2], ParamKind::Float},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(e.FindParameter(row.id, row.kind), row.address);
    // An id asked for with the wrong kind must give null, not the address, or a caller could write
    // an integer into a float field.
    const ParamKind other = row.kind == ParamKind::Float ? ParamKind::Int32 : ParamKind::Float;
    EXPECT_EQ(e.FindParameter(row.id, other), nullptr);
  }
  EXPECT_EQ(e.FindParameter(10309, ParamKind::Float), nullptr);
  EXPECT_EQ(e.FindParameter(10239, ParamKind::Float), nullptr);
  // The defaults.
  EXPECT_EQ(e.gridSizeY, 100.0f);
  EXPECT_EQ(e.maxResolutionY, 64);
  EXPECT_EQ(e.resolutionY, 64);
  EXPECT_EQ(e.showGridPoints, 0);
  EXPECT_EQ(e.isoLevel, 1.0f);
  EXPECT_EQ(e.timeScale, 1.0f);
  EXPECT_EQ(e.balls[4].enabled, 0);
  EXPECT_EQ(e.balls[4].radius, 0.0f);
  EXPECT_FALSE(e.GridValid());
  EXPECT_FALSE(e.Draw()) << "nothing laid out yet";
  EXPECT_EQ(e.GetEffectType(), EffectState::METABALLS);
}

TEST_F(EffectMetaballsTest, StreamsTheParametersAndBallsAfterTheEffectPart) {
  CountedRef<EffectMetaballs> effect(new EffectMetaballs);
  effect->SetName("blobs");
  effect->gridSizeY = 12.5f;
  effect->maxResolutionZ = 7;
  effect->showGridPoints = 1;
  effect->resolutionX = 33;
  effect->timeShift = -2.0f;
  SetBall(*effect, 6, 4.5f, {1, -2, 3}, 1);
  effect->balls[6].spare2 = 0.25f;
  effect->balls[0].enabled = 2;
  // Grid state is not stored.
  effect->Update(0.0f);
  // The fields before the balls take 49 bytes: twelve of 4 bytes and the one-byte showGridPoints.
  // Eight balls of seven 4-byte values add 224, which makes 273.
  EXPECT_EQ(effect->StreamBytes(), effect->EffectState::StreamBytes() + 273);
  // The 6 extra bytes are the name "blobs" with its terminating zero. The grid's storage is not
  // part of the figure, although Update has just made one.
  EXPECT_EQ(effect->MemoryBytes(), static_cast<int32_t>(sizeof(EffectMetaballs)) + 6);
  ExpectStreamRoundTrip({effect.Get()});
  ExpectRegistryRoundTrips();

  ObjectStream in;
  EffectMetaballs* loaded = ReloadFirst<EffectMetaballs>(in, effect.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->gridSizeY, 12.5f);
  EXPECT_EQ(loaded->maxResolutionZ, 7);
  EXPECT_EQ(loaded->showGridPoints, 1);
  EXPECT_EQ(loaded->resolutionX, 33);
  EXPECT_EQ(loaded->timeShift, -2.0f);
  EXPECT_EQ(loaded->balls[6].radius, 4.5f);
  EXPECT_EQ(loaded->balls[6].spare2, 0.25f);
  EXPECT_EQ(loaded->balls[6].center[2], 3.0f);
  EXPECT_EQ(loaded->balls[0].enabled, 2);
  EXPECT_FALSE(loaded->GridValid());
  EXPECT_EQ(loaded->Grid().CellCount(), 0);

  // The last ball's centre z sits in the last four bytes of the record.
  const Bytes bytes = SaveBytes({effect.Get()});
  float last = 0.0f;
  // Copied byte by byte because the float may start at any offset in the buffer.
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, effect->balls[7].center[2]);
  ExpectEveryCutFailsOrEndsAtARecord({effect.Get()});
}

TEST_F(EffectMetaballsTest, DumpsItsLabelOverTheEffectPart) {
  CountedRef<EffectMetaballs> effect(new EffectMetaballs);
  effect->SetName("blobs");
  const auto [lines, child] = Dump(effect.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectMetaballs <blobs>"}));
  EXPECT_EQ(child, "OvkEffectState");
  const FactoryEntry* entry = FindFactory("OvkEffectMetaballs");
  ASSERT_NE(entry, nullptr);
  Object* made = entry->default_creator();
  // The type has to be confirmed before the static_cast below, which checks nothing itself.
  ASSERT_EQ(made->TypeRecordOf(), EffectMetaballs::TYPE);
  EXPECT_EQ(static_cast<EffectMetaballs*>(made)->balls[3].radius, 0.0f);
  // The creator's object is held by a plain pointer and never by a CountedRef, so nothing releases
  // it and the test has to delete it.
  EXPECT_TRUE(Object::DeleteUnreferenced(made));
}

}  // namespace
