#include "scenegraph/effects/effect_model.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/recording_renderer.h"

namespace {

struct DrawCall {
  GLenum mode;
  GLsizei count;
  GLenum type;
  const void* indices;
};
std::vector<DrawCall> draw_calls;

}  // namespace

extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  draw_calls.push_back({mode, count, type, indices});
}

namespace {

// A mesh of the given primitive type claiming `triangles` triangles over an
// index container of `index_count` entries.
CountedRef<TriMesh> MeshOf(int32_t primitive, int32_t triangles, int32_t index_count) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(index_count));
  CountedRef<TriMesh> mesh(
      new TriMesh(4, vertices.Get(), nullptr, nullptr, nullptr, triangles, indices.Get()));
  mesh->primitiveType = primitive;
  mesh->triangleQuantity = triangles;
  return mesh;
}

class EffectModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    draw_calls.clear();
  }
};

TEST_F(EffectModelTest, IssuesTheIndicesItsPrimitiveAsks) {
  struct Case {
    int32_t primitive, triangles, index_count;
    std::vector<GLsizei> expected_counts;
    GLenum mode;
  };
  const Case cases[] = {
      {TriMesh::TRIANGLES, 12, 36, {36}, GL_TRIANGLES},
      {TriMesh::TRIANGLE_STRIP, 10, 12, {12}, GL_TRIANGLE_STRIP},
      {TriMesh::POINTS, 12, 36, {}, 0},
      {TriMesh::TRIANGLE_FAN, 12, 36, {}, 0},
      {TriMesh::POLYGON, 12, 36, {}, 0},
      {-3, 12, 36, {}, 0},
      {TriMesh::TRIANGLES, 0, 36, {}, 0},
      // A mesh that claims more triangles than its container holds: no read past it.
      {TriMesh::TRIANGLES, 20, 36, {36}, GL_TRIANGLES},
      {TriMesh::TRIANGLE_STRIP, 1000, 7, {7}, GL_TRIANGLE_STRIP},
      {TriMesh::TRIANGLES, 2, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.primitive << ", " << c.triangles << " triangles, "
                                    << c.index_count << " indices");
    draw_calls.clear();
    CountedRef<TriMesh> mesh = MeshOf(c.primitive, c.triangles, c.index_count);
    CountedRef<EffectModel> model(new EffectModel);
    ASSERT_TRUE(mesh->AddEffect(model.Get()));
    EXPECT_TRUE(model->Draw());
    std::vector<GLsizei> counts;
    for (const DrawCall& call : draw_calls) {
      counts.push_back(call.count);
      EXPECT_EQ(call.mode, c.mode);
      EXPECT_EQ(call.type, GLenum(GL_UNSIGNED_INT));
      EXPECT_EQ(call.indices, mesh->indices->GetArray());
    }
    EXPECT_EQ(counts, c.expected_counts);
  }
}

TEST_F(EffectModelTest, DrawsNothingWithoutAMeshOwner) {
  CountedRef<EffectModel> alone(new EffectModel);
  EXPECT_TRUE(alone->Draw());
  CountedRef<Node> node(new Node);
  CountedRef<EffectModel> on_node(new EffectModel);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  EXPECT_TRUE(on_node->Draw());
  EXPECT_TRUE(draw_calls.empty());
}

TEST_F(EffectModelTest, EachModelOfTheChainDrawsOncePerPass) {
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, 2, 6);
  CountedRef<EffectModel> first(new EffectModel), second(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(first.Get()));
  ASSERT_TRUE(mesh->AddEffect(second.Get()));
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer(8, 8));
  mesh->DrawEffects(renderer.Get());
  EXPECT_EQ(draw_calls.size(), 2u);
  EXPECT_EQ(first->GetEffectType(), EffectState::MODEL);
}

TEST_F(EffectModelTest, StreamsAsTheEffectBasePart) {
  CountedRef<TriMesh> mesh = MeshOf(TriMesh::TRIANGLES, 2, 6);
  CountedRef<EffectModel> model(new EffectModel);
  model->SetName("model");
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  CountedRef<EffectModel> next(new EffectModel);
  ASSERT_TRUE(mesh->AddEffect(next.Get()));
  EXPECT_EQ(model->StreamBytes(), model->Object::StreamBytes() + 8);
  ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  const FactoryEntry* entry = FindFactory("OvkEffectModel");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->default_creator, nullptr);
  Object* made = entry->default_creator();
  EXPECT_EQ(made->TypeRecordOf(), EffectModel::TYPE);
  EXPECT_TRUE(Object::DeleteUnreferenced(made));
}

}  // namespace
