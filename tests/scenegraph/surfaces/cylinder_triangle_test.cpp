// Cylinder and triangle patches: their grids and lattices against the
// Bernstein form in double, their index tables, streams, dumps and the loads
// they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/surfaces/patch_nets.h"

namespace {

using oracle::Value;

// Converts a list element by element into oracle values and keeps the order, so a control point
// has the same index on both sides. An empty list gives an empty one.
template <class T>
std::vector<Value> ValuesOf(const std::vector<T>& values) {
  std::vector<Value> out;
  for (const T& value : values) out.push_back(oracle::Of(value));
  return out;
}

// The ruled surface of curve A (first half of the values) and curve B.
oracle::TensorNet RuledOf(const std::vector<Value>& values) {
  // A cylinder net lists curve A and then curve B with degree + 1 values each, so the middle is
  // the border: the 8 values of a cubic split into 0..3 and 4..7.
  const auto half = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  return oracle::Ruled(std::vector<Value>(values.begin(), half), std::vector<Value>(half, values.end()));
}

// The triangle net whose row j, column i weighs u^i v^j.
oracle::TriangleNet TriangleOf(const std::vector<Value>& values, int degree) {
  oracle::TriangleNet net;
  net.degree = degree;
  // Rows shrink by one value as j grows, and j * (degree + 1) - j * (j - 1) / 2 is where row j
  // starts. For degree 3 the rows start at 0, 4, 7 and 9, so (i, j) = (1, 2) reads value 8. The
  // lambda holds its own copy of the values because the net outlives the argument.
  net.point = [values, degree](int i, int j, int) {
    return values[static_cast<size_t>(j * (degree + 1) - j * (j - 1) / 2 + i)];
  };
  return net;
}

// What one local vertex must hold.
struct Expected {
  // Colours and texture coordinates are held as the same three-component type as points, so
  // ExpectClose can compare all four alike.
  Value position, normal, color, texture;
};
using Surface = std::function<Expected(int32_t local)>;

// Compares component by component with EXPECT, so one run reports every component that is off and
// not just the first.
void ExpectClose(const Value& actual, const Value& expected, double tolerance, const char* what, int32_t vertex) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " of local vertex " << vertex << ", component " << i;
  }
}

// Checks the vertices start .. start + count - 1, the block of one patch within the shared mesh.
// The surface is asked with the local number, so the same function serves a patch wherever its
// block begins. Normals, colours and textures are compared only where the mesh has them, and of
// the texture sets only the first.
void ExpectVertices(const TriMesh& mesh, int32_t start, int32_t count, const Surface& surface) {
  for (int32_t local = 0; local < count; ++local) {
    const int32_t at = start + local;
    const Expected e = surface(local);
    ExpectClose(oracle::Of((*mesh.vertices)[at]), e.position, 2e-5, "position", local);
    if (HasData(mesh.normals.Get())) ExpectClose(oracle::Of((*mesh.normals)[at]), e.normal, 2e-5, "normal", local);
    if (HasData(mesh.colors.Get())) ExpectClose(oracle::Of((*mesh.colors)[at]), e.color, 1e-5, "colour", local);
    if (HasData(mesh.textures[0].Get())) {
      ExpectClose(oracle::Of((*mesh.textures[0])[at]), e.texture, 1e-5, "texture", local);
    }
  }
}

// Vertex (r, c) of the cylinder grid at u = c/N, v = r/M; the normal is
// Tu × (B − A).
Surface CylinderSurface(const PatchNet& net, int32_t level) {
  // Only n follows the tessellation level. The number of rows between the curves comes from the
  // net's own cylinder level and stays the same when the mesh is retessellated.
  const int32_t n = 1 << level, m = 1 << net.cylinderLevel;
  const oracle::TensorNet points = RuledOf(ValuesOf(net.points)), colors = RuledOf(ValuesOf(net.colors)),
                          textures = RuledOf(ValuesOf(net.textures));
  // Captures by value: the returned function keeps its own nets and does not depend on the
  // PatchNet once this call returns.
  return [=](int32_t local) {
    // Vertices run along a row of n + 1 before the next row starts. With n = 4 and m = 2, local 7
    // is column 2 of row 1, so u = 0.5 and v = 0.5.
    const double u = static_cast<double>(local % (n + 1)) / n, v = static_cast<double>(local / (n + 1)) / m;
    // The ruled net takes v as its first parameter and u as its second, and the derivative orders
    // follow that order: (0, 1) differentiates along the curves, (1, 0) from A to B. Swapping the
    // two would flip the expected normal.
    const Value tu = oracle::Evaluate(points, v, u, 0, 1), across = oracle::Evaluate(points, v, u, 1, 0);
    return Expected{oracle::Evaluate(points, v, u), oracle::Unit(oracle::Cross(tu, across)),
                    oracle::Evaluate(colors, v, u), oracle::Evaluate(textures, v, u)};
  };
}

