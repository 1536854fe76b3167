/*
 * Checks that an EffectModel draws its owner mesh's indexed triangles through the current drawing
 * seam. MeshOf builds the mesh, AddEffect makes it the model's owner, and Draw is then judged by
 * the calls that the recording seam kept. The fixture makes its own seam current for each test, so
 * a test that needs another one, or none, puts it in place itself. Draw is expected to return true
 * even when there is nothing to draw, so the recorded calls and not the result show what happened.
 */
#include "scenegraph/effects/effect_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/recording_seam.h"

namespace {

// A mesh of the given primitive type claiming `triangles` triangles over an
// index container of `index_count` entries.
CountedRef<TriMesh> MeshOf(int32_t primitive, int32_t triangles, int32_t index_count) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(index_count));
  CountedRef<TriMesh> mesh(
      new TriMesh(4, vertices.Get(), nullptr, nullptr, nullptr, triangles, indices.Get()));
  // Both fields are written directly, so the mesh makes exactly the claim under test, even one its
  // index container cannot back.
  mesh->primitiveType = primitive;
  mesh->triangleQuantity = triangles;
  return mesh;
}

class EffectModelTest : public ::testing::Test {
 protected:
  void SetUp() override { register_scene_graph_classes(); }

  RecordingSeam seam;
  // Must stay declared after seam: members are destroyed in reverse order, so the scope ends
  // before the seam it points to.
  DrawingSeamScope scope{&seam};
};

TEST_F(EffectModelTest, IssuesTheIndicesItsPrimitiveAsks) {
  struct Case {
    int32_t primitive, triangles, index_count;
    std::vector<int64_t> expected_counts;
    uint32_t mode;
  };
  // A list needs 3 indices per triangle (12 give 36), a strip needs 2 more than its triangles (10
  // give 12). The count is cut to the container's size: 20 listed triangles would ask for 60 but
  // get 36. Where no count is expected no draw is recorded, so the mode 0 is never compared.
  const Case cases[] = {
      {TriMesh::TRIANGLES, 12, 36, {36}, DrawingSeam::kTriangles},
      {TriMesh::TRIANGLE_STRIP, 10, 12, {12}, DrawingSeam::kTriangleStrip},
      {TriMesh::POINTS, 12, 36, {}, 0},
      {TriMesh::TRIANGLE_FAN, 12, 36, {}, 0},
      {TriMesh::POLYGON, 12, 36, {}, 0},
      {-3, 12, 36, {}, 0},
      {TriMesh::TRIANGLES, 0, 36, {}, 0},
      // A mesh that claims more triangles than its container holds: no read past it.
      {TriMesh::TRIANGLES, 20, 36, {36}, DrawingSeam::kTriangles},
      {TriMesh::TRIANGLE_STRIP, 1000, 7, {7}, DrawingSeam::kTriangleStrip},
      {TriMesh::TRIANGLES, 2, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.primitive << ", " << c.triangles << " triangles, "
                                    << c.index_count << " indices");
    // The seam is shared by all cases, and the check on the total number of calls holds only if it
    // starts empty.
    seam.Clear();
    CountedRef<TriMesh> mesh = MeshOf(c.primitive, c.triangles, c.index_count);
    CountedRef<EffectModel> model(new EffectModel);
    ASSERT_TRUE(mesh->AddEffect(model.Get()));
    EXPECT_TRUE(model->Draw());
    std::vector<int64_t> counts;
    for (const RecordingSeam::Call& call : seam.CallsNamed("DrawIndexed")) {
      counts.push_back(call.arguments[1]);
      EXPECT_EQ(call.arguments[0], c.mode);
      // The draw reads the container's own array, not a copy.
      EXPECT_EQ(call.pointer, mesh->indices->GetArray());
    }
    EXPECT_EQ(counts, c.expected_counts);
    // Indices in client memory bind nothing.
    EXPECT_EQ(seam.Names().size(), counts.size());
  }
}

