/*
 * Checks how an EffectBillboard turns each distinct point of its owning mesh into a quad facing
 * the view. Draw reads the owner, refreshes the point list, fills a vertex buffer from the current
 * modelview matrix and issues one array draw, so a test attaches the billboard and loads any
 * matrix before calling it. The seam of the fixture records the drawing calls, and Clear drops the
 * earlier ones so that the checks see a single draw. Later tests cover owners that are not meshes,
 * extreme parameters, and saving and loading, where the points are left to be rebuilt.
 */
#include "scenegraph/effects/effect_billboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/effects/effect_meshes.h"
#include "tests/scenegraph/effects/point_effect_test.h"
#include "tests/scenegraph/scene/dump_lines.h"

namespace {

CountedRef<TriMesh> OnePointAt(const Vector3f& p) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
  (*vertices)[0] = p;
  return CountedRef<TriMesh>(new TriMesh(1, vertices.Get(), nullptr, nullptr, nullptr, 0, nullptr));
}

CountedRef<EffectBillboard> Billboard(float size_x, float size_y, float angle) {
  CountedRef<EffectBillboard> billboard(new EffectBillboard);
  billboard->sizeX = size_x;
  billboard->sizeY = size_y;
  billboard->angle = angle;
  return billboard;
}

using BillboardTest = PointEffectTest;

// A corner is the point plus or minus half of each size along the view's axes, after the roll.
// With sizes 2 and 1 the first corner is (-1, -0.5); a quarter roll takes (x, y) to (-y, x) and
// gives (0.5, -1). In the turned view the x axis is (0, 0, -1), so the same corner lands at (0,
// -0.5, 1), and the normal is the x axis crossed with the y axis, (1, 0, 0).
TEST_F(BillboardTest, CornersFaceTheViewAndRollByTheAngle) {
  // Column order; the first two rows are the view's x and y axes in model space.
  constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The view turned a quarter about y: its first two rows are (0, 0, -1)
  // and (0, 1, 0).
  constexpr float kTurnedAboutY[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 6, 7, 1};
  struct Case {
    const char* label;
    const float* modelview;
    Vector3f point;
    float size_x, size_y, angle;
    Vector3f corners[4];
    Vector3f normal;
  };
  const Case cases[] = {
      {"identity", kIdentity, {0, 0, 0}, 2, 1, 0, {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}}, {0, 0, 1}},
      {"a quarter roll", kIdentity, {0, 0, 0}, 2, 1, 90,
       {{0.5f, -1, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}, {-0.5f, -1, 0}}, {0, 0, 1}},
      {"around its point", kIdentity, {3, -2, 1}, 2, 1, 0,
       {{2, -2.5f, 1}, {4, -2.5f, 1}, {4, -1.5f, 1}, {2, -1.5f, 1}}, {0, 0, 1}},
      // The translation of the matrix plays no part.
      {"a view turned about y", kTurnedAboutY, {0, 0, 0}, 2, 1, 0,
       {{0, -0.5f, 1}, {0, -0.5f, -1}, {0, 0.5f, -1}, {0, 0.5f, 1}}, {1, 0, 0}},
      {"a half roll", kIdentity, {0, 0, 0}, 4, 2, 180, {{2, 1, 0}, {-2, 1, 0}, {-2, -1, 0}, {2, -1, 0}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> mesh = OnePointAt(c.point);
    CountedRef<EffectBillboard> billboard = Billboard(c.size_x, c.size_y, c.angle);
    ASSERT_TRUE(mesh->AddEffect(billboard.Get()));
    // The matrix has to be in place before Draw, which takes the view's axes from it while filling
    // the buffer.
    seam.LoadMatrix(c.modelview);
    EXPECT_TRUE(billboard->Draw());
    const std::vector<QuadVertex> quad = QuadVertices(billboard->Buffer());
    ASSERT_EQ(quad.size(), 4u);
    // Texture coordinates belong to the corner's number, not to its place on screen, so they are
    // the same for every roll and view.
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(Near(quad[i].position, c.corners[i])) << "corner " << i;
      EXPECT_TRUE(Near(quad[i].normal, c.normal)) << "corner " << i;
      EXPECT_EQ(quad[i].s, st[i][0]);
      EXPECT_EQ(quad[i].t, st[i][1]);
    }
  }
}

