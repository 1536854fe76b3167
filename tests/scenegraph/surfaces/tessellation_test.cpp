// The rectangle patches against the Bernstein form in double: every vertex,
// normal, colour and texture coordinate of the tessellation at every level.
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/surfaces/patch_nets.h"

namespace {

using oracle::Value;

// Within 1e-5 of the expected value, relative to the net's own size.
void ExpectClose(const Value& actual, const Value& expected, double scale, const char* what, int32_t vertex) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-5 * scale) << what << " of local vertex " << vertex << ", component " << i;
  }
}

// The floor of 1 keeps the tolerance at 1e-5 for nets that lie within a unit of the origin.
// Further out it grows with the longest point vector: a point at distance 5 allows an error of
// 5e-5.
double ScaleOf(const oracle::TensorNet& net) {
  double scale = 1;
  for (const Value& v : net.points) scale = std::max(scale, oracle::Length(v));
  return scale;
}

// The patch's grid, from its vertex start on, against the oracle of its net.
void ExpectPatchMatches(const TriMesh& mesh, const PatchNet& net, int32_t level, int32_t vertex_start) {
  // A level halves each side that many times, so level 3 gives 8 segments and a 9 by 9 grid of
  // vertices.
  const int32_t n = 1 << level;
  const oracle::TensorNet points = OracleOf(net.points, net.degree);
  const oracle::TensorNet colors = OracleOf(net.colors, net.degree);
  const oracle::TensorNet textures = OracleOf(net.textures, net.degree);
  const double scale = ScaleOf(points);
  for (int32_t r = 0; r <= n; ++r) {
    for (int32_t c = 0; c <= n; ++c) {
      // Vertices are laid out row by row, with s following the row and t the column. At level 1, r
      // = 1 and c = 1 give local vertex 4 at s = t = 0.5.
      const int32_t local = r * (n + 1) + c;
      const int32_t at = vertex_start + local;
      const double s = static_cast<double>(r) / n, t = static_cast<double>(c) / n;
      ExpectClose(oracle::Of((*mesh.vertices)[at]), oracle::Evaluate(points, s, t), scale, "position", local);
      if (HasData(mesh.normals.Get())) {
        // The last two arguments pick the derivative in s and in t, so tc runs along a row and tr
        // down a column. The order of the cross product sets which side the normal faces; swapping
        // the operands would flip its sign.
        const Value tc = oracle::Evaluate(points, s, t, 0, 1);
        const Value tr = oracle::Evaluate(points, s, t, 1, 0);
        ExpectClose(oracle::Of((*mesh.normals)[at]), oracle::Unit(oracle::Cross(tc, tr)), 1.0, "normal", local);
      }
      if (HasData(mesh.colors.Get())) {
        ExpectClose(oracle::Of((*mesh.colors)[at]), oracle::Evaluate(colors, s, t), 1.0, "colour", local);
      }
      if (HasData(mesh.textures[0].Get())) {
        ExpectClose(oracle::Of((*mesh.textures[0])[at]), oracle::Evaluate(textures, s, t), 1.0, "texture", local);
      }
    }
  }
}

class RectangleTessellationTest : public ::testing::Test {
 protected:
  // gtest calls this before each test of the fixture, so registration has to stand being repeated
  // within one process.
  void SetUp() override { register_scene_graph_classes(); }
};

TEST_F(RectangleTessellationTest, EveryLevelMatchesTheSurfaceForRandomNets) {
  std::mt19937 rng(20261216);
  for (int32_t degree : {2, 3}) {
    for (int32_t trial = 0; trial < 3; ++trial) {
      // Two nets share the mesh so that the second patch is checked at a vertex start other than
      // zero.
      const std::vector<PatchNet> nets = {RandomNet(degree, rng), RandomNet(degree, rng)};
      CountedRef<BezierMesh> mesh = MeshOf(nets);
      // One mesh goes through all the levels, so its arrays have to follow each change of level
      // and not just the first.
      for (int32_t level = 0; level <= 5; ++level) {
        SCOPED_TRACE(testing::Message() << "degree " << degree << ", trial " << trial << ", level " << level);
        ASSERT_TRUE(mesh->SetTessellationLevel(level));
        const int32_t per_patch = ((1 << level) + 1) * ((1 << level) + 1);
        // Patches share no vertices. At level 2 each one has 25, the mesh has 50 and the second
        // patch starts at 25. The assertion stops the test before a wrong count could send the
        // comparison past the arrays.
        ASSERT_EQ(mesh->GetMesh()->vertexQuantity, 2 * per_patch);
        ExpectPatchMatches(*mesh->GetMesh(), nets[0], level, 0);
        ExpectPatchMatches(*mesh->GetMesh(), nets[1], level, per_patch);
      }
    }
  }
}