// Lattice vertex (r, c) at u = c/N, v = r/N; the normal is Su × Sv.
Surface TriangleSurface(const PatchNet& net, int32_t level) {
  const int32_t n = 1 << level;
  const oracle::TriangleNet points = TriangleOf(ValuesOf(net.points), net.degree),
                            colors = TriangleOf(ValuesOf(net.colors), net.degree),
                            textures = TriangleOf(ValuesOf(net.textures), net.degree);
  return [=](int32_t local) {
    // Rows have different lengths, so the row is searched for: the last one whose first number is
    // not past local. With n = 4 the rows start at 0, 5, 9, 12 and 14; local 10 lands in row 2,
    // column 1, giving u = 0.25 and v = 0.5.
    int32_t r = 0;
    while (BezierTriangle::LatticeNumber(n, r + 1, 0) <= local) ++r;
    const int32_t c = local - BezierTriangle::LatticeNumber(n, r, 0);
    const double u = static_cast<double>(c) / n, v = static_cast<double>(r) / n;
    // Here u is the first parameter, the reverse of the ruled net in CylinderSurface, so (1, 0) is
    // the derivative in u.
    const Value su = oracle::Evaluate(points, u, v, 1, 0), sv = oracle::Evaluate(points, u, v, 0, 1);
    return Expected{oracle::Evaluate(points, u, v), oracle::Unit(oracle::Cross(su, sv)),
                    oracle::Evaluate(colors, u, v), oracle::Evaluate(textures, u, v)};
  };
}

// Copies the whole index array, so comparing the result with a literal list checks its length as
// well as its order.
std::vector<int32_t> IndicesOf(const TriMesh& mesh) {
  return std::vector<int32_t>(mesh.indices->GetArray(), mesh.indices->GetArray() + mesh.indices->GetCount());
}

// Every face turns the way of its corners' normals (where they are set).
void ExpectFacesAgreeWithNormals(const TriMesh& mesh) {
  // The face direction is the cross product of two edges in index order, so a triangle with
  // swapped corners fails at its corners. The test is strict: a zero normal or a face without area
  // gives 0 and fails too. The mesh must carry normals, which are read without asking.
  for (int32_t t = 0; t < mesh.triangleQuantity; ++t) {
    Vector3f p0, p1, p2;
    ASSERT_TRUE(mesh.GetTriangle(t, p0, p1, p2));
    const Vector3f face = (p1 - p0).Cross(p2 - p0);
    int32_t i0 = 0, i1 = 0, i2 = 0;
    ASSERT_TRUE(mesh.GetTriangleIndices(t, i0, i1, i2));
    for (int32_t corner : {i0, i1, i2}) EXPECT_GT(face.Dot((*mesh.normals)[corner]), 0.0f) << t;
  }
}

// Every test here doubles as a leak check. The references a test holds are locals of its body and
// are gone before TearDown compares the live object count with the one SetUp took.
class CylinderTriangleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    // Counted after registration, so that objects which registering may create do not look like
    // leaks of the test.
    live_ = Object::LiveCount();
  }
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

  int32_t live_ = 0;
};

// --- counts and index tables ---

TEST_F(CylinderTriangleTest, CylinderGridsCountAndIndexTheirCells) {
  std::mt19937 rng(1);
  // L = 0, C = 0: the four corners, two triangles.
  CountedRef<BezierMesh> mesh = MeshOf({RandomShapedNet(PatchShape::kCylinder, 2, rng)});
  EXPECT_EQ(mesh->GetMesh()->vertexQuantity, 4);
  // A cell with lower corners 0, 1 and upper corners 2, 3 is cut along the diagonal 1-2, and both
  // halves turn the same way.
  EXPECT_EQ(IndicesOf(*mesh->GetMesh()), (std::vector<int32_t>{0, 1, 2, 1, 3, 2}));

  // L = 0, C = 2: two columns, five rows, the inner ones a quarter, a half
  // and three quarters of the way from curve A's ends to curve B's.
  const PatchNet net = RandomShapedNet(PatchShape::kCylinder, 3, rng, 2);
  mesh = MeshOf({net});
  const TriMesh& out = *mesh->GetMesh();
  ASSERT_EQ(out.vertexQuantity, 10);
  ASSERT_EQ(out.triangleQuantity, 8);
  // With two vertices per row, cell r yields (2r, 2r+1, 2r+2) and (2r+1, 2r+3, 2r+2): cell 3 gives
  // 6, 7, 8 and 7, 9, 8.
  EXPECT_EQ(IndicesOf(out), (std::vector<int32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 4, 5, 6, 5, 7, 6,
                                                  6, 7, 8, 7, 9, 8}));
  for (int32_t row = 0; row <= 4; ++row) {
    const float v = row / 4.0f;
    for (int32_t column = 0; column < 2; ++column) {
      // The cubic curve A is points 0..3 and curve B 4..7. At level 0 only the curve ends are
      // sampled, so column 0 lies between points 0 and 4, and column 1 between 3 and 7.
      const Vector3f a = net.points[static_cast<size_t>(3 * column)], b = net.points[static_cast<size_t>(4 + 3 * column)];
      const Vector3f expected = a * (1 - v) + b * v;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR((*out.vertices)[2 * row + column][k], expected[k], 1e-6f) << row;
    }
  }
  // The counts of every level follow (2^C + 1)·(2^L + 1) and 2·2^C·2^L.
  const BezierPatch& patch = *mesh->GetPatch(0);
  // The mesh still stands at level 0: the counts are worked out from the level passed in, not from
  // what is tessellated.
  EXPECT_EQ(patch.CountVertices(3), 5 * 9);
  EXPECT_EQ(patch.CountTriangles(3), 2 * 4 * 8);
  // A level out of range counts as 0 vertices, not as an overflowed number.
  EXPECT_EQ(patch.CountVertices(kMaxTessellationLevel + 1), 0);
}

