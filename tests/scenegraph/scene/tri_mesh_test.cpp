// Geometry and TriMesh: the shared per-vertex data and its stream part, the
// bound, buffer kinds, normals built from smoothing groups, triangle access,
// ray picks, clones, and hostile meshes that must fail the load or load
// without reading outside their data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/recording_controller.h"

namespace {

// The stream loads in these tests build objects by class name, so the factories must exist before
// the first test body runs. An environment's SetUp runs once, ahead of the tests, which is early
// enough and needs no fixture to remember it.
class RegisterMeshClasses : public ::testing::Environment {
 public:
  void SetUp() override {
    register_scene_graph_classes();
    RecordingController::EnrollFactory();
  }
};

// The variable exists to make the call run during static initialisation, before RUN_ALL_TESTS.
// GoogleTest takes ownership of the environment, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterMeshClasses);

// Controllers that the buffer choice takes for a morph and a skin, by record.
inline constexpr TypeRecord kMorphRecord{TypeRecordAt(TypeIndex::MorphVindController), "OvkTestMorph", false, false};
inline constexpr TypeRecord kSkinRecord{TypeRecordAt(TypeIndex::SkinController), "OvkTestSkin", false, false};
// One class body gives two distinct controller types, because the record's address is the template
// argument and comes back from TypeRecordOf. The buffer choice sees nothing else that sets a morph
// apart from a skin.
template <const TypeRecord* Record>
class TestDriver : public Controller {
 public:
  static constexpr const TypeRecord* TYPE = Record;
  const TypeRecord* TypeRecordOf() const override { return TYPE; }
  // Does no work: the tests that attach this driver care about its type and never about an
  // animation.
  bool Update(float) override { return true; }

 protected:
  // Protected, so a test can neither put a driver on the stack nor delete it directly; its life
  // ends through the reference count.
  ~TestDriver() override = default;
};

using MeshTest = LiveObjectTest;

using V3 = SmartVector3fDataContainer;
using V2 = SmartVector2fDataContainer;
using Colors = SmartColorRGBDataContainer;
using Ints = SmartIntDataContainer;

// Copies the points into a new container of exactly that many elements. An empty vector gives a
// container that exists but holds nothing, which the mesh treats differently from a null one in
// several tests below.
CountedRef<V3> Positions(const std::vector<Vector3f>& points) {
  CountedRef<V3> container(new V3(static_cast<int32_t>(points.size())));
  for (size_t i = 0; i < points.size(); ++i) (*container)[static_cast<int32_t>(i)] = points[i];
  return container;
}

// The same copy for integers, used for both index lists and smoothing groups. Values are not
// checked, so -1 or 9999 goes in as given.
CountedRef<Ints> Ints_(const std::vector<int32_t>& values) {
  CountedRef<Ints> container(new Ints(static_cast<int32_t>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) (*container)[static_cast<int32_t>(i)] = values[i];
  return container;
}

// A mesh over the given data; normals, colours and coordinate sets empty.
CountedRef<TriMesh> Mesh(const std::vector<Vector3f>& points, const std::vector<int32_t>& index_list,
                         int32_t triangles, const std::vector<int32_t>& groups = {},
                         int32_t type = TriMesh::TRIANGLES) {
  // The vertex quantity follows the points, but the triangle count is taken from the caller and is
  // not derived from the index list. That lets the tests below state a count the indices cannot
  // fill. The temporaries from Positions and Ints_ live until the end of this statement, so the
  // mesh must hold its own references by then.
  CountedRef<TriMesh> mesh(new TriMesh(static_cast<int32_t>(points.size()), Positions(points).Get(), new V3,
                                       new Colors, new V2, triangles, Ints_(index_list).Get(), new V2, new V2, new V2,
                                       new V2, nullptr, nullptr, Ints_(groups).Get()));
  // The constructor takes no primitive type, so a strip or fan is made by changing the field
  // afterwards. Nothing is rebuilt by this assignment.
  mesh->primitiveType = type;
  return mesh;
}

// A unit square in z = 0 as two triangles.
CountedRef<TriMesh> Square() { return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, 2); }

// Saves the top-level objects and loads them into in.
bool Reload(const std::vector<Object*>& top_level, ObjectStream& in) {
  // Saving and loading go through memory, and the full size is handed over, so the load sees the
  // whole stream. Callers read the result through raw pointers from TopLevelAt and therefore keep
  // the stream in scope while they do.
  const Bytes bytes = SaveBytes(top_level);
  return LoadExact(in, bytes, bytes.size());
}

std::vector<std::string> ChildLabels(DumpTree* node) {
  std::vector<std::string> labels;
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    // Keeps the class name and drops what follows the first space, so "OvkTriMesh <hull>" becomes
    // "OvkTriMesh". A line without a space makes find return npos, and substr then gives the whole
    // line.
    std::string line = node->ChildAt(i)->GetLine(0);
    labels.push_back(line.substr(0, line.find(' ')));
  }
  return labels;
}

// --- Geometry ---

TEST_F(MeshTest, EmptyContainersAreNotWrittenAndReadBackNull) {
  CountedRef<TriMesh> mesh = Square();
  // Square starts with an empty normal container. Filling it gives one optional array that must
  // survive the stream beside the empty ones that must not.
  mesh->normals = Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  ExpectStreamRoundTrip({mesh.Get()});
  ObjectStream in;
  ASSERT_TRUE(Reload({mesh.Get()}, in));
  auto* loaded = ObjectCast<TriMesh>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->vertexQuantity, 4);
  ASSERT_TRUE(loaded->vertices);
  ASSERT_TRUE(loaded->normals);
  EXPECT_EQ((*loaded->normals)[3], Vector3f(0, 0, 1));
  // In the saved mesh this container existed with no elements; after the load the pointer itself
  // is null. Code that handles loaded meshes has to test the pointer before it asks for a count.
  EXPECT_FALSE(loaded->colors);
  EXPECT_EQ(loaded->GetColorArray(), nullptr);
  for (const auto& set : loaded->textures) EXPECT_FALSE(set);
  EXPECT_FALSE(loaded->bumpTextures);
  EXPECT_FALSE(loaded->smoothingGroups);
  EXPECT_EQ(loaded->modelBound.radius, mesh->modelBound.radius);

  // The qualified call skips the TriMesh override, so the node describes the Geometry part alone.
  // The caller owns the returned tree, hence the unique_ptr.
  std::unique_ptr<DumpTree> node(loaded->Geometry::BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 3);
  EXPECT_EQ(std::string(node->GetLine(0)), "OvkGeometry");
  EXPECT_EQ(std::string(node->GetLine(2)), "vertex quantity = 4");
  EXPECT_EQ(ChildLabels(node.get()),
            (std::vector<std::string>{"OvkSpatial", "OvkSmartVector3fDataContainer", "OvkSmartVector3fDataContainer"}));
}

