// Point sets and screen polygons: the point indices and active quantity, the
// fan a screen polygon builds, their stream parts and dumps, the records
// they refuse, and the order in which every point-like leaf hands itself to
// the renderer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using PointSetTest = LiveObjectTest;
using Names = std::vector<std::string>;

// Places n points on the x axis at 0, 1, 2 and so on, so a point's x tells its index. Zero or a
// negative n skips the loop and gives an empty list.
std::vector<Vector3f> Row(int32_t n) {
  std::vector<Vector3f> points;
  for (int32_t i = 0; i < n; ++i) points.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
  return points;
}

// Builds a set with positions alone, whose quantity matches them. Tests that need a mismatch
// overwrite the quantities afterwards. The set has to hold on to the positions itself, since the
// temporary from Points is gone after this statement.
CountedRef<Polypoint> PointSet(int32_t n) {
  return CountedRef<Polypoint>(new Polypoint(n, Points(Row(n)).Get(), nullptr, nullptr, nullptr));
}

// Copies the indices into a vector that can be compared as a whole. A mesh with no index container
// and one with an empty container both read as an empty list.
std::vector<int32_t> IndexList(const TriMesh& mesh) {
  if (!mesh.indices) return {};
  return std::vector<int32_t>(mesh.indices->GetArray(), mesh.indices->GetArray() + mesh.indices->GetCount());
}

// Passes n on unchanged, even when it is negative, while Row then supplies no points. The
// constructor is thus handed a quantity of -4 beside an empty container.
CountedRef<ScreenPolygon> Polygon(int32_t n) {
  return CountedRef<ScreenPolygon>(new ScreenPolygon(n, Points(Row(n)).Get(), nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr));
}

