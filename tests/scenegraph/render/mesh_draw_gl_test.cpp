// First pixels: coloured quad meshes drawn by the OpenGL renderer through
// their model effects, under a published player context, read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

const Rgb kGreen{0, 255, 0};

GLint StackDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

// A unit quad around centre in one colour, with a model effect unless
// asked not to; counter-clockwise seen from +z unless clockwise is asked.
CountedRef<TriMesh> Quad(const Rgb& rgb, const Vector3f& centre, bool clockwise = false, bool model = true) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  (*vertices)[0] = centre + Vector3f(-0.5f, -0.5f, 0.0f);
  (*vertices)[1] = centre + Vector3f(0.5f, -0.5f, 0.0f);
  (*vertices)[2] = centre + Vector3f(0.5f, 0.5f, 0.0f);
  (*vertices)[3] = centre + Vector3f(-0.5f, 0.5f, 0.0f);
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(4));
  for (int32_t i = 0; i < 4; ++i) (*colors)[i] = ColorRGB(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
  const int32_t ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
  for (int32_t i = 0; i < 6; ++i) (*indices)[i] = clockwise ? cw[i] : ccw[i];
  CountedRef<TriMesh> mesh(new TriMesh(4, vertices.Get(), nullptr, colors.Get(), nullptr, 2, indices.Get()));
  if (model) {
    CountedRef<EffectModel> effect(new EffectModel);
    EXPECT_TRUE(mesh->AddEffect(effect.Get()));
  }
  return mesh;
}

// The red quad with its model effect.
CountedRef<TriMesh> ModelQuad(bool clockwise = false) { return Quad(kRed, Vector3f(), clockwise); }

class MeshDrawTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    UseFourUnitView();
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
    renderer_->ClearAll();
    // Drawing through the tree needs a camera; the projection is the test's.
    renderer_->SetCamera(camera_.Get());
  }
  // The meshes under a node moved by (2, 0, 0), in child order, with
  // transforms refreshed and render states resolved.
  static CountedRef<Node> Placed(const std::vector<TriMesh*>& meshes, RenderState* state = nullptr) {
    CountedRef<Node> node(new Node);
    node->localTranslate = Vector3f(2.0f, 0.0f, 0.0f);
    for (TriMesh* mesh : meshes) node->InsertChild(mesh);
    if (state) node->AttachState(state);
    node->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, node.Get());
    return node;
  }
  static CountedRef<Node> Placed(TriMesh* mesh, RenderState* state = nullptr) {
    return Placed(std::vector<TriMesh*>{mesh}, state);
  }
  // The tree drawn as a frame draws it, under a context of its own.
  void DrawPublished(Spatial* root) {
    PlayerContext context;
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(root);
  }

  CountedRef<Camera> camera_{new Camera};
};