// A stream factory builds only what the records hold and what the class
// derives from them: every object made during the load takes an ID from the
// counter, so the IDs count them. Built in code, the containers are there.
TEST_F(MeshTest, StreamedGeometriesBuildNoPlaceholderContainers) {
  CountedRef<TriMesh> mesh = Square();
  mesh->normals = Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  const struct {
    CountedRef<Geometry> saved;
    // Objects expected beyond the ones the stream records describe.
    int32_t made;
  } cases[] = {
      {mesh, 0},
      {new TriMesh, 0},
      {new Polyline, 1},  // its index list, built from the positions
      {new Polypoint, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved->TypeRecordOf()->name);
    // Confirms the starting point: built in code, each of these has its containers even where they
    // are empty. Without this check, a class that never made them would pass the count below for
    // the wrong reason.
    EXPECT_TRUE(c.saved->vertices && c.saved->textures[3] && c.saved->bumpTextures);
    const Bytes bytes = SaveBytes({c.saved.Get()});
    ObjectStream in;
    // The temporary node is released at once; only its ID matters. If the load takes no ID, the
    // next node gets before + 1. A polyline makes one extra object, so with before = 100 the next
    // node must get 102.
    const int32_t before = CountedRef<Object>(new Node)->GetId();
    ASSERT_TRUE(LoadExact(in, bytes, bytes.size()));
    EXPECT_EQ(CountedRef<Object>(new Node)->GetId(), before + 1 + c.made);
    // Saving the loaded object again must give the same bytes, so neither the missing containers
    // nor a derived one may change what is written.
    EXPECT_EQ(SaveBytes({in.TopLevelAt(0)}), bytes);
  }
}

TEST_F(MeshTest, AContainerSharedByTwoMeshesComesBackAsOneObject) {
  CountedRef<TriMesh> first = Square();
  // Both meshes hold the same position and index containers, while the other arrays of the second
  // are passed as null or left to their defaults.
  CountedRef<TriMesh> second(new TriMesh(4, first->vertices.Get(), nullptr, nullptr, nullptr, 2, first->indices.Get()));
  ExpectStreamRoundTrip({first.Get(), second.Get()});
  ObjectStream in;
  ASSERT_TRUE(Reload({first.Get(), second.Get()}, in));
  auto* a = ObjectCast<TriMesh>(in.TopLevelAt(0));
  auto* b = ObjectCast<TriMesh>(in.TopLevelAt(1));
  ASSERT_TRUE(a && b && a->vertices);
  // Comparing pointers, not contents, is the point: two equal copies would pass a content check
  // and still double the data. The last check shows that the shared container was built anew and
  // is not the one from the saved mesh.
  EXPECT_EQ(a->vertices.Get(), b->vertices.Get());
  EXPECT_EQ(a->indices.Get(), b->indices.Get());
  EXPECT_NE(a->vertices.Get(), first->vertices.Get());
}

