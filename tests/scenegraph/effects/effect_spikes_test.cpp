/*
 * Checks the quads that EffectSpikes builds around its owner mesh's vertices, and how its
 * parameters are stored, loaded and dumped. A spike is three crossed quads, A, B and C, of four
 * vertices each, so spike s starts at vertex 12 * s of the buffer. Most tests put the effect on a
 * mesh with SpikesOn, set its fields, call Draw, and only then read Spikes, VertexCount and
 * Buffer, because it is Draw that fills them. The one-vertex mesh pins down the frame and the
 * texture coordinates, while the cube covers the list of spikes and the smoothed normals.
 */
#include "scenegraph/effects/effect_spikes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/effects/effect_meshes.h"
#include "tests/scenegraph/effects/point_effect_test.h"
#include "tests/scenegraph/scene/dump_lines.h"

namespace {

// One vertex at the origin with the given normal (none for a null one).
CountedRef<TriMesh> OneVertex(const Vector3f* normal) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
  CountedRef<SmartVector3fDataContainer> normals;
  // Without a normal the reference stays null, so the mesh has no normal container at all rather
  // than one holding zeros.
  if (normal) {
    normals = new SmartVector3fDataContainer(1);
    (*normals)[0] = *normal;
  }
  return CountedRef<TriMesh>(new TriMesh(1, vertices.Get(), normals.Get(), nullptr, nullptr, 0, nullptr));
}

// Gives each quad one size for both directions. The attachment is checked with EXPECT because
// gtest's ASSERT macros need a function that returns void.
CountedRef<EffectSpikes> SpikesOn(TriMesh* mesh, float a, float b, float c) {
  CountedRef<EffectSpikes> spikes(new EffectSpikes);
  spikes->aSizeX = spikes->aSizeY = a;
  spikes->bSizeX = spikes->bSizeY = b;
  spikes->cSizeX = spikes->cSizeY = c;
  EXPECT_TRUE(mesh->AddEffect(spikes.Get()));
  return spikes;
}

using SpikesTest = PointEffectTest;