TEST_F(CylinderTriangleTest, TriangleLatticesCountAndIndexTheirRows) {
  std::mt19937 rng(2);
  const PatchNet net = RandomShapedNet(PatchShape::kTriangle, 2, rng);
  CountedRef<BezierMesh> mesh = MeshOf({net}, {false, false, false});
  EXPECT_EQ(IndicesOf(*mesh->GetMesh()), (std::vector<int32_t>{0, 1, 2}));
  ASSERT_TRUE(mesh->SetTessellationLevel(1));
  const TriMesh& out = *mesh->GetMesh();
  // The lattice rows are 0 1 2, 3 4 and 5. The second triangle, 1 4 3, is the inverted one between
  // the three upright ones, and it stands between its upright neighbours of the same row.
  EXPECT_EQ(IndicesOf(out), (std::vector<int32_t>{0, 1, 3, 1, 4, 3, 1, 2, 4, 3, 4, 5}));
  // The edge midpoints carry the weights (1, 2, 1) / 4.
  const std::vector<Vector3f>& P = net.points;
  // Each pair holds the expected and the actual midpoint of one edge. The net's rows are P0 P1 P2,
  // P3 P4 and P5, so its edges are 0-1-2, 0-3-5 and 2-4-5.
  const Vector3f mids[3][2] = {{(P[0] + P[1] * 2 + P[2]) * 0.25f, (*out.vertices)[1]},
                               {(P[0] + P[3] * 2 + P[5]) * 0.25f, (*out.vertices)[3]},
                               {(P[2] + P[4] * 2 + P[5]) * 0.25f, (*out.vertices)[4]}};
  for (const auto& mid : mids) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mid[1][k], mid[0][k], 1e-6f);
  }
  // Corners are compared exactly, without a tolerance: a patch must pass through its corner
  // control points unchanged.
  EXPECT_EQ((*out.vertices)[0], P[0]);
  EXPECT_EQ((*out.vertices)[2], P[2]);
  EXPECT_EQ((*out.vertices)[5], P[5]);

  // L = 2: 15 vertices; rows of 7, 5, 3 and 1 triangles, each row's
  // triangles touching only that row and the one above.
  ASSERT_TRUE(mesh->SetTessellationLevel(2));
  const TriMesh& two = *mesh->GetMesh();
  ASSERT_EQ(two.vertexQuantity, 15);
  ASSERT_EQ(two.triangleQuantity, 16);
  // The closing 15, one past the last vertex, lets the bottom check look up row_start[row + 2] for
  // row 3 as well.
  const int32_t row_start[] = {0, 5, 9, 12, 14, 15};
  int32_t t = 0;
  for (int32_t row = 0; row < 4; ++row) {
    // Row r has 4 - r upright and 3 - r inverted triangles. The counter t runs on across rows, so
    // this also pins that triangles are stored row by row.
    for (int32_t k = 0; k < 2 * (4 - row) - 1; ++k, ++t) {
      int32_t i[3];
      ASSERT_TRUE(two.GetTriangleIndices(t, i[0], i[1], i[2]));
      for (int32_t v : i) {
        EXPECT_GE(v, row_start[row]) << t;
        // The start of row + 2 is the end of row + 1, so the pair of bounds admits just the two
        // rows a strip lies between.
        EXPECT_LT(v, row_start[row + 2]) << t;
      }
    }
  }
  EXPECT_EQ(mesh->GetPatch(0)->CountTriangles(6), 4096);
}

// --- exactness ---

