// Vertex and fragment programs through the OpenGL renderer: creation on
// first bind, the level check, constant upload with its recompute store,
// the texture-coordinate hints of the mesh draw, and program release when a
// shader dies.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

// The output colour is local parameter 0 and nothing else, so the pixel shows directly what the
// constant upload put into that register.
const char kRedFromLocal[] = "!!ARBfp1.0 MOV result.color, program.local[0]; END";
// Each position component is the product of one row of the combined matrix with the vertex, which
// is what the fixed pipeline computes.
const char kPassPosition[] = "!!ARBvp1.0 DP4 result.position.x, state.matrix.mvp.row[0], vertex.position; "
                             "DP4 result.position.y, state.matrix.mvp.row[1], vertex.position; "
                             "DP4 result.position.z, state.matrix.mvp.row[2], vertex.position; "
                             "DP4 result.position.w, state.matrix.mvp.row[3], vertex.position; END";

// Counts program creation and release, and records the vertex locals set.
class RecordingRenderer : public VindOGLRenderer {
 public:
  RecordingRenderer() : VindOGLRenderer(64, 64) {}
  // Counts first and then does the real work, so the count and the library's own state can be
  // checked side by side.
  void CreateProgram(Shader* shader) override {
    ++created;
    VindOGLRenderer::CreateProgram(shader);
  }
  void ReleaseShader(Shader* shader) override {
    ++released;
    VindOGLRenderer::ReleaseShader(shader);
  }
  // Only the register range is recorded; the data itself is checked in the constants.
  void SetVertexProgramLocals(int32_t first_register, const float* data, int32_t count) override {
    uploads.emplace_back(first_register, count);
    VindOGLRenderer::SetVertexProgramLocals(first_register, data, count);
  }
  int created = 0;
  int released = 0;
  std::vector<std::pair<int32_t, int32_t>> uploads;

 protected:
  // Not public, so such a renderer cannot live on the stack: it is held by a CountedRef and goes
  // when the last reference does.
  ~RecordingRenderer() override = default;
};

// The name bound at the target, or 0 when none is; this does not tell whether the target is
// enabled.
GLint BoundProgram(GLenum target) {
  GLint name = 0;
  glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &name);
  return name;
}

// A unit quad around the origin in blue, with texture coordinates in sets 0 to 2.
CountedRef<TriMesh> BlueQuad() {
  const Vector3f corners[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(4));
  for (int32_t i = 0; i < 4; ++i) {
    (*vertices)[i] = corners[i];
    (*colors)[i] = ColorRGB(0.0f, 0.0f, 1.0f);
  }
  // The tests only ask whether a set is there, so the coordinates are not filled in. Set 0 goes
  // into the constructor before the triangles, sets 1 and 2 after them.
  CountedRef<SmartVector2fDataContainer> sets[3];
  for (auto& set : sets) set = new SmartVector2fDataContainer(4);
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
  const int32_t ccw[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t i = 0; i < 6; ++i) (*indices)[i] = ccw[i];
  return CountedRef<TriMesh>(new TriMesh(4, vertices.Get(), nullptr, colors.Get(), sets[0].Get(), 2, indices.Get(),
                                         sets[1].Get(), sets[2].Get()));
}

class ShaderProgramTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    // 9 and 10 are the levels the probe gives when the ARB program extensions are present. The
    // skip leaves SetUp at once, so the test body does not run and the matrices below stay unset.
    if (renderer_->vertexProgramLevel < 9 || renderer_->fragmentProgramLevel < 10) {
      GTEST_SKIP() << "no ARB programs";
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer_->ClearAll();
  }
};