TEST_F(MeshTest, BumpCoordinatesWithoutColoursGetAZeroedColourContainer) {
  // One coordinate pair per vertex. The container goes in as the last texture argument, after the
  // three optional sets, with the colours left null.
  CountedRef<V2> bump(new V2(3));
  (*bump)[0] = Vector2f(1, 1);
  CountedRef<TriMesh> mesh(new TriMesh(3, Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Get(), nullptr, nullptr,
                                       nullptr, 1, Ints_({0, 1, 2}).Get(), nullptr, nullptr, nullptr, bump.Get()));
  // Null was passed for the colours, so this container was made by the constructor, sized by the
  // three vertices and zeroed.
  ASSERT_TRUE(mesh->colors);
  ASSERT_EQ(mesh->colors->GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ((*mesh->colors)[i], ColorRGB(0, 0, 0));
  // Given colours stay.
  CountedRef<Colors> given(new Colors(3));
  CountedRef<TriMesh> coloured(new TriMesh(3, mesh->vertices.Get(), nullptr, given.Get(), nullptr, 1,
                                           mesh->indices.Get(), nullptr, nullptr, nullptr, bump.Get()));
  EXPECT_EQ(coloured->colors.Get(), given.Get());
  // The constructor computes the bound from the positions.
  EXPECT_GT(mesh->modelBound.radius, 0.5f);
}

TEST_F(MeshTest, SetArraysRecomputesTheBoundOnlyForANewVertexContainerWithData) {
  CountedRef<TriMesh> mesh = Square();
  // A bound the unit square can't produce. If it is still there after a call, the bound was not
  // recomputed.
  const BoundingSphere sentinel(Vector3f(9, 9, 9), 42);
  CountedRef<V3> same = mesh->vertices;
  mesh->modelBound = sentinel;
  // Handing back the same container leaves the bound alone, even if its contents were changed.
  // Code that edits positions in place has to refresh the bound itself.
  mesh->SetArrays(4, same.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(mesh->modelBound.radius, 42);
  CountedRef<V3> empty(new V3);
  // The empty container is still adopted, as the pointer check below shows; it merely gives no
  // points to compute a bound from, so the old bound stays.
  mesh->SetArrays(0, empty.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(mesh->modelBound.radius, 42);
  EXPECT_EQ(mesh->vertices.Get(), empty.Get());
  CountedRef<V3> moved = Positions({{10, 0, 0}, {12, 0, 0}});
  // A different container with data triggers the computation: x runs from 10 to 12, so the centre
  // is at 11 and the radius is 1. The null arguments replace the old arrays too, which is why the
  // normals are gone afterwards.
  mesh->SetArrays(2, moved.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(mesh->modelBound.centre, Vector3f(11, 0, 0));
  EXPECT_EQ(mesh->modelBound.radius, 1);
  EXPECT_FALSE(mesh->normals);
}

TEST_F(MeshTest, ReallocateGivesZeroedContainersOrNone) {
  CountedRef<TriMesh> mesh = Square();
  // TriMesh has its own Reallocate with a triangle count, so the per-vertex version has to be
  // named through its class. A count of zero drops the containers altogether and does not leave
  // empty ones.
  mesh->Geometry::Reallocate(0);
  EXPECT_EQ(mesh->vertexQuantity, 0);
  EXPECT_FALSE(mesh->vertices);
  EXPECT_FALSE(mesh->normals);
  EXPECT_FALSE(mesh->colors);
  for (const auto& set : mesh->textures) EXPECT_FALSE(set);
  EXPECT_FALSE(mesh->bumpTextures);
  mesh->Geometry::Reallocate(5);
  // From null, each per-vertex array comes back, including the optional ones, sized by the new
  // count.
  ASSERT_TRUE(mesh->vertices && mesh->normals && mesh->colors && mesh->bumpTextures);
  EXPECT_EQ(mesh->vertices->GetCount(), 5);
  EXPECT_EQ(mesh->colors->GetCount(), 5);
  for (const auto& set : mesh->textures) EXPECT_EQ(set->GetCount(), 5);
  EXPECT_EQ((*mesh->normals)[4], Vector3f(0, 0, 0));

  // Triangle lists take three indices per triangle, strips two more than
  // their triangles.
  CountedRef<TriMesh> strip(new TriMesh);
  // The type must be set before Reallocate, because it decides how many indices are allocated.
  strip->primitiveType = TriMesh::TRIANGLE_STRIP;
  strip->Reallocate(4, 2);
  ASSERT_TRUE(strip->indices);
  // Two triangles need 2 + 2 = 4 indices as a strip, against 3 * 2 = 6 in the list below. The
  // groups hold one entry per triangle in both.
  EXPECT_EQ(strip->indices->GetCount(), 4);
  EXPECT_EQ(strip->smoothingGroups->GetCount(), 2);
  CountedRef<TriMesh> list(new TriMesh);
  list->Reallocate(4, 2);
  EXPECT_EQ(list->indices->GetCount(), 6);
  EXPECT_EQ(list->triangleQuantity, 2);
  CountedRef<Ints> groups = list->smoothingGroups;
  // No triangles means no index container, yet the group container stays the same object. Its
  // length then no longer matches the triangle count.
  list->Reallocate(4, 0);
  EXPECT_FALSE(list->indices);
  EXPECT_EQ(list->smoothingGroups.Get(), groups.Get());
  CountedRef<TriMesh> points(new TriMesh);
  points->primitiveType = TriMesh::POINTS;
  // Points have no triangle layout to size an index list by, so none is made even though two
  // triangles are asked for.
  points->Reallocate(4, 2);
  EXPECT_FALSE(points->indices);
}

TEST_F(MeshTest, BufferKindsFollowTheControllers) {
  struct Case {
    const char* name;
    Controller* driver;
    // Buffer kind expected for positions and normals, the two arrays a morph or skin rewrites
    // while it runs.
    int32_t moving;
  };
  for (const Case& c : {Case{"none", nullptr, SmartDataContainer::VBO_STATIC},
                        Case{"morph", new TestDriver<&kMorphRecord>, SmartDataContainer::VBO_DYNAMIC},
                        Case{"skin", new TestDriver<&kSkinRecord>, SmartDataContainer::VBO_DYNAMIC},
                        Case{"other", new RecordingController, SmartDataContainer::VBO_STATIC}}) {
    SCOPED_TRACE(c.name);
    CountedRef<TriMesh> mesh = Square();
    mesh->normals = Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    // One filled texture set gives a non-empty array that must stay static even when the positions
    // move.
    mesh->textures[2] = new V2(4);
    // Each mesh also carries a plain controller, so a morph or skin has to be found among several,
    // and merely having a controller must not make the buffers dynamic.
    mesh->AttachController(new RecordingController);
    if (c.driver) {
      EXPECT_TRUE(mesh->AttachController(c.driver));
    }
    // The buffer kinds are chosen while the mesh is prepared, here through the stream's own
    // sequence: insert, register, prepare, then clear the registry. Before PrepareAll the kinds
    // below would not be set.
    ObjectStream stream;
    stream.Insert(mesh.Get());
    stream.RegisterAll();
    stream.PrepareAll();
    stream.ClearRegistry();
    EXPECT_EQ(mesh->vertices->GetVboType(), c.moving);
    EXPECT_EQ(mesh->normals->GetVboType(), c.moving);
    EXPECT_EQ(mesh->textures[2]->GetVboType(), SmartDataContainer::VBO_STATIC);
    EXPECT_EQ(mesh->indices->GetVboType(), SmartDataContainer::VBO_STATIC);
    // Empty containers never get a buffer; neither do the groups.
    EXPECT_EQ(mesh->colors->GetVboType(), SmartDataContainer::VBO_NONE);
    EXPECT_EQ(mesh->textures[0]->GetVboType(), SmartDataContainer::VBO_NONE);
    EXPECT_EQ(mesh->smoothingGroups->GetVboType(), SmartDataContainer::VBO_NONE);
  }
}

TEST_F(MeshTest, TheWorldBoundUsesTheLocalTransformAndTheLargestScale) {
  // The points span -1 to 1 on x, giving a sphere at the origin with radius 1, so the scaled
  // result below can be read off directly.
  CountedRef<TriMesh> mesh = Mesh({{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 2}, 1);
  ASSERT_EQ(mesh->modelBound.radius, 1);
  // Three different factors, with the largest not on the axis the points lie on. The radius
  // becomes 1 * 3 = 3, although the points themselves reach only 1 from the centre, because a
  // sphere can't follow uneven scaling and must take the largest factor.
  mesh->localScale = Vector3f(1, 3, 2);
  mesh->localTranslate = Vector3f(0, 5, 0);
  // The order matters: the bound is carried over with the world transform, so a stale transform
  // would put it in the old place.
  mesh->RefreshWorldTransform(0);
  mesh->RefreshWorldBound();
  EXPECT_FLOAT_EQ(mesh->worldBound.radius, 3);
  EXPECT_EQ(mesh->worldBound.centre, Vector3f(0, 5, 0));
}

TEST_F(MeshTest, TheTransformRefreshRunsTheShaderConstantControllers) {
  CountedRef<TriMesh> mesh = Square();
  CountedRef<ShaderConstants> vertex_constants(new ShaderConstants), pixel_constants(new ShaderConstants);
  std::vector<std::string> log;
  // The two controllers use different phases on purpose. One transform refresh must run both, and
  // the shared log shows the vertex constants going before the pixel constants.
  vertex_constants->AttachController(new RecordingController(Controller::PREPROCESS, &log, "vertex"));
  pixel_constants->AttachController(new RecordingController(Controller::POSTPROCESS, &log, "pixel"));
  mesh->SetVertexShaderConstants(vertex_constants.Get());
  mesh->SetPixelShaderConstants(pixel_constants.Get());
  mesh->RefreshWorldTransform(2.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"vertex", "pixel"}));
  EXPECT_EQ(mesh->GetVertexShaderConstants().Get(), vertex_constants.Get());
  EXPECT_EQ(mesh->GetPixelShaderConstants().Get(), pixel_constants.Get());
}

TEST_F(MeshTest, RenderStatesResolveIntoTheMesh) {
  CountedRef<TriMesh> mesh = Square();
  // The resolved states start out empty; attaching a state does not fill them. They are set by the
  // gather step below.
  for (const auto& state : mesh->states) EXPECT_FALSE(state);
  CountedRef<CullState> cull(new CullState);
  mesh->AttachState(cull.Get());
  // The attached cull state lands in its own slot, while a kind nobody attached, such as alpha,
  // gets the shared default. After gathering, drawing code finds a state in that slot instead of
  // null.
  Spatial::GatherRenderStates(nullptr, mesh.Get());
  EXPECT_EQ(mesh->states[RenderState::CULL].Get(), cull.Get());
  EXPECT_EQ(mesh->states[RenderState::ALPHA].Get(), RenderState::DefaultStates()[RenderState::ALPHA]);
}

TEST_F(MeshTest, ShadersAreHeldAndComeBackFromAStream) {
  CountedRef<TriMesh> mesh = Square();
  CountedRef<VertexShader> vertex(new VertexShader);
  CountedRef<PixelShader> pixel(new PixelShader);
  mesh->SetVertexShader(vertex.Get());
  mesh->SetPixelShader(pixel.Get());
  EXPECT_EQ(mesh->GetVertexShader().Get(), vertex.Get());
  EXPECT_EQ(mesh->GetPixelShader().Get(), pixel.Get());
  // The two shader types are checked here and again after the load, so a stream that swapped the
  // two links would be caught.
  EXPECT_EQ(mesh->GetVertexShader()->GetShaderType(), 1);
  EXPECT_EQ(mesh->GetPixelShader()->GetShaderType(), 2);
  // Spatial, the positions, then the two shaders.
  std::unique_ptr<DumpTree> node(mesh->Geometry::BuildDumpTree(true));
  EXPECT_EQ(node->ChildCount(), 4);
  ExpectStreamRoundTrip({mesh.Get()});
  ObjectStream in;
  ASSERT_TRUE(Reload({mesh.Get()}, in));
  auto* loaded = ObjectCast<TriMesh>(in.TopLevelAt(0));
  ASSERT_TRUE(loaded->GetVertexShader());
  ASSERT_TRUE(loaded->GetPixelShader());
  EXPECT_EQ(loaded->GetVertexShader()->GetShaderType(), 1);
  EXPECT_EQ(loaded->GetPixelShader()->GetShaderType(), 2);
  // Null is a valid argument and removes the shader.
  mesh->SetVertexShader(nullptr);
  EXPECT_FALSE(mesh->GetVertexShader());
}

TEST_F(MeshTest, StreamSizesAndTheMeshDump) {
  CountedRef<TriMesh> mesh = Square();
  mesh->AttachState(new CullState);
  mesh->AttachState(new MaterialState);
  // Pins the written sizes. Beyond the Object part and the same + 8 in both sums, TriMesh adds 205
  // - 189 = 16 bytes to what Geometry writes. A change to either layout has to change these
  // numbers as well.
  EXPECT_EQ(mesh->Geometry::StreamBytes(), mesh->Object::StreamBytes() + 189 + 8);
  EXPECT_EQ(mesh->StreamBytes(), mesh->Object::StreamBytes() + 205 + 8);
  ExpectStreamRoundTrip({mesh.Get()});

  mesh->SetName("hull");
  const struct {
    int32_t type;
    const char* line;
  } cases[] = {{TriMesh::TRIANGLES, "primitive type = TRIANGLES"},
               {TriMesh::TRIANGLE_STRIP, "primitive type = TRIANGLE_STRIP"},
               {TriMesh::POLYGON, "primitive type = POLYGON"},
               {TriMesh::POINTS, "primitive type = POINTS"},
               {10, "primitive type ="},
               {-3, "primitive type ="}};
  // The values 10 and -3 have no name. The line then ends right after the equals sign, with no
  // trailing space, so the name lookup must cope with values on either side of its list.
  for (const auto& c : cases) {
    mesh->primitiveType = c.type;
    std::unique_ptr<DumpTree> node(mesh->BuildDumpTree(true));
    ASSERT_EQ(node->LineCount(), 3);
    EXPECT_EQ(std::string(node->GetLine(0)), "OvkTriMesh <hull>");
    EXPECT_EQ(std::string(node->GetLine(1)), "triangle quantity = 2");
    EXPECT_EQ(std::string(node->GetLine(2)), c.line);
    EXPECT_EQ(ChildLabels(node.get()), (std::vector<std::string>{"OvkGeometry", "OvkSmartIntDataContainer"}));
  }
  // A type outside the list is kept as stored.
  mesh->primitiveType = 77;
  // Four indices are fewer than the 3 * 2 = 6 a triangle list would need, but a type of 77 is not
  // held to the list rule, so the load still succeeds.
  mesh->indices = Ints_({0, 1, 2, 3});
  ObjectStream in;
  ASSERT_TRUE(Reload({mesh.Get()}, in));
  EXPECT_EQ(ObjectCast<TriMesh>(in.TopLevelAt(0))->primitiveType, 77);
}

// --- normals ---

// The definition, vertex by vertex and without the hash: each vertex takes
// the face normal of every non-degenerate triangle of group 0 that uses it,
// and of every triangle of its own group once per corner at its exact
// position. A vertex's group is that of the last triangle using it.
std::vector<Vector3f> ExpectedNormals(const TriMesh& mesh) {
  const int32_t n = mesh.vertexQuantity;
  const Vector3f* p = mesh.vertices->GetArray();
  const int32_t* g = mesh.smoothingGroups->GetArray();
  const bool strip = mesh.primitiveType == TriMesh::TRIANGLE_STRIP;
  // Fetches the three corner indices and reports whether they differ. A strip triangle starts at
  // index t and shares two corners with its neighbour; a list triangle starts at 3 * t. For t = 1
  // that means entries 1, 2, 3 or entries 3, 4, 5. Nothing is range checked, so this reference is
  // for well-formed meshes.
  auto corners = [&](int32_t t, int32_t c[3]) {
    const int32_t* list = mesh.indices->GetArray() + (strip ? t : 3 * t);
    c[0] = list[0], c[1] = list[1], c[2] = list[2];
    return c[0] != c[1] && c[1] != c[2] && c[0] != c[2];
  };
  std::vector<int32_t> group(static_cast<size_t>(n), 0);
  for (int32_t t = 0; t < mesh.triangleQuantity; ++t) {
    int32_t c[3];
    // Later triangles overwrite earlier ones, which is what makes the last user decide. Degenerate
    // triangles do not count, and a vertex that no triangle uses stays in group 0.
    if (corners(t, c)) group[c[0]] = group[c[1]] = group[c[2]] = g[t];
  }
  // Compares bits, so 0.0 and -0.0 count as different positions, whereas == would join them.
  auto same = [](const Vector3f& a, const Vector3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::vector<Vector3f> sums(static_cast<size_t>(n));
  for (int32_t v = 0; v < n; ++v) {
    // Triangles are added in ascending order. Float addition depends on order and the result is
    // compared bit for bit, so changing this loop could fail the tests without any real difference
    // in the normals.
    for (int32_t t = 0; t < mesh.triangleQuantity; ++t) {
      int32_t c[3];
      if (!corners(t, c)) continue;
      Vector3f e1 = p[c[1]] - p[c[0]], e2 = p[c[2]] - p[c[0]];
      // In a strip the winding alternates, so the cross product of odd triangles is taken the
      // other way round to keep the faces on one side. The result is not normalised: its length is
      // twice the triangle's area, so larger triangles weigh more.
      const Vector3f face = strip && (t % 2) ? e2.Cross(e1) : e1.Cross(e2);
      for (int32_t k : c) {
        // Group 0 joins by index alone, so split vertices at one position stay apart. Other groups
        // join by position within the group. A triangle with two corners at the same position adds
        // its face twice there.
        const bool takes = g[t] == 0 ? k == v : group[v] == g[t] && same(p[k], p[v]);
        if (takes) sums[v] += face;
      }
    }
  }
  return sums;
}

// Compares bits, so even the sign of a zero must agree. The container may be longer than the
// expected list. The fatal checks leave this helper only; the calling test carries on after them.
void ExpectNormals(const TriMesh& mesh, const std::vector<Vector3f>& expected) {
  ASSERT_TRUE(mesh.normals);
  ASSERT_GE(mesh.normals->GetCount(), static_cast<int32_t>(expected.size()));
  for (size_t v = 0; v < expected.size(); ++v) {
    EXPECT_EQ(std::memcmp(&(*mesh.normals)[static_cast<int32_t>(v)], &expected[v], sizeof(Vector3f)), 0)
        << "vertex " << v << ": (" << (*mesh.normals)[static_cast<int32_t>(v)].x << ", "
        << (*mesh.normals)[static_cast<int32_t>(v)].y << ", " << (*mesh.normals)[static_cast<int32_t>(v)].z
        << "), expected (" << expected[v].x << ", " << expected[v].y << ", " << expected[v].z << ")";
  }
}

// A cube of side 2 around the origin, each face with four vertices of its own.
struct Cube {
  // Four vertices per face and 24 in all, so vertex v belongs to face v / 4.
  std::vector<Vector3f> points;
  std::vector<int32_t> indices;
  // Outward unit normal of each face, in the order the faces were added.
  std::vector<Vector3f> faces;
};

Cube SplitCube() {
  Cube cube;
  const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {1.0f, -1.0f}) {
      const Vector3f n = axes[axis] * side;
      // Only u changes sign with the side, which keeps u x w equal to n and the winding outward on
      // both sides. For the face at x = -1, u is (0, -1, 0) and w is (0, 0, 1), whose cross
      // product is (-1, 0, 0).
      const Vector3f u = axes[(axis + 1) % 3] * side, w = axes[(axis + 2) % 3];
      const int32_t base = static_cast<int32_t>(cube.points.size());
      cube.points.push_back(n - u - w);
      cube.points.push_back(n + u - w);
      cube.points.push_back(n + u + w);
      cube.points.push_back(n - u + w);
      // Both triangles share the diagonal from corner 0 to corner 2. Their cross products are 2u x
      // (2u + 2w) and (2u + 2w) x 2w, each equal to 4n.
      for (int32_t k : {0, 1, 2, 0, 2, 3}) cube.indices.push_back(base + k);
      cube.faces.push_back(n);
    }
  }
  return cube;
}

TEST_F(MeshTest, NormalsOfACubeFollowItsSmoothingGroups) {
  const Cube cube = SplitCube();
  struct Case {
    const char* name;
    std::vector<int32_t> groups;
  };
  // One group entry per triangle, two triangles per face. Separate groups and group 0 must give
  // the same normals here, since no two faces share an index.
  for (const Case& c : {Case{"six groups", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
                        Case{"one group", std::vector<int32_t>(12, 1)},
                        Case{"group 0", std::vector<int32_t>(12, 0)}}) {
    SCOPED_TRACE(c.name);
    CountedRef<TriMesh> mesh = Mesh(cube.points, cube.indices, 12, c.groups);
    mesh->Prepare();
    ExpectNormals(*mesh, ExpectedNormals(*mesh));
    // Tells the single-group case from the other two: it is the only one with group 1 on both the
    // first and the second face.
    if (c.groups[0] != 1 || c.groups[2] != 1) {
      // Each face's vertices take only that face: both triangles (area 2
      // each) at the ends of the diagonal, one at the other two corners.
      for (int32_t v = 0; v < 24; ++v) {
        // Corners 0 and 2 of a face lie on its diagonal and take both triangles, 4 + 4 = 8;
        // corners 1 and 3 take one, 4.
        EXPECT_EQ((*mesh->normals)[v], cube.faces[static_cast<size_t>(v / 4)] * (v % 2 ? 4.0f : 8.0f)) << v;
      }
    } else {
      // One group: a corner position takes every face around it.
      const Vector3f corner = (*mesh->normals)[2];
      EXPECT_GT(corner.x, 0);
      EXPECT_GT(corner.y, 0);
      EXPECT_GT(corner.z, 0);
    }
  }
}

TEST_F(MeshTest, DegenerateTrianglesAndOddStripTriangles) {
  // A repeated index: the triangle gives nothing and has no list.
  CountedRef<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 0, 3, 3}, 2, {1, 1});
  mesh->Prepare();
  ExpectNormals(*mesh, ExpectedNormals(*mesh));
  // Vertex 3 is used by the degenerate triangle alone, so its sum stays at zero. Code that
  // normalises these vectors must expect that.
  EXPECT_EQ((*mesh->normals)[3], Vector3f(0, 0, 0));
  // Starts at -1 to show that the call writes a count of 0 even when it returns null.
  int32_t count = -1;
  EXPECT_EQ(mesh->VertexList(1, count), nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_NE(mesh->VertexList(0, count), nullptr);
  EXPECT_EQ(count, 3);

  // A strip of four triangles in z = 0: with the odd ones turned round,
  // every face normal points the same way.
  CountedRef<TriMesh> strip = Mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                   {1, 0, 3, 2, 5, 4}, 4, {1, 1, 1, 1}, TriMesh::TRIANGLE_STRIP);
  strip->Prepare();
  ExpectNormals(*strip, ExpectedNormals(*strip));
  // If the odd triangles were not turned, their faces would point down and cancel the even ones at
  // the shared vertices.
  for (int32_t v = 0; v < 6; ++v) EXPECT_GT((*strip->normals)[v].z, 0) << v;
  // Group 0 on a strip: each vertex only through its own triangles.
  CountedRef<TriMesh> plain = Mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 0, 3, 2}, 2, {0, 0},
                                   TriMesh::TRIANGLE_STRIP);
  plain->Prepare();
  ExpectNormals(*plain, ExpectedNormals(*plain));
  // Triangle 0 uses vertices 1, 0, 3 and triangle 1 uses 0, 3, 2. Each face is (0, 0, 1), so the
  // shared vertex 0 gets 2 while vertices 1 and 2 get 1.
  EXPECT_EQ((*plain->normals)[1], Vector3f(0, 0, 1));
  EXPECT_EQ((*plain->normals)[0], Vector3f(0, 0, 2));
  EXPECT_EQ((*plain->normals)[2], Vector3f(0, 0, 1));
}