TEST_F(CylinderTriangleTest, CylindersMatchTheRuledSurfaceAtEveryLevel) {
  std::mt19937 rng(64);
  for (int32_t degree : {2, 3}) {
    for (int32_t cylinder_level = 0; cylinder_level <= 4; ++cylinder_level) {
      // Two patches of one mesh: the second keeps its offsets.
      const std::vector<PatchNet> nets = {RandomShapedNet(PatchShape::kCylinder, degree, rng, cylinder_level),
                                          RandomShapedNet(PatchShape::kCylinder, degree, rng, 4 - cylinder_level)};
      // The second net's level is 4 minus the first one's, so except at 2 the two patches differ
      // in size, and an offset computed from the wrong patch shows.
      CountedRef<BezierMesh> mesh = MeshOf(nets);
      for (int32_t level = 0; level <= 5; ++level) {
        SCOPED_TRACE(testing::Message() << "degree " << degree << ", C " << cylinder_level << ", L " << level);
        // One mesh is taken up through the levels, so each pass also checks that nothing of the
        // previous, smaller tessellation is left behind.
        ASSERT_TRUE(mesh->SetTessellationLevel(level));
        const TriMesh& out = *mesh->GetMesh();
        const int32_t first = mesh->GetPatch(0)->CountVertices(level), second = mesh->GetPatch(1)->CountVertices(level);
        ASSERT_EQ(out.vertexQuantity, first + second);
        ExpectVertices(out, 0, first, CylinderSurface(nets[0], level));
        ExpectVertices(out, first, second, CylinderSurface(nets[1], level));
        // The second patch's triangles follow the first's and must point into its own block. With
        // C = 2 and L = 1 the first patch has 15 vertices and 16 triangles, so triangle 16 must
        // start at vertex 15.
        const int32_t first_triangles = mesh->GetPatch(0)->CountTriangles(level);
        int32_t i0 = 0, i1 = 0, i2 = 0;
        ASSERT_TRUE(out.GetTriangleIndices(first_triangles, i0, i1, i2));
        EXPECT_EQ(i0, first);
        // Cells fine enough across that each face follows the surface.
        if (level == 5 && cylinder_level == 2) ExpectFacesAgreeWithNormals(out);
      }
    }
  }
}

TEST_F(CylinderTriangleTest, TrianglesMatchTheBezierTriangleAtEveryLevel) {
  std::mt19937 rng(65);
  for (int32_t degree : {2, 3}) {
    const std::vector<PatchNet> nets = {RandomShapedNet(PatchShape::kTriangle, degree, rng),
                                        RandomShapedNet(PatchShape::kTriangle, degree, rng)};
    CountedRef<BezierMesh> mesh = MeshOf(nets);
    for (int32_t level = 0; level <= 6; ++level) {
      SCOPED_TRACE(testing::Message() << "degree " << degree << ", L " << level);
      ASSERT_TRUE(mesh->SetTessellationLevel(level));
      const TriMesh& out = *mesh->GetMesh();
      const int32_t count = mesh->GetPatch(0)->CountVertices(level);
      // Both patches have the same shape and level, so each owns exactly half of the vertices,
      // whatever their control points.
      ASSERT_EQ(out.vertexQuantity, 2 * count);
      ExpectVertices(out, 0, count, TriangleSurface(nets[0], level));
      ExpectVertices(out, count, count, TriangleSurface(nets[1], level));
      int32_t i0 = 0, i1 = 0, i2 = 0;
      // A triangle patch has 4^L triangles, which makes 1 << (2 * level) the first one of the
      // second patch: at level 2, triangle 16 starts at vertex 15.
      ASSERT_TRUE(out.GetTriangleIndices(1 << (2 * level), i0, i1, i2));
      EXPECT_EQ(i0, count);
      // Checked at the finest level only, since a coarse flat face may tilt away from the normals
      // at its corners on a curved patch.
      if (level == 6) ExpectFacesAgreeWithNormals(out);
    }
  }
}