TEST_F(MeshDrawTest, AModelEffectDrawsTheMeshWhereItsNodePutsIt) {
  CountedRef<TriMesh> mesh = ModelQuad();
  CountedRef<Node> node = Placed(mesh.Get());
  const GLint depth = StackDepth();
  PlayerContext context;
  {
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(node.Get());
  }
  EXPECT_EQ(StackDepth(), depth);
  // The quad covers x 1.5 to 2.5 and y -0.5 to 0.5: pixels 24 to 40.
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
  EXPECT_TRUE(Near(PixelAt(25, 25), kRed));
  EXPECT_TRUE(Near(PixelAt(39, 39), kRed));
  EXPECT_TRUE(Near(PixelAt(20, 32), kBlue));
  EXPECT_TRUE(Near(PixelAt(44, 32), kBlue));
  EXPECT_TRUE(Near(PixelAt(32, 44), kBlue));
  EXPECT_TRUE(Near(PixelAt(32, 20), kBlue));
  // The world set the draw published, and the renderer's column-order copy.
  const Matrix4f moved = MakeTranslationMatrix({2.0f, 0.0f, 0.0f});
  EXPECT_EQ(context.Get(PlayerContext::WORLD), moved);
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), moved.Transpose());
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), MakeTranslationMatrix({-2.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(renderer_->worldMatrix[12], 2.0f);
  // The client state the draw left: vertices and colours on, no normals.
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// A triangle with an index past the vertices is left out; the other draws.
TEST_F(MeshDrawTest, ATriangleReachingPastTheVerticesIsLeftOutAndTheRestDraws) {
  for (const int32_t stray : {4, 9999, -1}) {
    SCOPED_TRACE(stray);
    renderer_->ClearAll();
    CountedRef<TriMesh> mesh = ModelQuad();
    (*mesh->indices)[5] = stray;
    CountedRef<Node> node = Placed(mesh.Get());
    DrawPublished(node.Get());
    // The lower right triangle (0, 1, 2) is drawn, the upper left one not.
    EXPECT_TRUE(Near(PixelAt(38, 26), kRed));
    EXPECT_TRUE(Near(PixelAt(26, 38), kBlue));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A mesh without a coordinate set for a unit turns that unit's array off,
// unless a multi-pass effect (a gloss map's own unit) has reserved the unit:
// its array is left as that effect set it.
TEST_F(MeshDrawTest, AReservedUnitKeepsItsCoordinateArray) {
  ASSERT_GE(renderer_->textureUnitCount, 3);
  for (const bool reserved : {true, false}) {
    SCOPED_TRACE(reserved);
    renderer_->textureUnitMask = reserved ? 4 : 0;
    CountedRef<TriMesh> mesh = ModelQuad();
    CountedRef<Node> node = Placed(mesh.Get());
    const GLfloat coordinates[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    glClientActiveTexture(GL_TEXTURE2);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glClientActiveTexture(GL_TEXTURE0);
    DrawPublished(node.Get());
    glClientActiveTexture(GL_TEXTURE2);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE, reserved);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    // Unit 1, reserved by nobody, is off either way.
    glClientActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glClientActiveTexture(GL_TEXTURE0);
  }
  renderer_->textureUnitMask = 0;
}

TEST_F(MeshDrawTest, NothingWithoutAContextOrWithoutAModelEffect) {
  CountedRef<TriMesh> mesh = ModelQuad();
  CountedRef<Node> node = Placed(mesh.Get());
  const GLint depth = StackDepth();
  renderer_->DrawSubtree(node.Get());
  renderer_->DrawTriMesh(mesh.Get());
  EXPECT_EQ(StackDepth(), depth);
  EXPECT_TRUE(Near(PixelAt(32, 32), kBlue));

  CountedRef<TriMesh> bare = Quad(kRed, Vector3f(), false, false);
  CountedRef<Node> bare_node = Placed(bare.Get());
  DrawPublished(bare_node.Get());
  EXPECT_EQ(StackDepth(), depth);
  EXPECT_TRUE(Near(PixelAt(32, 32), kBlue));
}

// A stream can hold a mesh whose position container is empty while its
// colours and indices are whole: it draws nothing, rather than the mesh
// drawn before it, whose vertex array is still bound.
TEST_F(MeshDrawTest, AMeshWithoutPositionsDrawsNothing) {
  CountedRef<TriMesh> first = ModelQuad();
  CountedRef<TriMesh> bare = Quad(kGreen, Vector3f());
  bare->vertices = new SmartVector3fDataContainer(0);
  bare->localTranslate = Vector3f(0.0f, 1.0f, 0.0f);
  CountedRef<Node> node = Placed({first.Get(), bare.Get()});
  const GLint depth = StackDepth();
  DrawPublished(node.Get());
  EXPECT_EQ(StackDepth(), depth);
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
  // One unit up is where the bare mesh would stand.
  EXPECT_TRUE(Near(PixelAt(32, 48), kBlue));
}

// An effect that publishes and withdraws a context of its own while the
// mesh draws, as a composition rendered into an image does.
class NestedPublisher : public EffectModel {
 public:
  bool Draw() override {
    PlayerContext inner;
    PlayerContextScope nested(&inner);
    return true;
  }
};

TEST_F(MeshDrawTest, ANestedPublicationLeavesTheNextMeshDrawn) {
  CountedRef<TriMesh> first = Quad(kRed, Vector3f(), false, false);
  CountedRef<NestedPublisher> nested(new NestedPublisher);
  ASSERT_TRUE(first->AddEffect(nested.Get()));
  CountedRef<TriMesh> second = ModelQuad();
  CountedRef<Node> node = Placed({first.Get(), second.Get()});
  PlayerContext context;
  PlayerContextScope published(&context);
  renderer_->DrawTriMesh(first.Get());
  EXPECT_EQ(PlayerContext::Current(), &context);
  renderer_->DrawTriMesh(second.Get());
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
}

TEST_F(MeshDrawTest, WindingUnderTheCullState) {
  struct Case {
    const char* label;
    bool enabled, reversed;
    bool ccw_shows, cw_shows;
  };
  const Case cases[] = {
      {"default", true, false, true, false},
      {"reversed", true, true, false, true},
      {"disabled", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool clockwise : {false, true}) {
      renderer_->ClearAll();
      CountedRef<CullState> cull(new CullState);
      cull->enabled = c.enabled;
      CountedRef<TriMesh> mesh = ModelQuad(clockwise);
      CountedRef<Node> node = Placed(mesh.Get(), cull.Get());
      // A mirror sets the flag around what it draws.
      renderer_->reversedCulling = c.reversed;
      DrawPublished(node.Get());
      renderer_->reversedCulling = false;
      EXPECT_TRUE(Near(PixelAt(32, 32), (clockwise ? c.cw_shows : c.ccw_shows) ? kRed : kBlue))
          << (clockwise ? "clockwise" : "counter-clockwise");
    }
  }
}

TEST_F(MeshDrawTest, DepthOrderUnderTheZBufferAndPolygonOffsetStates) {
  // Red around x 1.75 and green around x 2.25 overlap in x 2 to 2.5. Under a
  // LESS depth test the nearer wins the overlap in either order, the one
  // drawn first keeps a tie, and a polygon-offset fill wins the tie; without
  // the test the one drawn last covers it.
  struct Case {
    const char* label;
    bool depth_test;
    float red_z, green_z;
    bool offset_green, red_first;
    Rgb overlap;
  };
  const Case cases[] = {
      {"red nearer, red first", true, 0.5f, -0.5f, false, true, kRed},
      {"red nearer, green first", true, 0.5f, -0.5f, false, false, kRed},
      {"no depth test, red first", false, 0.5f, -0.5f, false, true, kGreen},
      {"no depth test, green first", false, 0.5f, -0.5f, false, false, kRed},
      {"tie, red first", true, 0.0f, 0.0f, false, true, kRed},
      {"tie, green first", true, 0.0f, 0.0f, false, false, kGreen},
      {"tie, green offset, red first", true, 0.0f, 0.0f, true, true, kGreen},
      {"tie, green offset, green first", true, 0.0f, 0.0f, true, false, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    renderer_->ClearAll();
    CountedRef<TriMesh> red = Quad(kRed, Vector3f(-0.25f, 0.0f, c.red_z));
    CountedRef<TriMesh> green = Quad(kGreen, Vector3f(0.25f, 0.0f, c.green_z));
    if (c.offset_green) {
      CountedRef<PolygonOffsetState> offset(new PolygonOffsetState);
      offset->fillEnabled = true;
      green->AttachState(offset.Get());
    }
    CountedRef<ZBufferState> zbuffer(new ZBufferState);
    if (c.depth_test) {
      zbuffer->enabled = true;
      zbuffer->write = true;
      zbuffer->compare = CompareFunction::LESS;
    }
    CountedRef<Node> node = Placed(
        c.red_first ? std::vector<TriMesh*>{red.Get(), green.Get()} : std::vector<TriMesh*>{green.Get(), red.Get()},
        zbuffer.Get());
    DrawPublished(node.Get());
    // Pixels 20 to 36 are red's, 28 to 44 green's.
    EXPECT_TRUE(Near(PixelAt(24, 32), kRed));
    EXPECT_TRUE(Near(PixelAt(34, 32), c.overlap));
    EXPECT_TRUE(Near(PixelAt(42, 32), kGreen));
    EXPECT_TRUE(Near(PixelAt(32, 45), kBlue));
  }
}

// A renderer that notes the constant uploads a mesh's draw makes, with the
// world matrix published when each came.
class UploadRecorder : public VindOGLRenderer {
 public:
  UploadRecorder() : VindOGLRenderer(64, 64) {}
  struct Upload {
    bool vertex;
    ShaderConstants* constants;
    Geometry* geometry;
    Matrix4f world;
  };
  void UploadVertexShaderConstants(ShaderConstants* constants, Geometry* geometry) override {
    uploads.push_back({true, constants, geometry, PlayerContext::Current()->Get(PlayerContext::WORLD)});
  }
  void UploadPixelShaderConstants(ShaderConstants* constants, Geometry* geometry) override {
    uploads.push_back({false, constants, geometry, PlayerContext::Current()->Get(PlayerContext::WORLD)});
  }
  std::vector<Upload> uploads;
};

TEST_F(MeshDrawTest, TheBoundShadersConstantsGoUpUnderTheMeshsWorldMatrix) {
  CountedRef<UploadRecorder> recorder(new UploadRecorder);
  recorder->InitializeCapabilities();
  CountedRef<TriMesh> mesh = ModelQuad();
  CountedRef<VertexShader> vertex_shader(new VertexShader);
  CountedRef<ShaderConstants> constants(new ShaderConstants);
  mesh->SetVertexShader(vertex_shader.Get());
  mesh->SetVertexShaderConstants(constants.Get());
  CountedRef<Node> node = Placed(mesh.Get());
  PlayerContext context;
  PlayerContextScope published(&context);

  // Another vertex shader is bound: the mesh's constants are not for it.
  CountedRef<VertexShader> other(new VertexShader);
  recorder->boundVertexShader = other.Get();
  recorder->DrawTriMesh(mesh.Get());
  EXPECT_TRUE(recorder->uploads.empty());

  // Programs are bound by the shader classes; here the binding is set by hand.
  recorder->boundVertexShader = vertex_shader.Get();
  recorder->DrawTriMesh(mesh.Get());
  ASSERT_EQ(recorder->uploads.size(), 1u);
  EXPECT_TRUE(recorder->uploads[0].vertex);
  EXPECT_EQ(recorder->uploads[0].constants, constants.Get());
  EXPECT_EQ(recorder->uploads[0].geometry, mesh.Get());
  EXPECT_EQ(recorder->uploads[0].world, MakeTranslationMatrix({2.0f, 0.0f, 0.0f}));
  recorder->boundVertexShader = nullptr;
  // The mesh still drew.
  EXPECT_TRUE(Near(PixelAt(32, 32), kRed));
}

}  // namespace