TEST_F(MeshTest, SplitVerticesOfTwoGroupsKeepTheirOwnNormals) {
  // Two triangles meet at x = 1 with separate vertices at the same positions.
  const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
  // The first triangle faces (0, 0, 1) and the second (-1, 0, 0). Vertices 1 and 3 both sit at (1,
  // 0, 0), so they show whether the triangles were joined: different groups keep the two faces
  // apart, and a shared group sums them to (-1, 0, 1).
  for (const auto& groups : {std::vector<int32_t>{1, 2}, std::vector<int32_t>{3, 3}}) {
    CountedRef<TriMesh> mesh = Mesh(points, {0, 1, 2, 3, 4, 5}, 2, groups);
    mesh->Prepare();
    ExpectNormals(*mesh, ExpectedNormals(*mesh));
    if (groups[0] != groups[1]) {
      EXPECT_EQ((*mesh->normals)[1], Vector3f(0, 0, 1));
      EXPECT_EQ((*mesh->normals)[3], Vector3f(-1, 0, 0));
    } else {
      EXPECT_EQ((*mesh->normals)[1], Vector3f(-1, 0, 1));
      EXPECT_EQ((*mesh->normals)[3], Vector3f(-1, 0, 1));
    }
  }
}

TEST_F(MeshTest, ALargeSplitGridJoinsEveryCoincidentVertexOfItsGroup) {
  // 150 x 150 unit cells in z = 0, two triangles each, every triangle with
  // vertices of its own (135,000, past 2^17), the left half in group 1 and
  // the right half in group 2. Each vertex then takes one (0, 0, 1) for
  // every triangle of its group at its position.
  constexpr int32_t kCells = 150;
  std::vector<Vector3f> points;
  std::vector<int32_t> index_list, groups;
  for (int32_t y = 0; y < kCells; ++y) {
    for (int32_t x = 0; x < kCells; ++x) {
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      const Vector3f a(fx, fy, 0), b(fx + 1, fy, 0), c(fx + 1, fy + 1, 0), d(fx, fy + 1, 0);
      // Both triangles run counterclockwise and have area one half, so each cross product is
      // exactly (0, 0, 1) and the sums are whole numbers with no rounding.
      for (const Vector3f& p : {a, b, c, a, c, d}) {
        index_list.push_back(static_cast<int32_t>(points.size()));
        points.push_back(p);
      }
      // The seam is the line x = 75, where positions are used by both groups and must not be
      // joined across it.
      groups.insert(groups.end(), 2, x < kCells / 2 ? 1 : 2);
    }
  }
  const auto triangles = static_cast<int32_t>(groups.size());
  // Counts the vertices per position and group, since each stands for one triangle corner. An
  // inner point away from the seam gets 6; one on the seam gets 3 from each side. ExpectedNormals
  // would need 135,000 * 45,000 vertex and triangle pairs, about six billion, so the counts are
  // taken this way.
  std::map<std::tuple<float, float, int32_t>, float> taken;
  for (size_t v = 0; v < points.size(); ++v) taken[{points[v].x, points[v].y, groups[v / 3]}] += 1.0f;
  CountedRef<TriMesh> mesh = Mesh(points, index_list, triangles, groups);
  mesh->Prepare();
  std::vector<Vector3f> expected;
  for (size_t v = 0; v < points.size(); ++v) {
    expected.emplace_back(0, 0, taken[{points[v].x, points[v].y, groups[v / 3]}]);
  }
  ExpectNormals(*mesh, expected);
}