// The buffer is drawn between a push and a pop of the client arrays, so the
// next draw of the mesh's indices finds the mesh's own arrays again.
TEST_F(BillboardTest, TheCubeDrawsEightQuadsInFirstAppearanceOrderAndPutsTheArraysBack) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  CountedRef<EffectBillboard> billboard = Billboard(0.2f, 0.2f, 0);
  ASSERT_TRUE(cube->AddEffect(billboard.Get()));
  seam.Clear();
  EXPECT_TRUE(billboard->Draw());
  EXPECT_EQ(billboard->Points().Size(), 8);
  EXPECT_EQ(billboard->VertexCount(), 32);
  ExpectQuadDraw(seam, billboard->Buffer(), 32);
  // Each quad is centred on the next corner not seen before.
  const std::vector<QuadVertex> vertices = QuadVertices(billboard->Buffer());
  // Repeats the first-appearance rule with a float comparison, which is enough here because equal
  // cube corners are exact copies.
  std::vector<Vector3f> seen;
  for (int32_t v = 0; v < 24; ++v) {
    const Vector3f corner = (*cube->vertices)[v];
    bool known = false;
    for (const Vector3f& s : seen) known = known || s == corner;
    if (!known) seen.push_back(corner);
  }
  ASSERT_EQ(seen.size(), 8u);
  for (size_t q = 0; q < 8; ++q) {
    // Corners 0 and 2 are opposite each other, so their midpoint is the quad's centre whatever the
    // roll.
    const Vector3f centre = (vertices[4 * q].position + vertices[4 * q + 2].position) * 0.5f;
    EXPECT_TRUE(Near(centre, seen[q])) << "quad " << q;
  }
}

TEST_F(BillboardTest, PointsFollowTheMeshAndNeverOutliveItsArrays) {
  struct Case {
    const char* label;
    void (*change)(TriMesh& mesh);
    int32_t points;
  };
  // The smaller container has two entries that are never written and share one position, so they
  // fold into one point although the vertex quantity still says 24.
  const Case cases[] = {
      {"vertices that move", [](TriMesh& m) { (*m.vertices)[0] = Vector3f(5, 5, 5); }, 8},
      {"fewer vertices", [](TriMesh& m) { m.vertexQuantity = 3; }, 3},
      {"a smaller container",
       [](TriMesh& m) {
         CountedRef<SmartVector3fDataContainer> two(new SmartVector3fDataContainer(2));
         m.vertices = two;
       },
       1},
      {"no vertices", [](TriMesh& m) { m.vertices = nullptr; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> cube = effect_meshes::Cube();
    CountedRef<EffectBillboard> billboard = Billboard(2, 2, 0);
    ASSERT_TRUE(cube->AddEffect(billboard.Get()));
    // Builds the points and the buffer from the unchanged cube, so the change below meets a
    // billboard that already holds state to go stale.
    billboard->Draw();
    c.change(*cube);
    seam.Clear();
    billboard->Draw();
    EXPECT_EQ(billboard->Points().Size(), c.points);
    EXPECT_EQ(billboard->VertexCount(), 4 * c.points);
    // Each point takes four vertices of eight values: three for the position, three for the
    // normal, and s and t.
    EXPECT_EQ(billboard->Buffer().size(), 32u * static_cast<size_t>(c.points));
    for (const DistinctPointList::Point& p : billboard->Points().Points()) EXPECT_LT(p.vertex, cube->UsableVertexCount());
    if (c.points == 8) {
      // The first quad moved with its vertex.
      const std::vector<QuadVertex> quad = QuadVertices(billboard->Buffer());
      // Vertex 0 now lies at (5, 5, 5), and a size of 2 puts the first corner one unit left and
      // one down. The point list itself was kept, since the positions are read again at each draw.
      EXPECT_TRUE(Near(quad[0].position, Vector3f(4, 4, 5)));
    }
    // An empty list must issue no draw call at all, not one of zero vertices.
    EXPECT_EQ(seam.CallsNamed("DrawArrays").size(), c.points > 0 ? 1u : 0u);
  }
}

// Having nothing to draw counts as success: Draw returns true for a billboard with no owner or
// with a Node as its owner, and makes no calls.
TEST_F(BillboardTest, DrawsNothingWithoutAMeshOwner) {
  CountedRef<EffectBillboard> alone = Billboard(1, 1, 0);
  EXPECT_TRUE(alone->Draw());
  CountedRef<Node> node(new Node);
  CountedRef<EffectBillboard> on_node = Billboard(1, 1, 0);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  EXPECT_TRUE(on_node->Draw());
  EXPECT_TRUE(seam.calls.empty());

  // An owner that stops being a mesh leaves the old buffer undrawn.
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  CountedRef<EffectBillboard> moved = Billboard(1, 1, 0);
  ASSERT_TRUE(cube->AddEffect(moved.Get()));
  // Fills the buffer while the owner is still a mesh, so that there is something old to draw by
  // mistake after the move.
  moved->Draw();
  ASSERT_TRUE(cube->DropEffect(moved.Get()));
  ASSERT_TRUE(node->AddEffect(moved.Get()));
  seam.Clear();
  EXPECT_TRUE(moved->Draw());
  EXPECT_TRUE(seam.calls.empty());
  // Takes the drawing seam away for the rest of the scope; Draw must cope with having none and
  // still return true.
  DrawingSeamScope none(nullptr);
  EXPECT_TRUE(Billboard(1, 1, 0)->Draw());
}

TEST_F(BillboardTest, NaNSizesAndAnglesStillDrawEveryPoint) {
  const float nan = std::nanf("");
  // The first element names the tuple type, and the bare lists after it are converted to that type
  // of three floats.
  for (const auto& [sx, sy, a] : {std::tuple{nan, 1.0f, 0.0f}, {1.0f, 1.0f, nan}, {INFINITY, -INFINITY, 1e30f}}) {
    CountedRef<TriMesh> cube = effect_meshes::Cube();
    CountedRef<EffectBillboard> billboard = Billboard(sx, sy, a);
    ASSERT_TRUE(cube->AddEffect(billboard.Get()));
    seam.Clear();
    EXPECT_TRUE(billboard->Draw());
    // The count comes from the mesh's eight points, not from the sizes, so it is 8 * 4 = 32 even
    // when the corner positions are not finite.
    EXPECT_EQ(billboard->VertexCount(), 32);
    ASSERT_EQ(seam.CallsNamed("DrawArrays").size(), 1u);
  }
}

TEST_F(BillboardTest, ParametersStreamAndDump) {
  CountedRef<EffectBillboard> billboard = Billboard(2.5f, 3.0f, 45.0f);
  EXPECT_EQ(billboard->GetEffectType(), EffectState::BILLBOARD);
  ExpectParameters(*billboard, {{&billboard->sizeX, ParamKind::Float},
                                {&billboard->sizeY, ParamKind::Float},
                                {&billboard->angle, ParamKind::Float}});
  // The qualified call skips the overrides and gives the share of Object alone. The 12 is the
  // three float parameters at four bytes each.
  EXPECT_EQ(billboard->StreamBytes(), billboard->Object::StreamBytes() + 8 + 12);

  const auto [lines, child] = Dump(billboard.Get());
  // The dump lists this class's own lines only and hands back the base class part as a separate
  // child.
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectBillboard", "size x = 2.500000", "size y = 3.000000",
                                              "angle = 45.000000"}));
  EXPECT_EQ(child, "OvkEffectState");

  CountedRef<EffectBillboard> defaults(new EffectBillboard);
  EXPECT_EQ(defaults->sizeX, 100.0f);
  EXPECT_EQ(defaults->sizeY, 100.0f);
  EXPECT_EQ(defaults->angle, 0.0f);
  ExpectDefaultCreatorMakes<EffectBillboard>("OvkEffectBillboard");
}