// The quadratic's inner tangents come from its inverted triangles too: the
// upright triangle that shares such an edge runs after them.
TEST_F(CylinderTriangleTest, RaisedQuadraticNetsTessellateAsTheQuadraticPatches) {
  std::mt19937 rng(66);
  for (PatchShape shape : {PatchShape::kTriangle, PatchShape::kCylinder}) {
    // Raising a quadratic net to degree 3 changes the control points but not the surface, so the
    // quadratic and cubic code can be held against each other without the oracle. Both nets get
    // the same cylinder level, which keeps their vertex grids alike.
    const PatchNet quadratic = RandomShapedNet(shape, 2, rng, 2);
    PatchNet cubic = RandomShapedNet(shape, 3, rng, 2);
    const auto raise = [](const Vector3f& a, const Vector3f& b, float t) { return a * t + b * (1 - t); };
    const std::vector<Vector3f>& Q = quadratic.points;
    if (shape == PatchShape::kTriangle) {
      // R(i, j) = (i·Q(i−1, j) + j·Q(i, j−1) + k·Q(i, j, k−1)) / 3.
      auto q = [&](int i, int j) { return Q[static_cast<size_t>(j * 3 - j * (j - 1) / 2 + i)]; };
      for (int j = 0; j <= 3; ++j) {
        for (int i = 0; i + j <= 3; ++i) {
          const int k = 3 - i - j;
          Vector3f r;
          // The three guards skip terms whose weight is 0, because their index would lie outside
          // the quadratic net: i - 1 or j - 1 would be -1, and with k = 0 the point (i, j) has i +
          // j = 3. For i = j = k = 1 the sum is Q3 + Q1 + Q4, and a third of it goes to cubic
          // point 5.
          if (i > 0) r += q(i - 1, j) * static_cast<float>(i);
          if (j > 0) r += q(i, j - 1) * static_cast<float>(j);
          if (k > 0) r += q(i, j) * static_cast<float>(k);
          cubic.points[static_cast<size_t>(j * 4 - j * (j - 1) / 2 + i)] = r * (1.0f / 3.0f);
        }
      }
    } else {
      // Each curve is raised on its own: the ends stay, and the inner points become (c0 + 2 c1) /
      // 3 and (2 c1 + c2) / 3. Quadratic curves start every 3 points, cubic ones every 4.
      for (int curve = 0; curve < 2; ++curve) {
        const Vector3f* c = &Q[static_cast<size_t>(3 * curve)];
        Vector3f* r = &cubic.points[static_cast<size_t>(4 * curve)];
        r[0] = c[0];
        r[1] = raise(c[0], c[1], 1.0f / 3.0f);
        r[2] = raise(c[1], c[2], 2.0f / 3.0f);
        r[3] = c[2];
      }
    }
    CountedRef<BezierMesh> mesh = MeshOf({quadratic, cubic});
    for (int32_t level = 0; level <= 6; ++level) {
      SCOPED_TRACE(testing::Message() << (shape == PatchShape::kTriangle ? "triangle" : "cylinder") << ", L "
                                      << level);
      ASSERT_TRUE(mesh->SetTessellationLevel(level));
      const TriMesh& out = *mesh->GetMesh();
      // The quadratic patch fills the first half and the cubic one the second in the same order,
      // so vertex i pairs with half + i. Colours and textures are not compared, as only the points
      // were raised.
      const int32_t half = out.vertexQuantity / 2;
      for (int32_t i = 0; i < half; ++i) {
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR((*out.vertices)[i][k], (*out.vertices)[half + i][k], 2e-5f) << i;
          EXPECT_NEAR((*out.normals)[i][k], (*out.normals)[half + i][k], 2e-5f) << i;
        }
      }
    }
  }
}

// An inverted step alone, on tangent arrays holding nothing but NaN away
// from its corners: it writes its midpoints' tangents itself, at the lattice
// numbers of the closed forms.
TEST_F(CylinderTriangleTest, AnInvertedQuadraticStepSetsItsOwnMidpointTangents) {
  // Lattice of 4 intervals: the inverted triangle p = (0, 2), q = (2, 2),
  // r = (2, 0) is numbered 2, 11, 9; its midpoints (2, 1), (1, 2) and (1, 1)
  // are 10, 7 and 6.
  constexpr int32_t kVertices = 15;
  // NaN spreads through arithmetic and equals nothing, so a midpoint that is left unwritten, or
  // computed from an entry other than the three corners, fails the comparisons below.
  const float nan = std::nanf("");
  std::vector<Vector3f> positions(kVertices, Vector3f(nan, nan, nan));
  PatchOutput out;
  // The output holds a bare pointer into the vector, which must therefore keep its size until the
  // step is done.
  out.positions = positions.data();
  out.tc.assign(kVertices, Vector3f(nan, nan, nan));
  out.tr.assign(kVertices, Vector3f(nan, nan, nan));
  std::vector<Vector3f> normals(kVertices);
  out.normals = normals.data();
  const int32_t p = 2, q = 11, r = 9;
  // Ties the numbers used below to the lattice numbering itself: rows of 5, 4 and 3 vertices put
  // row 2 at 9, so (2, 2) is 11.
  ASSERT_EQ(BezierTriangle::LatticeNumber(4, 0, 2), p);
  ASSERT_EQ(BezierTriangle::LatticeNumber(4, 2, 2), q);
  ASSERT_EQ(BezierTriangle::LatticeNumber(4, 2, 0), r);
  // Each row is one corner in the order p, q, r: its position, its tc and its tr. The tangents are
  // arbitrary and unrelated to the positions, so mixing up corners or arrays gives a different
  // midpoint.
  const Vector3f corners[3][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                  {{1, 1, 1}, {2, 0, 1}, {0, 2, 1}},
                                  {{0, 1, 2}, {3, 1, 0}, {1, 3, 0}}};
  const int32_t at[3] = {p, q, r};
  for (int k = 0; k < 3; ++k) {
    positions[static_cast<size_t>(at[k])] = corners[k][0];
    out.tc[static_cast<size_t>(at[k])] = corners[k][1];
    out.tr[static_cast<size_t>(at[k])] = corners[k][2];
  }
  // With all differences zero there is no curvature term, so each midpoint is the plain mean of
  // its two ends.
  BezierTriangle2::Differences d{};
  BezierTriangle2::SubdivideInverted({p, q, r}, 0.25f, 0, out, d);
  struct Mid {
    int32_t number, a, b;
  };
  // Each entry names a midpoint and the two corners it lies between. Vertex 10 is between q and r,
  // so its position is half of (1, 1, 1) + (0, 1, 2), that is (0.5, 1, 1.5). Such halves are exact
  // in float, which allows EXPECT_EQ.
  for (const Mid& m : {Mid{10, 1, 2}, Mid{7, 0, 1}, Mid{6, 0, 2}}) {
    SCOPED_TRACE(m.number);
    const size_t n = static_cast<size_t>(m.number);
    EXPECT_EQ(positions[n], (corners[m.a][0] + corners[m.b][0]) * 0.5f);
    EXPECT_EQ(out.tc[n], (corners[m.a][1] + corners[m.b][1]) * 0.5f);
    EXPECT_EQ(out.tr[n], (corners[m.a][2] + corners[m.b][2]) * 0.5f);
  }
}