TEST_F(MeshTest, AStreamWithGroupsStoresNoNormalsAndPrepareRebuildsThem) {
  const Cube cube = SplitCube();
  CountedRef<TriMesh> mesh = Mesh(cube.points, cube.indices, 12, std::vector<int32_t>(12, 7));
  mesh->Prepare();
  ASSERT_TRUE(mesh->normals);
  ExpectStreamRoundTrip({mesh.Get()});
  // The links show which objects the stream refers to. The byte round trip alone would not reveal
  // that the normals were written, since they would be written both times.
  std::vector<WrittenLink> links;
  {
    ObjectStream out;
    out.Insert(mesh.Get());
    std::unique_ptr<uint8_t[]> buffer;
    int32_t size = 0;
    ASSERT_TRUE(out.SaveToMemory(buffer, size, &links));
  }
  for (const WrittenLink& link : links) EXPECT_NE(link.to, mesh->normals.Get());

  ObjectStream in;
  ASSERT_TRUE(Reload({mesh.Get()}, in));
  auto* loaded = ObjectCast<TriMesh>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  // Before preparation the normals are still missing. Code that loads such a mesh can't rely on
  // them until PrepareAll has run.
  EXPECT_FALSE(loaded->normals);
  in.RegisterAll();
  in.PrepareAll();
  in.ClearRegistry();
  ASSERT_TRUE(loaded->normals);
  ASSERT_EQ(loaded->normals->GetCount(), 24);
  // The rebuilt normals match bit for bit, so leaving them out of the stream loses nothing here.
  EXPECT_EQ(std::memcmp(loaded->normals->GetData(), mesh->normals->GetData(), 24 * sizeof(Vector3f)), 0);
  // A mesh with stored normals keeps them and builds no lists.
  CountedRef<TriMesh> stored = Mesh(cube.points, cube.indices, 12, std::vector<int32_t>(12, 7));
  // The value (0, 1, 0) could not come from the cube, where a joined corner takes faces on three
  // axes. If it survives Prepare, nothing was recomputed. With no lists built, a later
  // UpdateModelNormals has nothing stored to sum along.
  stored->normals = Positions(std::vector<Vector3f>(24, Vector3f(0, 1, 0)));
  stored->Prepare();
  EXPECT_EQ((*stored->normals)[5], Vector3f(0, 1, 0));
  EXPECT_EQ(stored->VertexListCount(), 0);
}