TEST_F(ShaderProgramTest, APixelShaderColoursItsQuadFromAStoredConstant) {
  CountedRef<TriMesh> mesh = BlueQuad();
  CountedRef<EffectModel> model(new EffectModel);
  // The effect is what makes the mesh draw put out its triangles.
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  mesh->RefreshWorldTransform(0.0f);
  CountedRef<ShaderConstants> constants(new ShaderConstants);
  const float red[4] = {1, 0, 0, 1};
  constants->AddConstantFloats("colour", 0, 1, ShaderConst::kStored, 0, red);
  CountedRef<PixelShader> shader(new PixelShader(constants.Get()));
  // Level 10 equals the fragment level SetUp asks for, so the bind is not refused.
  shader->SetProgram(0, kRedFromLocal, 10);
  mesh->SetPixelShader(shader.Get());
  mesh->SetPixelShaderConstants(constants.Get());
  PlayerContext context;
  {
    PlayerContextScope published(&context);
    // The order matters: binding creates the program and makes it current, and local parameters
    // belong to the program current when they are set. Uploading first would put the red
    // elsewhere, and the quad would be drawn without it.
    renderer_->SetGeometryShaders(mesh.Get());
    renderer_->SetShaderConstants(mesh.Get());
    renderer_->DrawTriMesh(mesh.Get());
  }
  EXPECT_NE(shader->GetProgramName(), 0u);
  // The vertices are blue, so red at the centre can only come from the fragment program and its
  // uploaded constant.
  const std::array<uint8_t, 3> centre = PixelAt(32, 32);
  EXPECT_NEAR(centre[0], 255, 2);
  EXPECT_NEAR(centre[1], 0, 2);
  EXPECT_NEAR(centre[2], 0, 2);
  // Outside the quad: the clear colour.
  EXPECT_NEAR(PixelAt(4, 4)[0], 0, 2);
  // A null mesh takes both shaders off, so nothing drawn later runs through them.
  renderer_->SetGeometryShaders(nullptr);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
}

TEST_F(ShaderProgramTest, AProgramIsCreatedOnceAndAShaderAboveTheLevelChangesNothing) {
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->InitializeCapabilities();
  CountedRef<VertexShader> shader(new VertexShader);
  shader->SetProgram(0, kPassPosition, 9);
  // The first bind creates the program and the second finds it already there, so the count stays
  // at 1.
  EXPECT_TRUE(renderer->BindVertexShader(shader.Get()));
  EXPECT_TRUE(renderer->BindVertexShader(shader.Get()));
  EXPECT_EQ(renderer->created, 1);
  const GLint name = static_cast<GLint>(shader->GetProgramName());
  EXPECT_NE(name, 0);
  EXPECT_EQ(BoundProgram(GL_VERTEX_PROGRAM_ARB), name);

  // Version 11 (the default) is above every level this renderer has.
  CountedRef<VertexShader> newer(new VertexShader);
  newer->SetProgram(0, kPassPosition, Shader::kDefaultVersion);
  // Asking and binding have to agree. A refused bind creates nothing, gives the shader no program
  // name and leaves the earlier program bound and enabled.
  EXPECT_FALSE(renderer->CanUseVertexShader(newer.Get()));
  EXPECT_FALSE(renderer->BindVertexShader(newer.Get()));
  EXPECT_EQ(renderer->created, 1);
  EXPECT_EQ(newer->GetProgramName(), 0u);
  EXPECT_EQ(BoundProgram(GL_VERTEX_PROGRAM_ARB), name);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  CountedRef<PixelShader> pixel(new PixelShader);
  pixel->SetProgram(0, kRedFromLocal, 11);
  EXPECT_FALSE(renderer->BindPixelShader(pixel.Get()));
  // Null is never usable, so a bind with null takes the path that switches the program off.
  EXPECT_FALSE(renderer->CanUsePixelShader(nullptr));

  EXPECT_FALSE(renderer->BindVertexShader(nullptr));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  // Off again: the program is reused, not created anew.
  EXPECT_TRUE(renderer->BindVertexShader(shader.Get()));
  EXPECT_EQ(renderer->created, 1);
  renderer->BindVertexShader(nullptr);
}