// Vertices 0, 4 and 8 start quads A, B and C; each quad's normal is the
// frame axis it stands across.
TEST_F(SpikesTest, TheFrameFollowsTheNormalAndTheAngle) {
  // Here t and b are the two frame axes beside the normal n, and first_a, first_b and first_c are
  // the first corners of the quads. With half extents 1, 2 and 3 these are -(t + b), -2(b + n) and
  // -3(t + n). Along x, t = (0, -1, 0) and b = (0, 0, 1) give (0, 1, -1), (-2, 0, -2) and (-3, 3,
  // 0). In each case b is t cross n, and a quarter turn about z takes t from +x to +y.
  struct Case {
    const char* label;
    Vector3f normal;
    bool has_normal;
    float angle;
    Vector3f t, b, first_a, first_b, first_c;
  };
  // Sizes 2, 4 and 6: half extents 1, 2 and 3.
  const Case cases[] = {
      {"along z: the cross product is zero", {0, 0, 1}, true, 0, {1, 0, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 2, -2},
       {-3, 0, -3}},
      {"no normal counts as z", {}, false, 0, {1, 0, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 2, -2}, {-3, 0, -3}},
      {"along x", {1, 0, 0}, true, 0, {0, -1, 0}, {0, 0, 1}, {0, 1, -1}, {-2, 0, -2}, {-3, 3, 0}},
      {"a quarter turn", {0, 0, 1}, true, 90, {0, 1, 0}, {1, 0, 0}, {-1, -1, 0}, {-2, 0, -2}, {0, -3, -3}},
      {"along -z", {0, 0, -1}, true, 0, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {0, -2, 2}, {-3, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> mesh = OneVertex(c.has_normal ? &c.normal : nullptr);
    CountedRef<EffectSpikes> spikes = SpikesOn(mesh.Get(), 2, 4, 6);
    spikes->angle = c.angle;
    EXPECT_TRUE(spikes->Draw());
    const std::vector<QuadVertex> v = QuadVertices(spikes->Buffer());
    // Stops the test here if the buffer is short, since the lines below index up to vertex 10.
    ASSERT_EQ(v.size(), 12u);
    const Vector3f n = c.has_normal ? c.normal : Vector3f::UNIT_Z;
    EXPECT_TRUE(Near(v[0].normal, n));
    EXPECT_TRUE(Near(v[4].normal, c.t));
    EXPECT_TRUE(Near(v[8].normal, c.b));
    EXPECT_TRUE(Near(v[0].position, c.first_a));
    EXPECT_TRUE(Near(v[4].position, c.first_b));
    EXPECT_TRUE(Near(v[8].position, c.first_c));
    // The opposite corner of each quad mirrors the first through the vertex.
    for (int q = 0; q < 3; ++q) EXPECT_TRUE(Near(v[4 * q + 2].position, -v[4 * q].position)) << "quad " << q;
  }
}

TEST_F(SpikesTest, FlipsMirrorEachQuadsTextureCoordinates) {
  // The flips are pointers to members, so one loop can set the pair of any quad.
  struct Case {
    const char* label;
    uint8_t EffectSpikes::*flip_x;
    uint8_t EffectSpikes::*flip_y;
    bool x, y;
    int quad;
    float st[4][2];
  };
  // A flip along x turns s into 1 - s and one along y turns t into 1 - t. With B flipped along x,
  // its first corner goes from (0, 0) to (1, 0) and its second from (1, 0) to (0, 0).
  const Case cases[] = {
      {"A both ways", &EffectSpikes::aFlipX, &EffectSpikes::aFlipY, true, true, 0, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
      {"A unflipped", &EffectSpikes::aFlipX, &EffectSpikes::aFlipY, false, false, 0,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"B along x", &EffectSpikes::bFlipX, &EffectSpikes::bFlipY, true, false, 1, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}},
      {"C along y", &EffectSpikes::cFlipX, &EffectSpikes::cFlipY, false, true, 2, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> mesh = OneVertex(nullptr);
    CountedRef<EffectSpikes> spikes = SpikesOn(mesh.Get(), 1, 1, 1);
    (*spikes).*c.flip_x = c.x;
    (*spikes).*c.flip_y = c.y;
    spikes->Draw();
    const std::vector<QuadVertex> v = QuadVertices(spikes->Buffer());
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 12; ++i) {
      // The other quads keep the plain coordinates.
      const float plain[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // Vertex i is corner i % 4 of quad i / 4: vertex 5 is the second corner of quad B.
      const float(*want)[2] = i / 4 == c.quad ? c.st : plain;
      EXPECT_EQ(v[i].s, want[i % 4][0]) << "vertex " << i;
      EXPECT_EQ(v[i].t, want[i % 4][1]) << "vertex " << i;
    }
  }
}

TEST_F(SpikesTest, TheCubeGivesEightSpikesWithItsNormalsOrTheirSums) {
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "own normals");
    CountedRef<TriMesh> cube = effect_meshes::Cube();
    CountedRef<EffectSpikes> spikes = SpikesOn(cube.Get(), 0.1f, 0.1f, 0.1f);
    spikes->smoothNormals = smooth;
    // Drops the calls of the previous pass, so the draw check sees this pass alone.
    seam.Clear();
    spikes->Draw();
    EXPECT_EQ(spikes->Spikes().Size(), 8);
    // 8 corners with 12 vertices each.
    EXPECT_EQ(spikes->VertexCount(), 96);
    ExpectQuadDraw(seam, spikes->Buffer(), 96);
    const std::vector<QuadVertex> v = QuadVertices(spikes->Buffer());
    // Three perpendicular unit normals meet at a corner. Their sum has parts of equal size, which
    // normalizing brings to 1 / sqrt(3), about 0.577, and the signs are those of the corner's
    // position.
    const float third = 1.0f / std::sqrt(3.0f);
    for (int32_t s = 0; s < 8; ++s) {
      // The spike names the mesh vertex it stands on, so the test does not depend on the order of
      // the list.
      const int32_t vertex = spikes->Spikes()[s].vertex;
      const Vector3f corner = (*cube->vertices)[vertex];
      const Vector3f want = smooth ? Vector3f(std::copysign(third, corner.x), std::copysign(third, corner.y),
                                              std::copysign(third, corner.z))
                                   : (*cube->normals)[vertex];
      EXPECT_TRUE(Near(v[12 * static_cast<size_t>(s)].normal, want)) << "spike " << s;
      // Every quad crosses at its corner.
      EXPECT_TRUE(Near((v[12 * s].position + v[12 * s + 2].position) * 0.5f, corner)) << "spike " << s;
    }
  }
}

TEST_F(SpikesTest, ARebuiltListSumsTheNormalsAgainAndStaysInsideTheArrays) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  CountedRef<EffectSpikes> spikes = SpikesOn(cube.Get(), 1, 1, 1);
  spikes->smoothNormals = 1;
  spikes->Draw();
  // New containers: every corner's normals now point along +x.
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(6));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(6));
  for (int32_t i = 0; i < 6; ++i) {
    (*vertices)[i] = (*cube->vertices)[i];
    (*normals)[i] = Vector3f(2, 0, 0);
  }
  // The vertex count has to change together with the containers. The eight spikes of the first
  // draw name eight different vertices, so at least two of them lie beyond the new six, and
  // reusing that list would read outside the arrays.
  cube->vertices = vertices;
  cube->normals = normals;
  cube->vertexQuantity = 6;
  spikes->Draw();
  ASSERT_EQ(spikes->Spikes().Size(), 6);
  EXPECT_EQ(spikes->VertexCount(), 72);
  // Sums of (2, 0, 0) normalize to +x, whereas sums kept from the first draw would still point
  // along the cube's diagonals.
  EXPECT_TRUE(Near(QuadVertices(spikes->Buffer())[0].normal, Vector3f::UNIT_X));

  // Fewer vertices than before, same container: the list shrinks with them.
  cube->vertexQuantity = 2;
  spikes->Draw();
  EXPECT_EQ(spikes->Spikes().Size(), 2);
  // 2 spikes of 12 vertices, each with 8 numbers: three for the position, three for the normal and
  // two for the texture coordinates.
  EXPECT_EQ(spikes->Buffer().size(), 2u * 12 * 8);
}