TEST_F(RectangleTessellationTest, LevelOneMidpointsAreTheBernsteinWeights) {
  std::mt19937 rng(5);
  for (int32_t degree : {2, 3}) {
    SCOPED_TRACE(degree);
    const PatchNet net = RandomNet(degree, rng);
    CountedRef<BezierMesh> mesh = MeshOf({net}, {false, false, false});
    ASSERT_TRUE(mesh->SetTessellationLevel(1));
    const Vector3f* v = mesh->GetMesh()->vertices->GetArray();
    const std::vector<Vector3f>& P = net.points;
    // Rows of weights (1, 2, 1) / 4 or (1, 3, 3, 1) / 8.
    const std::vector<float> w = degree == 2 ? std::vector<float>{1, 2, 1} : std::vector<float>{1, 3, 3, 1};
    // The sum of the weight row, 2 to the power of the degree, so the weights used add up to 1.
    const float total = degree == 2 ? 4.0f : 8.0f;
    Vector3f top, centre;
    for (int32_t j = 0; j <= degree; ++j) {
      // The top midpoint is at s = 0, where only control row 0 contributes. The centre blends both
      // directions: the middle point of a quadratic net counts 2 * 2 / 16 = 0.25.
      top += P[static_cast<size_t>(j)] * (w[static_cast<size_t>(j)] / total);
      for (int32_t i = 0; i <= degree; ++i) {
        centre += P[static_cast<size_t>(i * (degree + 1) + j)] *
                  (w[static_cast<size_t>(i)] * w[static_cast<size_t>(j)] / (total * total));
      }
    }
    for (int k = 0; k < 3; ++k) {
      // Level 1 is a 3 by 3 grid, so vertex 1 is the middle of the first row and vertex 4 the
      // centre.
      EXPECT_NEAR(v[1][k], top[k], 1e-5f);
      EXPECT_NEAR(v[4][k], centre[k], 1e-5f);
    }
    // The corners are the corner control points, exactly.
    EXPECT_EQ(v[0], P.front());
    EXPECT_EQ(v[2], P[static_cast<size_t>(degree)]);
    // The first point of the last control row, index 6 for a quadratic net and 12 for a cubic one.
    EXPECT_EQ(v[6], P[static_cast<size_t>(degree * (degree + 1))]);
    EXPECT_EQ(v[8], P.back());
  }
}

TEST_F(RectangleTessellationTest, AFlatRegularGridStaysOnItsGridWithOneNormal) {
  const Vector3f origin{1, -2, 0.5f}, along{0.6f, 0.0f, 0.8f}, down{0.0f, -1.5f, 0.0f};
  const Vector3f normal = Vector3f::NormalizedCross(along, down);
  for (int32_t degree : {2, 3}) {
    CountedRef<BezierMesh> mesh = MeshOf({PlanarNet(degree, origin, along, down)});
    ASSERT_TRUE(mesh->SetTessellationLevel(3));
    const TriMesh& out = *mesh->GetMesh();
    for (int32_t r = 0; r <= 8; ++r) {
      for (int32_t c = 0; c <= 8; ++c) {
        const int32_t i = r * 9 + c;
        // Evenly spaced control points make the surface linear in s and t, so the vertices are
        // evenly spaced too. The patch spans degree steps each way: for a cubic, column 4 of 8
        // lies 1.5 steps along.
        const Vector3f expected =
            origin + along * (degree * static_cast<float>(c) / 8) + down * (degree * static_cast<float>(r) / 8);
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR((*out.vertices)[i][k], expected[k], 1e-5f) << degree << " " << i;
          EXPECT_NEAR((*out.normals)[i][k], normal[k], 1e-6f) << degree << " " << i;
        }
      }
    }
  }
}

TEST_F(RectangleTessellationTest, ADegenerateEdgeHasZeroNormalsAndFacesAgreeWithVertexNormals) {
  std::mt19937 rng(11);
  for (int32_t degree : {2, 3}) {
    SCOPED_TRACE(degree);
    PatchNet net = RandomNet(degree, rng);
    // Control row 0 collapsed to one point: Tc vanishes along the top edge.
    for (int32_t j = 1; j <= degree; ++j) net.points[static_cast<size_t>(j)] = net.points[0];
    CountedRef<BezierMesh> mesh = MeshOf({net});
    ASSERT_TRUE(mesh->SetTessellationLevel(3));
    const TriMesh& out = *mesh->GetMesh();
    // The comparison is exact: a rounding residue in the tangent, scaled up to unit length, would
    // fail here.
    for (int32_t c = 0; c <= 8; ++c) EXPECT_EQ((*out.normals)[c], Vector3f::ZERO) << c;
    // Away from that edge every face turns the way its corners' normals do.
    for (int32_t t = 16; t < out.triangleQuantity; ++t) {
      Vector3f p0, p1, p2;
      ASSERT_TRUE(out.GetTriangle(t, p0, p1, p2));
      const Vector3f face = (p1 - p0).Cross(p2 - p0);
      int32_t i0 = 0, i1 = 0, i2 = 0;
      ASSERT_TRUE(out.GetTriangleIndices(t, i0, i1, i2));
      for (int32_t corner : {i0, i1, i2}) EXPECT_GT(face.Dot((*out.normals)[corner]), 0.0f) << t;
    }
  }
}