TEST_F(MeshTest, UpdateAfterMovingVerticesSumsAlongTheStoredLists) {
  CountedRef<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1, {1});
  mesh->Prepare();
  EXPECT_EQ((*mesh->normals)[0], Vector3f(0, 0, 1));
  (*mesh->vertices)[1] = Vector3f(2, 0, 0);
  // With vertex 1 at x = 2 the face is (2, 0, 0) x (0, 1, 0) = (0, 0, 2). The update reuses the
  // adjacency lists and does not look for coincident vertices again, so it suits moved vertices
  // but not changed indices or groups.
  mesh->UpdateModelNormals();
  EXPECT_EQ((*mesh->normals)[0], Vector3f(0, 0, 2));
  // Freed lists keep their count, so the sums find nothing.
  mesh->FreeCaches();
  EXPECT_EQ(mesh->VertexListCount(), 1);
  mesh->UpdateModelNormals();
  EXPECT_EQ((*mesh->normals)[0], Vector3f(0, 0, 0));
  mesh->BuildAdjacency();
  mesh->UpdateModelNormals();
  EXPECT_EQ((*mesh->normals)[0], Vector3f(0, 0, 2));
}

// --- triangles, picks and clones ---

TEST_F(MeshTest, TrianglesOfListsAndStrips) {
  CountedRef<TriMesh> strip = Mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 2, 1, 3}, 2, {},
                                   TriMesh::TRIANGLE_STRIP);
  int32_t i0 = -1, i1 = -1, i2 = -1;
  ASSERT_TRUE(strip->GetTriangleIndices(1, i0, i1, i2));
  // The corners of an odd strip triangle come back in stored order, entries 1 to 3, and are not
  // turned round as they are for the normals.
  EXPECT_EQ(std::vector<int32_t>({i0, i1, i2}), std::vector<int32_t>({2, 1, 3}));
  Vector3f p0, p1, p2;
  ASSERT_TRUE(strip->GetTriangle(1, p0, p1, p2));
  EXPECT_EQ(p2, Vector3f(1, 1, 0));
  // Valid triangle numbers run from 0 to 1 here; both the count itself and a negative number are
  // refused.
  EXPECT_FALSE(strip->GetTriangle(2, p0, p1, p2));
  EXPECT_FALSE(strip->GetTriangle(-1, p0, p1, p2));
  strip->primitiveType = TriMesh::TRIANGLE_FAN;
  // Fans have no triangle access, so the call fails even for triangle 0.
  EXPECT_FALSE(strip->GetTriangleIndices(0, i0, i1, i2));
  CountedRef<TriMesh> list = Square();
  ASSERT_TRUE(list->GetTriangleIndices(1, i0, i1, i2));
  EXPECT_EQ(std::vector<int32_t>({i0, i1, i2}), std::vector<int32_t>({0, 2, 3}));
  // Containers that do not reach: nothing is read.
  list->indices = Ints_({0, 1, 2, 0, 2});
  EXPECT_FALSE(list->GetTriangle(1, p0, p1, p2));
  // Now the list is long enough, but the last index lies far past the four positions.
  list->indices = Ints_({0, 1, 2, 0, 2, 9999});
  EXPECT_FALSE(list->GetTriangle(1, p0, p1, p2));
}

TEST(IntersectRayTriangleTest, Cases) {
  const Vector3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  const struct {
    const char* name;
    Vector3f origin, direction;
    bool hit;
    // The weights belong to p0, p1 and p2 in that order and add up to 1. In the first case the
    // point (0.25, 0.5) gives b1 = 0.25, b2 = 0.5 and b0 = 0.25.
    float t, b0, b1, b2;
  } cases[] = {
      {"front", {0.25f, 0.5f, 2}, {0, 0, -1}, true, 2, 0.25f, 0.25f, 0.5f},
      {"behind", {0.25f, 0.25f, -1}, {0, 0, 1}, true, 1, 0.5f, 0.25f, 0.25f},
      {"scaled direction", {0.25f, 0.25f, 4}, {0, 0, -2}, true, 2, 0.5f, 0.25f, 0.25f},
      {"parallel", {0.25f, 0.25f, 1}, {1, 0, 0}, false, 0, 0, 0, 0},
      {"nearly parallel", {0.25f, 0.25f, 1}, {1, 0, 5e-7f}, false, 0, 0, 0, 0},
      {"edge point", {0.5f, 0, 1}, {0, 0, -1}, true, 1, 0.5f, 0.5f, 0},
      {"corner", {0, 0, 1}, {0, 0, -1}, true, 1, 1, 0, 0},
      {"outside", {0.75f, 0.75f, 1}, {0, 0, -1}, false, 0, 0, 0, 0},
      {"t < 0", {0.25f, 0.25f, 1}, {0, 0, 1}, false, 0, 0, 0, 0},
      {"NaN direction", {0.25f, 0.25f, 1}, {0, 0, std::numeric_limits<float>::quiet_NaN()}, false, 0, 0, 0, 0},
  };
  // The table fixes several choices: a hit from the back counts, edges and corners belong to the
  // triangle, and t is measured in lengths of the direction, so a height of 4 with a step of 2
  // gives t = 2. The NaN case needs care, because comparisons with NaN are false and a test that
  // only rejects on a true comparison would let it through.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -9, b0 = -9, b1 = -9, b2 = -9;
    ASSERT_EQ(TriMesh::IntersectRayTriangle(p0, p1, p2, c.origin, c.direction, t, b0, b1, b2), c.hit);
    // After a miss the outputs are not looked at, so callers should not read them.
    if (!c.hit) continue;
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(b0, c.b0);
    EXPECT_FLOAT_EQ(b1, c.b1);
    EXPECT_FLOAT_EQ(b2, c.b2);
  }
}