TEST_F(CylinderTriangleTest, AffineNetsGiveAFlatUniformLatticeWithOneNormal) {
  const Vector3f origin{1, -2, 0.5f}, a{0.6f, 0.0f, 0.8f}, b{0.0f, -1.5f, 0.3f};
  // On a flat patch the derivatives in u and v are multiples of a and b everywhere, so this one
  // vector is the expected normal of every vertex, for both shapes and degrees.
  const Vector3f normal = Vector3f::NormalizedCross(a, b);
  for (int32_t degree : {2, 3}) {
    for (PatchShape shape : {PatchShape::kTriangle, PatchShape::kCylinder}) {
      SCOPED_TRACE(testing::Message() << degree << (shape == PatchShape::kTriangle ? " triangle" : " cylinder"));
      std::mt19937 rng(3);
      PatchNet net = RandomShapedNet(shape, degree, rng, 3);
      // Control point (row j, column i) at O + i·a + j·b; a cylinder's curve
      // B lies degree steps of b from curve A.
      size_t k = 0;
      const int32_t rows = shape == PatchShape::kCylinder ? 1 : degree;
      for (int32_t j = 0; j <= rows; ++j) {
        // The cylinder has just two rows, its curves. Placing B a full degree steps of b away
        // makes v run over the same distance as on the triangle, so one formula can serve both
        // below.
        const float step = shape == PatchShape::kCylinder ? static_cast<float>(degree * j) : static_cast<float>(j);
        for (int32_t i = 0; i <= (shape == PatchShape::kTriangle ? degree - j : degree); ++i) {
          // The loops visit the control points in the order the net stores them, so k simply
          // counts up. The random points are all overwritten.
          net.points[k++] = origin + a * static_cast<float>(i) + b * step;
        }
      }
      CountedRef<BezierMesh> mesh = MeshOf({net});
      const int32_t level = 4, n = 1 << level, m = 1 << 3;
      ASSERT_TRUE(mesh->SetTessellationLevel(level));
      const TriMesh& out = *mesh->GetMesh();
      for (int32_t local = 0; local < out.vertexQuantity; ++local) {
        float u = 0, v = 0;
        if (shape == PatchShape::kCylinder) {
          // The column and row are found in integers first and divided as floats afterwards; an
          // integer division by n would give 0 for every inner vertex.
          u = static_cast<float>(local % (n + 1)) / n;
          v = static_cast<float>(local / (n + 1)) / m;
        } else {
          int32_t r = 0;
          while (BezierTriangle::LatticeNumber(n, r + 1, 0) <= local) ++r;
          u = static_cast<float>(local - BezierTriangle::LatticeNumber(n, r, 0)) / n;
          v = static_cast<float>(r) / n;
        }
        // Evenly spaced control points make the surface linear: u = 1 is degree steps of a away
        // from the origin. For a cubic at u = 0.5 that is 1.5 a.
        const Vector3f expected = origin + a * (degree * u) + b * (degree * v);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR((*out.vertices)[local][c], expected[c], 1e-5f) << local;
          EXPECT_NEAR((*out.normals)[local][c], normal[c], 1e-6f) << local;
        }
      }
    }
  }
}