TEST_F(BillboardTest, ALoadKeepsTheParametersAndRebuildsThePoints) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  CountedRef<EffectBillboard> billboard = Billboard(2.5f, 3.0f, 45.0f);
  ASSERT_TRUE(cube->AddEffect(billboard.Get()));
  // Drawing first gives the billboard built points at the time of saving, so the empty list after
  // the load shows that they are not carried over.
  billboard->Draw();
  const Bytes bytes = ExpectStreamRoundTrip({cube.Get()});
  ExpectRegistryRoundTrips();

  ObjectStream stream;
  auto* loaded_billboard = LoadedFirstEffect<EffectBillboard>(stream, bytes);
  ASSERT_NE(loaded_billboard, nullptr);
  // The owner link has to be restored by the load, because Draw finds the mesh through it.
  EXPECT_EQ(loaded_billboard->GetOwner(), stream.TopLevelAt(0));
  EXPECT_EQ(loaded_billboard->sizeX, 2.5f);
  EXPECT_EQ(loaded_billboard->angle, 45.0f);
  // Loading alone builds nothing; the first Draw refreshes the list from the loaded mesh and
  // brings back the eight points and their 32 vertices.
  EXPECT_EQ(loaded_billboard->Points().Size(), 0);
  loaded_billboard->Draw();
  EXPECT_EQ(loaded_billboard->Points().Size(), 8);
  EXPECT_EQ(loaded_billboard->VertexCount(), 32);

  // A record cut anywhere inside fails the load and leaves nothing.
  ExpectEveryCutFailsOrEndsAtARecord({cube.Get()});
}

}  // namespace