TEST_F(PointSetTest, APointSetReadBackHoldsItsIndicesAndDumpsItsActiveQuantity) {
  CountedRef<Polypoint> points = PointSet(5);
  EXPECT_EQ(points->activeQuantity, 5);
  EXPECT_EQ(points->PointIndices(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // Lowered below the five vertices so the checks after the reload can tell the active quantity
  // (3) from the vertex quantity (5).
  points->activeQuantity = 3;
  points->AttachState(new AlphaState);
  // A point set adds 193 bytes to the Object part, and the one attached state adds a 4-byte link.
  // The points themselves are not counted here.
  EXPECT_EQ(points->StreamBytes(), points->Object::StreamBytes() + 193 + 4);
  ExpectStreamRoundTrip({points.Get()});

  ObjectStream in;
  Polypoint* loaded = ReloadFirst<Polypoint>(in, points.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->activeQuantity, 3);
  // The index list covers all five vertices although three are active: the active quantity neither
  // shortens the list nor is reset by rebuilding it.
  EXPECT_EQ(loaded->PointIndices(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  const auto [lines, child] = Dump(loaded);
  EXPECT_EQ(lines, (Names{"OvkPolypoint", "active =  3"}));
  EXPECT_EQ(child, "OvkGeometry");
  // Geometry's count already includes sizeof(Geometry), so that is exchanged for the size of the
  // whole Polypoint. The index list then adds five 4-byte entries, 20 bytes.
  EXPECT_EQ(loaded->MemoryBytes(), loaded->Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) +
                                       static_cast<int32_t>(sizeof(Polypoint)) + 5 * 4);
  // Points keep their normals.
  loaded->normals = Points({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}});
  loaded->UpdateModelNormals();
  // The second normal differs from its neighbours, so an update that overwrote the normals with
  // one common direction would show here.
  EXPECT_EQ((*loaded->normals)[1], Vector3f(0, 1, 0));
}

TEST_F(PointSetTest, ActiveAndVertexQuantitiesOutsideThePositionsFailTheLoad) {
  struct Case {
    const char* name;
    int32_t quantity;
    int32_t positions;
    int32_t active;
    bool loads;
  };
  const Case cases[] = {
      {"sound", 5, 5, 3, true},
      {"all active", 5, 5, 5, true},
      {"none active", 5, 5, 0, true},
      {"active past the vertices", 5, 5, 6, false},
      {"negative active", 5, 5, -1, false},
      {"quantity past the positions", 6, 5, 6, false},
      // No positions: the empty container is not written, its link names
      // no record and the set loads with no points.
      {"quantity without positions", 5, 0, 3, true},
      {"wild quantity without positions", 0x7FFFFFFF, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedRef<Polypoint> points = PointSet(c.positions);
    // Both quantities are changed after construction, so the constructor works on matching data
    // and the mismatch first meets a check when the saved record is loaded.
    points->vertexQuantity = c.quantity;
    points->activeQuantity = c.active;
    ObjectStream in;
    Polypoint* loaded = ReloadExpecting<Polypoint>(in, points.Get(), c.loads);
    // A refused record leaves nothing to inspect. A null result where a load was expected also
    // ends the case here, before the pointer is used.
    if (!c.loads || !loaded) continue;
    // Without positions the loaded set holds no vertices whatever was stored: both 5 and
    // 0x7FFFFFFF come back as 0, and the index list is sized from that 0.
    const int32_t held = c.positions == 0 ? 0 : c.quantity;
    EXPECT_EQ(loaded->vertexQuantity, held);
    EXPECT_EQ(loaded->PointIndices().size(), static_cast<size_t>(held));
  }
  CountedRef<Polypoint> points = PointSet(4);
  ExpectEveryCutFailsOrEndsAtARecord({points.Get()});
}

// Nothing can link a top-level record whose own link ID is 0 or one that an
// earlier record took, but it stays after the load: its class's checks run
// over links all null, so a point set without its positions has no points.
TEST_F(PointSetTest, ATopLevelPointSetWithoutItsOwnLinkIdIsStillChecked) {
  const struct {
    const char* name;
    bool duplicate;
  } cases[] = {{"ID 0", false}, {"duplicate ID", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Saved ahead of the set under test, this one supplies the link ID that the duplicate case
    // reuses. It also takes top-level place 0, so the set under test is found at 1.
    CountedRef<Polypoint> first = PointSet(2);
    CountedRef<Polypoint> points = PointSet(5);
    points->activeQuantity = 3;
    SavedScene saved({first.Get(), points.Get()});
    // A record opens with its class name as a string, and its own link ID comes straight after.
    // The assertion below confirms the offset before anything is overwritten.
    const size_t own_id = saved.start.at(points.Get()) + static_cast<size_t>(ObjectStream::StringBytes("OvkPolypoint"));
    ASSERT_EQ(saved.Read32(own_id), saved.id.at(points.Get()));
    Patch32(saved.bytes, own_id, c.duplicate ? saved.id.at(first.Get()) : 0);
    ObjectStream in;
    // The load as a whole must succeed. The damaged ID costs the point set its links, not its
    // place among the top-level objects.
    ASSERT_TRUE(LoadExact(in, saved.bytes, saved.bytes.size()));
    auto* loaded = ObjectCast<Polypoint>(in.TopLevelAt(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->vertices);
    // The record stored 5 vertices and 3 active points. Both drop to 0 because the positions link
    // was never resolved, so no index can reach past missing data.
    EXPECT_EQ(loaded->vertexQuantity, 0);
    EXPECT_EQ(loaded->activeQuantity, 0);
    EXPECT_TRUE(loaded->PointIndices().empty());
  }
}

// Triangle k of the fan is (0, k+1, k+2), which gives n-2 triangles: 5 vertices make 3 triangles
// and 9 indices. Below 3 vertices there are none, and a negative count behaves like 0.
TEST_F(PointSetTest, AScreenPolygonIsAFanOverItsVertices) {
  struct Case {
    int32_t n;
    std::vector<int32_t> indices;
  };
  const Case cases[] = {
      {5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {4, {0, 1, 2, 0, 2, 3}},
      {3, {0, 1, 2}},
      {2, {}},
      {0, {}},
      {-4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CountedRef<ScreenPolygon> polygon = Polygon(c.n);
    CountedRef<TriMesh> mesh = polygon->GetGeometry();
    // The mesh exists even for a polygon without vertices, so the checks below can use it in all
    // cases.
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangleQuantity, static_cast<int32_t>(c.indices.size() / 3));
    EXPECT_EQ(IndexList(*mesh), c.indices);
    EXPECT_EQ(mesh->primitiveType, TriMesh::TRIANGLES);
    ASSERT_TRUE(mesh->smoothingGroups);
    EXPECT_EQ(mesh->smoothingGroups->GetCount(), 0);
    // A negative count is raised to 0, whereas 2 vertices are kept although they make no triangle.
    EXPECT_EQ(mesh->vertexQuantity, std::max(c.n, 0));
    // Every triangle the fan lists lies on the polygon's vertices.
    for (int32_t t = 0; t < mesh->triangleQuantity; ++t) {
      Vector3f p0, p1, p2;
      EXPECT_TRUE(mesh->GetTriangle(t, p0, p1, p2));
    }
    ExpectStreamRoundTrip({polygon.Get()});
  }
}

TEST_F(PointSetTest, AScreenPolygonStreamsOneLinkAndFindsThroughItsMesh) {
  CountedRef<ScreenPolygon> polygon = Polygon(4);
  polygon->SetName("hud");
  polygon->GetGeometry()->SetName("fan");
  // The polygon's own record adds nothing but the 4-byte link to its mesh. Vertices and indices
  // are stored through the mesh, not here.
  EXPECT_EQ(polygon->StreamBytes(), polygon->Object::StreamBytes() + 4);
  EXPECT_EQ(polygon->FindByName("fan"), polygon->GetGeometry().Get());
  EXPECT_EQ(polygon->FindByName("hud"), polygon.Get());
  std::vector<Object*> found;
  polygon->FindAllByName("fan", found);
  EXPECT_EQ(found, std::vector<Object*>{polygon->GetGeometry().Get()});
  std::unique_ptr<DumpTree> node(polygon->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), (Names{"OvkScreenPolygon <hud>"}));
  // The Object part comes first and the mesh second. The default-built polygon further down has no
  // mesh, so its dump stops after the Object part and the name search finds nothing.
  EXPECT_EQ(ChildTypes(node.get()), (Names{"OvkObject", "OvkTriMesh"}));

  ObjectStream in;
  ScreenPolygon* loaded = ReloadFirst<ScreenPolygon>(in, polygon.Get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(loaded->GetGeometry());
  EXPECT_EQ(IndexList(*loaded->GetGeometry()), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  ExpectEveryCutFailsOrEndsAtARecord({polygon.Get()});

  CountedRef<ScreenPolygon> bare = Make<ScreenPolygon>();
  EXPECT_EQ(bare->FindByName("fan"), nullptr);
  std::unique_ptr<DumpTree> bare_node(bare->BuildDumpTree(true));
  EXPECT_EQ(ChildTypes(bare_node.get()), (Names{"OvkObject"}));
}

TEST_F(PointSetTest, AScreenPolygonLinkToAnythingButAMeshResolvesToNull) {
  // The polygon's link names a point set: same record layout, other class.
  CountedRef<ScreenPolygon> polygon = Polygon(3);
  CountedRef<Polypoint> points = PointSet(3);
  SavedScene saved({polygon.Get(), points.Get()});
  // The mesh link sits directly behind the Object part of the polygon's record. It is redirected
  // to the point set's ID, which does resolve to an object, so the load must reject it by class.
  Patch32(saved.bytes, saved.start.at(polygon.Get()) + polygon->Object::StreamBytes(), saved.id.at(points.Get()));
  ObjectStream in;
  ScreenPolygon* loaded = LoadFirst<ScreenPolygon>(in, saved.bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->GetGeometry());
  // Drawing it binds nothing and hands it on.
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->DrawScreenPolygon(loaded);
  EXPECT_EQ(renderer->Names(), (Names{"DrawScreenPolygonMesh"}));
  renderer->Clear();
  // A null polygon records no call at all, unlike the polygon without a mesh above, which still
  // reaches DrawScreenPolygonMesh.
  renderer->DrawScreenPolygon(nullptr);
  EXPECT_TRUE(renderer->calls.empty());
}

// The order in which resolved states are applied. Dither comes before cull here, and since call
// lists are compared as a whole, a swap of the two fails the test.
const Names kStatesInKindOrder = {
    "ApplyAlphaState",       "ApplyBlendingState",  "ApplyDitherState",   "ApplyCullState",  "ApplyFogState",
    "ApplyLightState",       "ApplyMaterialState",  "ApplyPolygonOffsetState", "ApplyShadeState",
    "ApplyTextureState",     "ApplyVertexColorState", "ApplyWireframeState", "ApplyZBufferState",
    "ApplyCgFXState"};

// The full call list for a leaf whose states are resolved: two shader binds, fourteen state calls,
// then the draw, 17 names in all.
Names Resolved(const std::string& draw) {
  Names names = {"BindVertexShader", "BindPixelShader"};
  names.insert(names.end(), kStatesInKindOrder.begin(), kStatesInKindOrder.end());
  names.push_back(draw);
  return names;
}

TEST_F(PointSetTest, EveryLeafHandsItselfToTheRendererAfterItsShadersAndStates) {
  struct Case {
    const char* draw;
    CountedRef<Geometry> leaf;
  };
  const Case cases[] = {
      {"DrawPolypoint", CountedRef<Geometry>(PointSet(3).Get())},
      {"DrawPolyline", CountedRef<Geometry>(new Polyline(3, Points(Row(3)).Get(), nullptr, nullptr, nullptr, true))},
      {"DrawParticles", CountedRef<Geometry>(new Particles(3, Points(Row(3)).Get(), nullptr, nullptr, {1, 1, 1}, false,
                                                           false, false, false, false))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    CountedRef<Camera> camera(new Camera);
    renderer->SetCamera(camera.Get());
    renderer->DrawSubtree(c.leaf.Get());
    // Until render states are gathered for the leaf, drawing binds no shaders and applies no
    // states; the draw call alone follows.
    EXPECT_EQ(renderer->Names(), (Names{"DrawSubtree", c.draw}));
    EXPECT_EQ(renderer->ArgumentsOf(c.draw), std::vector<const void*>{c.leaf.Get()});
    // The leaf has no states attached, yet after this call all fourteen kinds are applied, so
    // gathering fills in the kinds the leaf does not set.
    Spatial::GatherRenderStates(nullptr, c.leaf.Get());
    // The second pass changes nothing and expects the same full list again: states are reapplied
    // for each draw and not skipped because they are already current.
    for (int pass = 0; pass < 2; ++pass) {
      renderer->Clear();
      renderer->DrawSubtree(c.leaf.Get());
      Names expected = {"DrawSubtree"};
      const Names resolved = Resolved(c.draw);
      expected.insert(expected.end(), resolved.begin(), resolved.end());
      EXPECT_EQ(renderer->Names(), expected);
    }
  }
}

TEST_F(PointSetTest, DrawScreenPolygonBindsTheMeshStatesOnlyOnceResolved) {
  CountedRef<ScreenPolygon> polygon = Polygon(4);
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->DrawScreenPolygon(polygon.Get());
  EXPECT_EQ(renderer->Names(), (Names{"DrawScreenPolygonMesh"}));
  // The renderer is handed the polygon itself, not the mesh inside it, although the states come
  // from the mesh.
  EXPECT_EQ(renderer->ArgumentsOf("DrawScreenPolygonMesh"), std::vector<const void*>{polygon.Get()});
  CountedRef<TriMesh> mesh = polygon->GetGeometry();
  auto* fog = new FogState;
  // The mesh takes a reference to the state, so the raw pointer stays valid for the comparison
  // below as long as the mesh lives.
  mesh->AttachState(fog);
  Spatial::GatherRenderStates(nullptr, mesh.Get());
  renderer->Clear();
  renderer->DrawScreenPolygon(polygon.Get());
  EXPECT_EQ(renderer->Names(), Resolved("DrawScreenPolygonMesh"));
  // The attached fog state must arrive, not the default one of its kind.
  EXPECT_EQ(renderer->ArgumentsOf("ApplyFogState"), std::vector<const void*>{fog});
}

}  // namespace