TEST_F(RectangleTessellationTest, ARaisedQuadraticNetTessellatesAsTheQuadraticPatch) {
  std::mt19937 rng(3);
  const PatchNet quadratic = RandomNet(2, rng);
  // Raising the degree gives a 16-point cubic net for the same surface, so both patches should
  // yield the same positions and normals.
  const oracle::TensorNet raised = oracle::Elevated(OracleOf(quadratic.points, 2));
  PatchNet cubic = RandomNet(3, rng);
  // Only the points are replaced. The cubic keeps its own random colours and texture coordinates,
  // which is why those are not compared below.
  for (size_t k = 0; k < cubic.points.size(); ++k) {
    const Value& p = raised.points[k];
    cubic.points[k] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  }
  CountedRef<BezierMesh> mesh = MeshOf({quadratic, cubic});
  for (int32_t level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(mesh->SetTessellationLevel(level));
    const TriMesh& out = *mesh->GetMesh();
    // The vertex count depends on the level and not on the degree, so each patch owns half.
    const int32_t per_patch = out.vertexQuantity / 2;
    for (int32_t i = 0; i < per_patch; ++i) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR((*out.vertices)[i][k], (*out.vertices)[per_patch + i][k], 2e-5f) << i;
        EXPECT_NEAR((*out.normals)[i][k], (*out.normals)[per_patch + i][k], 2e-5f) << i;
      }
    }
  }
}

// Through the patch alone, into a mesh sized by hand: an attribute is
// written only where the mesh has the array and the source was passed.
TEST_F(RectangleTessellationTest, AttributesNeedTheMeshArrayAndTheSource) {
  std::mt19937 rng(9);
  const PatchNet net = RandomNet(3, rng);
  const ColorRGB kept{0.25f, 0.5f, 0.75f};
  struct Case {
    bool mesh_colors, pass_colors, written;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.mesh_colors << c.pass_colors);
    CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(c.mesh_colors ? 4 : 0));
    // A known colour in each slot shows whether the patch wrote there or left it alone.
    for (int32_t i = 0; i < colors->GetCount(); ++i) (*colors)[i] = kept;
    CountedRef<TriMesh> mesh(new TriMesh(4, new SmartVector3fDataContainer(4), nullptr, colors.Get(), nullptr, 2,
                                         new SmartIntDataContainer(6)));
    std::unique_ptr<int32_t[]> indices(new int32_t[16]);
    // Identity indices let the patch read the net's points and colours in their own order.
    std::iota(indices.get(), indices.get() + 16, 0);
    CountedRef<BezierRectangle3> patch(new BezierRectangle3(std::move(indices)));
    int32_t vertex_start = 0, triangle_start = 0;
    patch->TessellateIntoMesh(0, net.points.data(), c.pass_colors ? net.colors.data() : nullptr, nullptr, mesh.Get(),
                              vertex_start, triangle_start);
    // The starts are passed by reference and move on by what was written, 4 vertices and 2
    // triangles at level 0, ready for a next patch.
    EXPECT_EQ(vertex_start, 4);
    EXPECT_EQ(triangle_start, 2);
    EXPECT_EQ((*mesh->vertices)[3], net.points[15]);
    if (c.mesh_colors) {
      EXPECT_EQ((*mesh->colors)[3], c.written ? net.colors[15] : kept);
    } else {
      EXPECT_FALSE(HasData(mesh->colors.Get()));
    }
  }
}

TEST_F(RectangleTessellationTest, APatchWritesNothingIntoAMeshWithoutRoomForIt) {
  std::mt19937 rng(2);
  const PatchNet net = RandomNet(2, rng);
  std::unique_ptr<int32_t[]> indices(new int32_t[9]);
  std::iota(indices.get(), indices.get() + 9, 0);
  CountedRef<BezierRectangle2> patch(new BezierRectangle2(std::move(indices)));
  struct Case {
    int32_t level, vertices, index_count, vertex_start;
  };
  // Level 1 needs 9 vertices and 24 indices.
  for (const Case& c : {Case{1, 8, 24, 0}, Case{1, 9, 23, 0}, Case{1, 9, 24, 1}, Case{-1, 9, 24, 0},
                        Case{kMaxTessellationLevel + 1, 9, 24, 0}}) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.vertices << " " << c.index_count);
    CountedRef<TriMesh> mesh(new TriMesh(c.vertices, new SmartVector3fDataContainer(c.vertices), nullptr, nullptr,
                                         nullptr, 8, new SmartIntDataContainer(c.index_count)));
    int32_t vertex_start = c.vertex_start, triangle_start = 0;
    patch->TessellateIntoMesh(c.level, net.points.data(), nullptr, nullptr, mesh.Get(), vertex_start, triangle_start);
    // Unmoved starts tell the caller that nothing was added.
    EXPECT_EQ(vertex_start, c.vertex_start);
    EXPECT_EQ(triangle_start, 0);
    for (int32_t i = 0; i < c.index_count; ++i) EXPECT_EQ((*mesh->indices)[i], 0);
  }
}

}  // namespace