TEST_F(CylinderTriangleTest, CoincidentCurvesGiveZeroNormals) {
  std::mt19937 rng(4);
  for (int32_t degree : {2, 3}) {
    PatchNet net = RandomShapedNet(PatchShape::kCylinder, degree, rng, 2);
    for (int32_t k = 0; k <= degree; ++k) {
      // Puts curve B on top of curve A: for degree 2, points 3, 4, 5 become copies of 0, 1, 2. The
      // direction from A to B then vanishes, and so does its cross product with the tangent.
      net.points[static_cast<size_t>(degree + 1 + k)] = net.points[static_cast<size_t>(k)];
    }
    CountedRef<BezierMesh> mesh = MeshOf({net});
    ASSERT_TRUE(mesh->SetTessellationLevel(3));
    const TriMesh& out = *mesh->GetMesh();
    // The result must be exactly the zero vector, neither NaN from dividing by a length of 0 nor a
    // direction made of rounding noise.
    for (int32_t i = 0; i < out.vertexQuantity; ++i) EXPECT_EQ((*out.normals)[i], Vector3f::ZERO) << degree << " " << i;
  }
}

// --- streams, dumps, bad input ---

struct Kind {
  const char* name;
  PatchShape shape;
  int32_t degree;
  // The number of control points: 2 (d + 1) for a cylinder, so 6 and 8, and (d + 1)(d + 2) / 2 for
  // a triangle, so 6 and 10.
  int32_t indices;
  const TypeRecord* type;
};
// The order matters: the stream tests build one patch per entry and then use the same number for
// the patch and its entry, with the cylinders at 0 and 1 and the triangles at 2 and 3.
const Kind kKinds[] = {
    {"OvkBezierCylinder2", PatchShape::kCylinder, 2, 6, BezierCylinder2::TYPE},
    {"OvkBezierCylinder3", PatchShape::kCylinder, 3, 8, BezierCylinder3::TYPE},
    {"OvkBezierTriangle2", PatchShape::kTriangle, 2, 6, BezierTriangle2::TYPE},
    {"OvkBezierTriangle3", PatchShape::kTriangle, 3, 10, BezierTriangle3::TYPE},
};

TEST_F(CylinderTriangleTest, StreamsRoundTripAndCountTheirBytes) {
  std::mt19937 rng(5);
  std::vector<PatchNet> nets;
  for (const Kind& kind : kKinds) nets.push_back(RandomShapedNet(kind.shape, kind.degree, rng, 3));
  CountedRef<BezierMesh> mesh = MeshOf(nets);
  ASSERT_TRUE(mesh->SetTessellationLevel(2));
  for (int32_t p = 0; p < 4; ++p) {
    BezierPatch* patch = mesh->GetPatch(p);
    SCOPED_TRACE(kKinds[p].name);
    EXPECT_EQ(patch->TypeRecordOf(), kKinds[p].type);
    EXPECT_EQ(patch->GetIndexQuantity(), kKinds[p].indices);
    // Four bytes each for the degree and the index quantity, and four more for a cylinder's level.
    // With its 8 indices a cubic cylinder adds 12 + 32 = 44 bytes to the Object part.
    const int32_t own = kKinds[p].shape == PatchShape::kCylinder ? 12 : 8;
    EXPECT_EQ(patch->StreamBytes(), patch->Object::StreamBytes() + own + 4 * kKinds[p].indices);
    EXPECT_EQ(patch->GetKind(), kKinds[p].shape == PatchShape::kCylinder ? BezierPatch::CYLINDER : BezierPatch::TRIANGLE);
  }
  const Bytes bytes = ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  ObjectStream empty;
  // These two classes are registered by name but are only bases, so their stream factory must hand
  // back null rather than an object.
  for (const char* name : {"OvkBezierCylinder", "OvkBezierTriangle"}) {
    const FactoryEntry* entry = FindFactory(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->stream_factory(empty), nullptr) << name;
    EXPECT_EQ(entry->default_creator, nullptr) << name;
  }
  for (const Kind& kind : kKinds) {
    const FactoryEntry* entry = FindFactory(kind.name);
    ASSERT_NE(entry, nullptr) << kind.name;
    EXPECT_EQ(entry->default_creator, nullptr) << kind.name;
  }

  // The loaded mesh retessellates to what the saved one holds.
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<BezierMesh>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(ObjectCast<BezierCylinder>(loaded->GetPatch(1))->GetCylinderLevel(), 3);
  // Compares a tessellation made anew from the loaded control points with the saved mesh's own.
  // Equality is exact, since the same input must take the same arithmetic.
  ASSERT_TRUE(loaded->SetTessellationLevel(2));
  ASSERT_EQ(loaded->GetMesh()->vertexQuantity, mesh->GetMesh()->vertexQuantity);
  for (int32_t i = 0; i < loaded->GetMesh()->vertexQuantity; ++i) {
    EXPECT_EQ((*loaded->GetMesh()->vertices)[i], (*mesh->GetMesh()->vertices)[i]) << i;
  }
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});
}