TEST_F(MeshTest, APickHitsTheMeshWhereItIsDrawn) {
  CountedRef<TriMesh> mesh = Square();
  mesh->localTranslate = Vector3f(5, 0, 0);
  // The pick works on the world transform, so a new local translation has no effect until it is
  // refreshed.
  mesh->RefreshWorldTransform(0);
  PickArray hits;
  // Moved back by 5, the ray meets the square at (0.75, 0.25). In triangle 0, with corners (0, 0),
  // (1, 0) and (1, 1), the weights are 0.25, 0.5 and 0.25. The direction has length 1, so t is the
  // plain distance of 10.
  mesh->DoPick(Vector3f(5.75f, 0.25f, 10), Vector3f(0, 0, -1), hits);
  ASSERT_EQ(hits.size(), 1u);
  auto* hit = dynamic_cast<TriMeshPickRecord*>(hits[0].get());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->object.Get(), mesh.Get());
  EXPECT_FLOAT_EQ(hit->t, 10);
  EXPECT_EQ(hit->triangle, 0);
  EXPECT_FLOAT_EQ(hit->bary0, 0.25f);
  EXPECT_FLOAT_EQ(hit->bary1, 0.5f);
  EXPECT_FLOAT_EQ(hit->bary2, 0.25f);
  // The array is cleared between picks so that each check counts the hits of one ray.
  hits.clear();
  // Where the untransformed mesh would be, nothing.
  mesh->DoPick(Vector3f(0.75f, 0.25f, 10), Vector3f(0, 0, -1), hits);
  EXPECT_TRUE(hits.empty());
  // Along the diagonal both triangles meet the ray.
  mesh->DoPick(Vector3f(5.5f, 0.5f, 10), Vector3f(0, 0, -1), hits);
  // The point (0.5, 0.5) is on the shared edge, and edges count for both triangles. One crossing
  // therefore gives two records, and code that wants one hit has to choose between them.
  EXPECT_EQ(hits.size(), 2u);
  hits.clear();
  // A type without triangle access yields no hits, even for the ray that hit before.
  mesh->primitiveType = TriMesh::QUADS;
  mesh->DoPick(Vector3f(5.75f, 0.25f, 10), Vector3f(0, 0, -1), hits);
  EXPECT_TRUE(hits.empty());
}

TEST_F(MeshTest, ACloneSharesEverythingAndKeepsItsPrimitive) {
  CountedRef<TriMesh> mesh = Mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 2, 1, 3}, 2, {1, 1},
                                  TriMesh::TRIANGLE_STRIP);
  CountedRef<VertexShader> shader(new VertexShader);
  mesh->SetVertexShader(shader.Get());
  // The constants, name and translation are set so that their absence from the clone below means
  // something.
  mesh->SetVertexShaderConstants(new ShaderConstants);
  mesh->SetName("original");
  mesh->localTranslate = Vector3f(1, 2, 3);
  CountedRef<TriMesh> copy(ObjectCast<TriMesh>(mesh->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->primitiveType, TriMesh::TRIANGLE_STRIP);
  EXPECT_EQ(copy->triangleQuantity, 2);
  EXPECT_EQ(copy->vertexQuantity, 4);
  // The clone holds the same containers, not copies. Writing a vertex through one mesh changes the
  // other as well.
  EXPECT_EQ(copy->vertices.Get(), mesh->vertices.Get());
  EXPECT_EQ(copy->normals.Get(), mesh->normals.Get());
  EXPECT_EQ(copy->indices.Get(), mesh->indices.Get());
  EXPECT_EQ(copy->smoothingGroups.Get(), mesh->smoothingGroups.Get());
  EXPECT_EQ(copy->textures[1].Get(), mesh->textures[1].Get());
  EXPECT_EQ(copy->GetVertexShader().Get(), shader.Get());
  // Shared are the arrays and shaders; the shader constants, the name and the local transform stay
  // with the original.
  EXPECT_FALSE(copy->GetVertexShaderConstants());
  EXPECT_EQ(copy->GetName(), nullptr);
  EXPECT_EQ(copy->localTranslate, Vector3f(0, 0, 0));
}

// --- hostile meshes ---