// Covers both ways to lack a mesh: no owner at all, and an owner that is a Node.
TEST_F(EffectModelTest, DrawsNothingWithoutAMeshOwner) {
  CountedRef<EffectModel> alone(new EffectModel);
  EXPECT_TRUE(alone->Draw());
  CountedRef<Node> node(new Node);
  CountedRef<EffectModel> on_node(new EffectModel);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  EXPECT_TRUE(on_node->Draw());
  EXPECT_TRUE(seam.calls.empty());
}

TEST_F(EffectModelTest, DrawsNothingWithoutASeam) {
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, 2, 6);
  CountedRef<EffectModel> model(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  // Replaces the fixture's seam for the rest of the test. The outer seam staying empty shows that
  // the draw did not fall back on it.
  DrawingSeamScope none(nullptr);
  EXPECT_TRUE(model->Draw());
  EXPECT_TRUE(seam.calls.empty());
}

// Indices in a buffer are bound on the element target, read from its start
// and unbound after.
TEST_F(EffectModelTest, IndicesInABufferAreDrawnFromItsStart) {
  constexpr int32_t kTriangles = 400;
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, kTriangles, 3 * kTriangles);
  mesh->indices->SetVboType(SmartDataContainer::VBO_STATIC);
  ASSERT_TRUE(mesh->indices->CreateVbo());
  const uint32_t name = mesh->indices->GetVboHandle();
  // Name 0 is what the final bind uses to unbind, so a zero handle would make the first and last
  // expected calls the same.
  ASSERT_NE(name, 0u);
  CountedRef<EffectModel> model(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  // Only the calls made by Draw may remain, since the whole list is compared in order.
  seam.Clear();
  EXPECT_TRUE(model->Draw());
  using Call = RecordingSeam::Call;
  // The draw carries the mode, 3 * 400 = 1200 indices, the offset 0 and the buffer bound at that
  // moment.
  const std::vector<Call> expected = {
      {"BindBuffer", {DrawingSeam::kElementArrayBuffer, name}},
      {"DrawBoundIndexed", {DrawingSeam::kTriangles, 3 * kTriangles, 0, name}},
      {"BindBuffer", {DrawingSeam::kElementArrayBuffer, 0}},
  };
  EXPECT_EQ(seam.calls, expected);
  mesh->indices->ReleaseVbo();
}

TEST_F(EffectModelTest, EachModelOfTheChainDrawsOncePerPass) {
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, 2, 6);
  CountedRef<EffectModel> first(new EffectModel), second(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(first.Get()));
  ASSERT_TRUE(mesh->AddEffect(second.Get()));
  // The chain draws through the seam of the renderer that draws it.
  RecordingSeam renderer_seam;
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer(8, 8));
  renderer->UseSeam(&renderer_seam);
  mesh->DrawEffects(renderer.Get());
  EXPECT_EQ(renderer_seam.CallsNamed("DrawIndexed").size(), 2u);
  EXPECT_TRUE(seam.calls.empty());
  // The renderer's seam is current only while the chain draws; afterwards the earlier one is back.
  EXPECT_EQ(DrawingSeam::Current(), &seam);
  EXPECT_EQ(first->GetEffectType(), EffectState::MODEL);
}

TEST_F(EffectModelTest, StreamsAsTheEffectBasePart) {
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, 2, 6);
  CountedRef<EffectModel> model(new EffectModel);
  model->SetName("model");
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  CountedRef<EffectModel> next(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(next.Get()));
  // The model adds no fields of its own: the 8 bytes are the two links of the effect part.
  EXPECT_EQ(model->StreamBytes(), model->Object::StreamBytes() + 8);
  ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  const FactoryEntry* entry = FindFactory("OvkEffectModel");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->default_creator, nullptr);
  Object* made = entry->default_creator();
  EXPECT_EQ(made->TypeRecordOf(), EffectModel::TYPE);
  // Nothing holds a reference to the created object, so it has to be deleted by hand.
  EXPECT_TRUE(Object::DeleteUnreferenced(made));
}

}  // namespace