TEST_F(CylinderTriangleTest, DumpsShowTheCylinderLevelOverThePatchPart) {
  std::mt19937 rng(6);
  CountedRef<BezierMesh> mesh = MeshOf({RandomShapedNet(PatchShape::kCylinder, 3, rng, 2),
                                        RandomShapedNet(PatchShape::kTriangle, 2, rng)});
  BezierPatch* cylinder = mesh->GetPatch(0);
  EXPECT_EQ(Dump(cylinder).second, "OvkBezierCylinder");
  EXPECT_EQ(Dump(cylinder).first.size(), 1u);
  // The qualified call bypasses the virtual override and yields the BezierCylinder part alone,
  // which the unique_ptr then owns.
  std::unique_ptr<DumpTree> part(ObjectCast<BezierCylinder>(cylinder)->BezierCylinder::BuildDumpTree(true));
  const std::vector<std::string> lines = Lines(part.get());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "cyln level = 2");
  EXPECT_EQ(ChildTypes(part.get()), std::vector<std::string>{"OvkBezierPatch"});
  BezierPatch* triangle = mesh->GetPatch(1);
  EXPECT_EQ(Dump(triangle).second, "OvkBezierTriangle");
  std::unique_ptr<DumpTree> base(ObjectCast<BezierTriangle>(triangle)->BezierTriangle::BuildDumpTree(true));
  // The triangle base has no data of its own to show, so its part has one line where the
  // cylinder's has two.
  EXPECT_EQ(Lines(base.get()).size(), 1u);
  EXPECT_EQ(ChildTypes(base.get()), std::vector<std::string>{"OvkBezierPatch"});
}

TEST_F(CylinderTriangleTest, WildLevelsAndIndexQuantitiesFailTheLoad) {
  std::mt19937 rng(7);
  std::vector<PatchNet> nets;
  for (const Kind& kind : kKinds) nets.push_back(RandomShapedNet(kind.shape, kind.degree, rng, 1));
  CountedRef<BezierMesh> mesh = MeshOf(nets);
  const Bytes bytes = SaveBytes({mesh.Get()});
  const std::vector<size_t> starts = RecordStarts({mesh.Get()});
  // Each patch's part: degree, index quantity, indices (and a level).
  std::vector<size_t> part(4);
  {
    ObjectStream probe;
    // Registers the same mesh again just to learn the order of the records, which is matched entry
    // by entry with starts. The list is copied out before the registry is cleared.
    probe.Insert(mesh.Get());
    probe.RegisterAll();
    const std::vector<Object*> registered(probe.Registered().begin(), probe.Registered().end());
    probe.ClearRegistry();
    // A patch's record opens with its Object part, so its own fields begin that many bytes after
    // the record's start.
    for (int32_t p = 0; p < 4; ++p) {
      for (size_t r = 0; r < registered.size(); ++r) {
        if (registered[r] == mesh->GetPatch(p)) part[static_cast<size_t>(p)] = starts[r] + mesh->GetPatch(p)->Object::StreamBytes();
      }
    }
  }
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  // From the start of a patch's part, the index quantity is at 4, the first index at 8, and a
  // cylinder's level after the last index: at 32 for 6 indices, at 40 for 8. The quantities 6, 8
  // and 10 each suit some patch class, so they must be refused by degree and shape. vertexQuantity
  // is the smallest index out of range.
  const Case cases[] = {
      {"cylinder level below 0", part[0] + 8 + 4 * 6, -1},
      {"cylinder level past the largest", part[1] + 8 + 4 * 8, kMaxTessellationLevel + 1},
      {"quadratic cylinder with 8 indices", part[0] + 4, 8},
      {"cubic cylinder with 6 indices", part[1] + 4, 6},
      {"quadratic triangle with 10 indices", part[2] + 4, 10},
      {"cubic triangle with 6 indices", part[3] + 4, 6},
      {"index quantity below 0", part[2] + 4, -1},
      {"index quantity past the bytes", part[3] + 4, 1 << 28},
      {"index past the control points", part[3] + 8 + 4 * 9, mesh->vertexQuantity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes four bytes in a fresh copy, so a refusal can be put down to that one
    // value.
    Bytes patched = bytes;
    Patch32(patched, c.at, static_cast<uint32_t>(c.value));
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, patched, patched.size()));
  }
  // The counterpart to the cases: the unchanged bytes load, so the failures above come from the
  // patched values and not from the way the bytes were made.
  ObjectStream stream;
  EXPECT_TRUE(LoadExact(stream, bytes, bytes.size()));
  // Levels past the largest are refused before anything is sized.
  EXPECT_FALSE(mesh->SetTessellationLevel(kMaxTessellationLevel + 1));
  EXPECT_FALSE(mesh->SetTessellationLevel(-1));
  // A refused level leaves the mesh at the level it had.
  EXPECT_EQ(mesh->GetTessellationLevel(), 0);
}

}  // namespace