TEST_F(MeshTest, HostileMeshesFailTheLoadOrLoadWithoutReadingOutside) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    CountedRef<TriMesh> mesh;
    // Whether the load must succeed. A mesh may hold odd values and still load, as long as its
    // arrays are as long as its counts claim.
    bool loads;
  };
  // Changes the mesh after its construction, so a count can disagree with its arrays without the
  // constructor having seen it.
  auto with = [](CountedRef<TriMesh> mesh, auto change) {
    change(*mesh);
    return mesh;
  };
  const std::vector<Vector3f> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const Case cases[] = {
      {"sound", Square(), true},
      // Index values load: every use checks them.
      {"index 9999", Mesh(quad, {0, 1, 9999}, 1), true},
      {"negative index", Mesh(quad, {0, -1, 2}, 1), true},
      {"index 9999 with groups", Mesh(quad, {0, 1, 9999, 0, 2, 3}, 2, {1, 1}), true},
      {"short index list", Mesh(quad, {0, 1, 2, 0, 2}, 2), false},
      {"short strip", Mesh(quad, {0, 1, 2}, 2, {}, TriMesh::TRIANGLE_STRIP), false},
      {"T = -1", Mesh(quad, {0, 1, 2}, -1), false},
      {"vertex quantity over the positions", with(Square(), [](TriMesh& m) { m.vertexQuantity = 100; }), false},
      {"vertex quantity below 0", with(Square(), [](TriMesh& m) { m.vertexQuantity = -1; }), false},
      {"vertex quantity over the normals",
       with(Square(), [](TriMesh& m) { m.normals = Positions({{0, 0, 1}}); }), false},
      {"short groups", Mesh(quad, {0, 1, 2, 0, 2, 3}, 2, {1}), false},
      // Normals built from the groups would be sized by the quantity alone.
      {"groups and a vertex quantity without positions",
       with(Mesh(quad, {0, 1, 2}, 1, {1}), [](TriMesh& m) { m.vertices = nullptr; }), false},
      {"groups and a wild vertex quantity without positions",
       with(Mesh(quad, {0, 1, 2}, 1, {1}),
            [](TriMesh& m) {
              m.vertices = nullptr;
              // Normals sized from this quantity at three floats each would take about 24 GiB, so
              // the mesh has to be refused before anything is allocated from it.
              m.vertexQuantity = std::numeric_limits<int32_t>::max();
            }),
       false},
      {"no groups, a vertex quantity without positions",
       with(Square(), [](TriMesh& m) { m.vertices = nullptr; }), true},
      {"NaN positions with groups",
       Mesh({{nan, 0, 0}, {1, nan, 0}, {nan, nan, nan}, {nan, 0, 0}}, {0, 1, 2, 3, 1, 2}, 2, {1, 1}), true},
      {"huge positions with groups",
       Mesh({{1e30f, 0, 0}, {-1e30f, 1e30f, 0}, {3e38f, 0, -3e38f}}, {0, 1, 2}, 1, {4}), true},
      {"fan of unchecked type", Mesh(quad, {0, 1, 2, 3}, 2, {}, TriMesh::TRIANGLE_FAN), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = SaveBytes({c.mesh.Get()});
    ObjectStream in;
    // A load that fails must do so for its values: the stream is complete and well formed, since
    // it was written by the normal save.
    ASSERT_EQ(LoadExact(in, bytes, bytes.size()), c.loads);
    if (!c.loads) {
      EXPECT_EQ(in.LoadError().kind, StreamLoadError::kValue);
      continue;
    }
    // Meshes that load go on through preparation, which builds normals from their groups, and then
    // through the pick, normal, bound and draw walks. Their results are not compared; what counts
    // is that each walk ends without leaving the arrays.
    in.RegisterAll();
    in.PrepareAll();
    in.ClearRegistry();
    auto* loaded = ObjectCast<TriMesh>(in.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    PickArray hits;
    loaded->DoPick(Vector3f(0.5f, 0.25f, 1), Vector3f(0, 0, -1), hits);
    loaded->UpdateModelNormals();
    loaded->RefreshWorldTransform(0);
    loaded->RefreshWorldBound();
    std::vector<int32_t> kept;
    loaded->KeepDrawableTriangles(loaded->indices ? loaded->indices->GetCount() : 0, kept);
  }
}

// The draw leaves out a triangle with an index past any array it points at
// and keeps the others, strips turned into triangles of their own winding.
TEST_F(MeshTest, TheDrawKeepsTheTrianglesInsideEveryArray) {
  const std::vector<Vector3f> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct Case {
    const char* name;
    CountedRef<TriMesh> mesh;
    bool filtered;
    std::vector<int32_t> kept;
  };
  CountedRef<TriMesh> short_colours = Mesh(quad, {0, 1, 2, 0, 2, 3}, 2);
  // Index 3 is valid for the positions but not for three colours, so the second triangle must go.
  // The shortest non-empty array sets the limit.
  short_colours->colors = new SmartColorRGBDataContainer(3);
  CountedRef<TriMesh> short_normals = Mesh(quad, {0, 1, 2, 0, 2, 3}, 2);
  short_normals->normals = new SmartVector3fDataContainer(3);
  CountedRef<TriMesh> short_last_set = Mesh(quad, {0, 1, 2, 0, 2, 3}, 2);
  // The last set is used so that a check stopping one texture set early would be noticed.
  short_last_set->textures[Geometry::kTextureSets - 1] = new SmartVector2fDataContainer(3);
  CountedRef<TriMesh> short_bump_set = Mesh(quad, {0, 1, 2, 0, 2, 3}, 2);
  short_bump_set->bumpTextures = new SmartVector2fDataContainer(3);
  // An empty array is not drawn from: it limits nothing.
  CountedRef<TriMesh> empty_colours = Mesh(quad, {0, 1, 2, 0, 2, 3}, 2);
  empty_colours->colors = new SmartColorRGBDataContainer(0);
  const Case cases[] = {
      {"all inside", Mesh(quad, {0, 1, 2, 0, 2, 3}, 2), false, {}},
      {"one past the positions", Mesh(quad, {0, 1, 4, 0, 2, 3}, 2), true, {0, 2, 3}},
      {"negative", Mesh(quad, {0, 1, 2, -1, 2, 3}, 2), true, {0, 1, 2}},
      {"past a shorter colour array", short_colours, true, {0, 1, 2}},
      {"past a shorter normal array", short_normals, true, {0, 1, 2}},
      {"past a shorter last texture set", short_last_set, true, {0, 1, 2}},
      {"past a shorter bump set", short_bump_set, true, {0, 1, 2}},
      {"an empty colour array", empty_colours, false, {}},
      {"strip", Mesh(quad, {0, 1, 3, 2, 7}, 3, {}, TriMesh::TRIANGLE_STRIP), true, {0, 1, 3, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> kept;
    // A false result means that nothing had to be left out, and the list stays empty: the mesh's
    // own indices can be drawn as they are. In the strip case triangle 1 is stored as 1, 3, 2 and
    // comes out as 3, 1, 2, while triangle 2 is dropped for its index 7.
    EXPECT_EQ(c.mesh->KeepDrawableTriangles(c.mesh->indices->GetCount(), kept), c.filtered);
    EXPECT_EQ(kept, c.kept);
  }
  // Twelve triangles: one index outside, anywhere in the list (the check
  // takes the indices four at a time, then the rest), drops its triangle.
  std::vector<int32_t> twelve;
  for (int32_t t = 0; t < 6; ++t) twelve.insert(twelve.end(), {0, 1, 2, 0, 2, 3});
  std::vector<int32_t> kept;
  EXPECT_FALSE(Mesh(quad, twelve, 12)->KeepDrawableTriangles(36, kept));
  // Each position is the first or last of a group of four: 0, 8, 20 and 32 are first; 7, 15, 31
  // and 35 are last.
  for (const int32_t at : {0, 7, 8, 15, 20, 31, 32, 35}) {
    SCOPED_TRACE(at);
    std::vector<int32_t> one_outside = twelve;
    // Odd positions get 4, one past the last vertex, and even ones get -3, so both ends of the
    // range are tried.
    one_outside[static_cast<size_t>(at)] = at % 2 ? 4 : -3;
    std::vector<int32_t> expected = twelve;
    // Integer division rounds down to the triangle's first index: position 20 gives 18, so entries
    // 18 to 20 go.
    expected.erase(expected.begin() + at / 3 * 3, expected.begin() + at / 3 * 3 + 3);
    EXPECT_TRUE(Mesh(quad, one_outside, 12)->KeepDrawableTriangles(36, kept));
    // The same vector serves all eight calls, so each call has to replace what the one before left
    // in it.
    EXPECT_EQ(kept, expected);
  }
}

// Meshes made in code may hold anything; the triangle walks stop at the
// first triangle the containers do not hold.
TEST_F(MeshTest, WalksStopAtTheFirstTriangleOutsideTheData) {
  CountedRef<TriMesh> mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 9999, 1, 0, 1, 2}, 3, {1, 1, 1});
  // The quantity claims 50 vertices while three positions exist. It still sizes the normals below,
  // so the walks have to check indices against the positions as well.
  mesh->vertexQuantity = 50;
  mesh->Prepare();
  ASSERT_TRUE(mesh->normals);
  EXPECT_EQ(mesh->normals->GetCount(), 50);
  // Triangle 2 repeats triangle 0. A walk that skipped the bad triangle and went on would give (0,
  // 0, 2) here, and two hits in the pick below.
  EXPECT_EQ((*mesh->normals)[0], Vector3f(0, 0, 1));
  PickArray hits;
  mesh->DoPick(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1), hits);
  EXPECT_EQ(hits.size(), 1u);
  // Too few groups and too few indices for the triangle count.
  mesh->triangleQuantity = 1000;
  mesh->FreeCaches();
  mesh->BuildAdjacency();
  EXPECT_EQ(mesh->VertexListCount(), 1000);
  mesh->UpdateModelNormals();
  // Without positions, building, summing and picking must return without touching the null
  // container, and the bound shrinks to radius 0 instead of keeping its old value.
  mesh->vertices = nullptr;
  mesh->BuildAdjacency();
  mesh->UpdateModelNormals();
  mesh->DoPick(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1), hits);
  mesh->UpdateModelBound();
  EXPECT_EQ(mesh->modelBound.radius, 0);
}

}  // namespace