TEST_F(SpikesTest, DrawsNothingWithoutAMeshOwner) {
  CountedRef<EffectSpikes> alone(new EffectSpikes);
  EXPECT_TRUE(alone->Draw());
  CountedRef<Node> node(new Node);
  CountedRef<EffectSpikes> on_node(new EffectSpikes);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  EXPECT_TRUE(on_node->Draw());
  // With a Node as owner, no list is built either.
  EXPECT_EQ(on_node->Spikes().Size(), 0);
  EXPECT_TRUE(seam.calls.empty());
}

TEST_F(SpikesTest, ParametersStreamAndDump) {
  CountedRef<EffectSpikes> spikes(new EffectSpikes);
  EXPECT_EQ(spikes->GetEffectType(), EffectState::SPIKES);
  ExpectParameters(*spikes, {{&spikes->aSizeX, ParamKind::Float}, {&spikes->aSizeY, ParamKind::Float},
                             {&spikes->aFlipX, ParamKind::Byte},  {&spikes->aFlipY, ParamKind::Byte},
                             {&spikes->bSizeX, ParamKind::Float}, {&spikes->bSizeY, ParamKind::Float},
                             {&spikes->bFlipX, ParamKind::Byte},  {&spikes->bFlipY, ParamKind::Byte},
                             {&spikes->cSizeX, ParamKind::Float}, {&spikes->cSizeY, ParamKind::Float},
                             {&spikes->cFlipX, ParamKind::Byte},  {&spikes->cFlipY, ParamKind::Byte},
                             {&spikes->angle, ParamKind::Float},  {&spikes->smoothNormals, ParamKind::Byte}});
  // 8 bytes for the two links of the effect part, 28 for the seven floats (six sizes and the
  // angle) and 7 for the six flips and smoothNormals. The list of spikes takes no part in it.
  EXPECT_EQ(spikes->StreamBytes(), spikes->Object::StreamBytes() + 43);

  const auto [lines, child] = Dump(spikes.Get());
  // The effect has no owner yet and has not been drawn, so the count is 0 and the fields show
  // their defaults.
  const std::vector<std::string> expected = {
      "OvkEffectSpikes",     "spikes count = 0",   "A size x = 5.000000", "A size y = 5.000000",
      "A flip x = false",    "A flip y = false",   "B size x = 5.000000", "B size y = 5.000000",
      "B flip x = false",    "B flip y = false",   "C size x = 5.000000", "C size y = 5.000000",
      "C flip x = false",    "C flip y = false",   "angle = 0.000000",    "smooth normals = false"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(child, "OvkEffectState");
  ExpectDefaultCreatorMakes<EffectSpikes>("OvkEffectSpikes");

  // The count follows the list once drawn on a mesh.
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  ASSERT_TRUE(cube->AddEffect(spikes.Get()));
  spikes->Draw();
  EXPECT_EQ(Dump(spikes.Get()).first[1], "spikes count = 8");
}

TEST_F(SpikesTest, ALoadKeepsEveryFieldAndACutRecordFails) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  // The three sizes differ and only one flip of a pair is set, so a load that mixed up quads or
  // directions would show.
  CountedRef<EffectSpikes> spikes = SpikesOn(cube.Get(), 1.5f, 2.5f, 3.5f);
  spikes->aFlipY = 1;
  spikes->cFlipX = 1;
  spikes->angle = 33.0f;
  spikes->smoothNormals = 1;
  const Bytes bytes = ExpectStreamRoundTrip({cube.Get()});
  ExpectRegistryRoundTrips();
  ObjectStream stream;
  auto* loaded = LoadedFirstEffect<EffectSpikes>(stream, bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->bSizeY, 2.5f);
  EXPECT_EQ(loaded->aFlipY, 1);
  EXPECT_EQ(loaded->aFlipX, 0);
  EXPECT_EQ(loaded->cFlipX, 1);
  EXPECT_EQ(loaded->angle, 33.0f);
  EXPECT_EQ(loaded->smoothNormals, 1);
  loaded->Draw();
  // The list is not stored, so the loaded effect has to build it again from the loaded mesh: 8
  // spikes of 12 vertices.
  EXPECT_EQ(loaded->VertexCount(), 96);
  ExpectEveryCutFailsOrEndsAtARecord({cube.Get()});
}

}  // namespace