TEST_F(ShaderProgramTest, ATexcoordHintOfMinusOneLeavesThatSetOut) {
  if (renderer_->textureUnitCount < 3) GTEST_SKIP() << "fewer than three texture units";
  CountedRef<TriMesh> mesh = BlueQuad();
  // One entry for each texture coordinate set. Only set 2 has -1, so of the mesh's three sets the
  // first two are sent and the third is held back.
  const int32_t hints[8] = {0, 1, -1, 3, 4, 5, 6, 7};
  CountedRef<VertexShader> shader(new VertexShader(nullptr, 0, 2, 3, hints));
  shader->SetProgram(0, kPassPosition, 9);
  mesh->SetVertexShader(shader.Get());
  PlayerContext context;
  {
    PlayerContextScope published(&context);
    renderer_->SetGeometryShaders(mesh.Get());
    renderer_->DrawTriMesh(mesh.Get());
  }
  const bool expected[3] = {true, true, false};
  for (GLenum unit = 0; unit < 3; ++unit) {
    // The coordinate array enable is kept for each client unit, so the unit has to be selected
    // before it is asked for.
    glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE, expected[unit]) << unit;
  }
  // Without a vertex shader every set with data is used.
  renderer_->SetGeometryShaders(nullptr);
  {
    PlayerContextScope published(&context);
    renderer_->DrawTriMesh(mesh.Get());
  }
  glClientActiveTextureARB(GL_TEXTURE2_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  // Back to unit 0, which later array calls expect.
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST_F(ShaderProgramTest, AutomaticConstantsThatDoNotFitAreSkipped) {
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->InitializeCapabilities();
  CountedRef<ShaderConstants> constants(new ShaderConstants);
  // A matrix fills four registers, so type 5 with a count of 1 is refused instead of writing past
  // its register, and a count of 0 leaves no room at all. Type 40 has no way of being computed,
  // yet its register is still uploaded with the data it holds.
  constants->AddConstant("matrix in one register", 0, 1, 5, 0);
  constants->AddConstant("location in none", 1, 0, 0, 0);
  constants->AddConstant("matrix", 2, 4, 5, 1);
  constants->AddConstant("never", 6, 1, ShaderConst::kNeverUploaded, 0);
  const float stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  constants->AddConstantFloats("stored", 7, 2, ShaderConst::kStored, 0, stored);
  constants->AddConstant("out of the type table", 9, 1, 40, 0);
  CountedRef<TriMesh> mesh = BlueQuad();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1.0f, 2.0f, 3.0f);
  CountedRef<VertexShader> shader(new VertexShader);
  shader->SetProgram(0, kPassPosition, 9);
  ASSERT_TRUE(renderer->BindVertexShader(shader.Get()));
  renderer->UploadVertexShaderConstants(constants.Get(), mesh.Get());
  // Each pair is a first register and a register count: the matrix at 2 to 5, the stored floats at
  // 7 and 8, and the unknown type at 9. Registers 0, 1 and 6 are missing because their constants
  // were skipped.
  EXPECT_EQ(renderer->uploads, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {7, 2}, {9, 1}}));
  // The refused ones kept their zeros; the model-view matrix arrived as is.
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(constants->GetConstant(0)->GetData()[k], 0.0f);
  // Option 1 keeps the library's column order, where the translation (1, 2, 3) sits in elements 12
  // to 14.
  EXPECT_FLOAT_EQ(constants->GetConstant(2)->GetData()[12], 1.0f);
  EXPECT_FLOAT_EQ(constants->GetConstant(2)->GetData()[14], 3.0f);
  renderer->BindVertexShader(nullptr);
  glLoadIdentity();
}

TEST_F(ShaderProgramTest, DestroyingAShaderReleasesItsProgramOnEveryLiveRenderer) {
  CountedRef<RecordingRenderer> first(new RecordingRenderer);
  CountedRef<RecordingRenderer> second(new RecordingRenderer);
  first->InitializeCapabilities();
  second->InitializeCapabilities();
  GLuint name = 0;
  {
    // The inner scope holds the only reference made here, so leaving it destroys the shader while
    // both renderers are still alive.
    CountedRef<PixelShader> shader(new PixelShader);
    shader->SetProgram(0, kRedFromLocal, 10);
    ASSERT_TRUE(first->BindPixelShader(shader.Get()));
    ASSERT_TRUE(second->BindPixelShader(shader.Get()));
    name = shader->GetProgramName();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsProgramARB(name));
  }
  // Both renderers are told, not only the one that bound it first; each may still have the shader
  // as its bound one.
  EXPECT_EQ(first->released, 1);
  EXPECT_EQ(second->released, 1);
  EXPECT_FALSE(glIsProgramARB(name));
  // Neither renderer still takes the dead shader for its bound one.
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  // A new shader can land at the address of the dead one. A renderer that still remembered the old
  // pointer would take this one for already bound and skip the creation; the count of 2 shows that
  // it did not.
  CountedRef<PixelShader> next(new PixelShader);
  next->SetProgram(0, kRedFromLocal, 10);
  ASSERT_TRUE(first->BindPixelShader(next.Get()));
  EXPECT_EQ(first->created, 2);
  first->BindPixelShader(nullptr);
}

}  // namespace
