// The multi-pass drawing of the effect nodes on the OpenGL renderer, read
// back: the planar shadow's stencil mark, a moved mirror's reflection, a
// mirror seen in a mirror, the bump pass's light vectors, and the library
// state every effect draw leaves behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/texture_projector.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

const Rgb kGreen{0, 255, 0};

// A mesh through the given corners in one colour, with its model effect:
// triangles (0, 1, 2) and (0, 2, 3).
CountedRef<TriMesh> QuadThrough(const Rgb& rgb, const std::array<Vector3f, 4>& corners) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(4));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(4));
  CountedRef<SmartVector2fDataContainer> uvs(new SmartVector2fDataContainer(4));
  const Vector3f normal = Vector3f::NormalizedCross(corners[1] - corners[0], corners[2] - corners[0]);
  const Vector2f corner_uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    (*vertices)[i] = corners[static_cast<size_t>(i)];
    (*normals)[i] = normal;
    (*colors)[i] = ColorRGB(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
    (*uvs)[i] = corner_uv[i];
  }
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
  const int32_t list[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t i = 0; i < 6; ++i) (*indices)[i] = list[i];
  CountedRef<TriMesh> mesh(
      new TriMesh(4, vertices.Get(), normals.Get(), colors.Get(), uvs.Get(), 2, indices.Get()));
  CountedRef<EffectModel> effect(new EffectModel);
  EXPECT_TRUE(mesh->AddEffect(effect.Get()));
  return mesh;
}

// A quad facing +z around centre, half a unit each way unless asked.
CountedRef<TriMesh> FacingQuad(const Rgb& rgb, const Vector3f& centre, float half = 0.5f) {
  return QuadThrough(rgb, {centre + Vector3f(-half, -half, 0), centre + Vector3f(half, -half, 0),
                           centre + Vector3f(half, half, 0), centre + Vector3f(-half, half, 0)});
}

// Counts the meshes the renderer draws, by mesh.
inline constexpr TypeRecord kCountingRendererRecord{TypeRecordAt(TypeIndex::VindOGLRenderer),
                                                    "OvkCountingRenderer", false, false};
class CountingRenderer : public VindOGLRenderer {
  QB_OBJECT_TYPE_AS(CountingRenderer, &kCountingRendererRecord)

  CountingRenderer(int32_t w, int32_t h) : VindOGLRenderer(w, h) {}
  void DrawTriMesh(TriMesh* mesh) override {
    ++draws[mesh];
    order.push_back(mesh);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLenum unit = 0; unit < 4; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glGetFloatv(GL_TEXTURE_MATRIX, texture_matrices[unit]);
      generating[unit] = glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE;
    }
    glActiveTexture(static_cast<GLenum>(active));
    VindOGLRenderer::DrawTriMesh(mesh);
  }
  std::map<const TriMesh*, int32_t> draws;
  std::vector<const TriMesh*> order;
  // Per unit at the last mesh drawn: the texture matrix, and whether
  // coordinates are generated.
  GLfloat texture_matrices[4][16] = {};
  bool generating[4] = {};

 protected:
  ~CountingRenderer() override = default;
};
[[maybe_unused]] bool CountingRenderer::EnrollFactory() { return false; }

class EffectDrawTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    renderer_ = counting_ = new CountingRenderer(kSize, kSize);
    counting_->InitializeCapabilities();
    // x from 0 to 4 and y from -2 to 2 across the window (16 pixels a
    // unit), z from 4 (nearest) to -4.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, -2.0, 2.0, -4.0, 4.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    // No culling and no depth test unless a draw sets them: the meshes here
    // resolve no states.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
    renderer_->ClearAll();
    renderer_->SetCamera(camera_.Get());
    stack_depth_ = Integer(GL_MODELVIEW_STACK_DEPTH);
    texture_stack_depth_ = Integer(GL_TEXTURE_STACK_DEPTH);
    projection_stack_depth_ = Integer(GL_PROJECTION_STACK_DEPTH);
  }
  void TearDown() override {
    ExpectCleanState();
    RendererWindowTest::TearDown();
  }

  // The tree drawn as a frame draws it, under a context of its own.
  void DrawFrame(Node* root) {
    root->RefreshWorldTransform(0.0f);
    PlayerContext context;
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(root);
  }

  // What every effect draw leaves behind.
  void ExpectCleanState() {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(On(GL_BLEND));
    EXPECT_FALSE(On(GL_STENCIL_TEST));
    EXPECT_FALSE(On(GL_CLIP_PLANE0));
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    for (GLenum unit = 0; unit < GLenum(renderer_->textureUnitCount); ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      for (GLenum generation : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
        EXPECT_FALSE(On(generation)) << "unit " << unit;
      }
    }
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), stack_depth_);
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), texture_stack_depth_);
    EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), projection_stack_depth_);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(renderer_->reversedCulling);
    EXPECT_FALSE(renderer_->reflectionInProgress);
  }

  static GLint StencilAt(int x, int y) {
    GLubyte value = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
    return value;
  }

  CountedRef<Camera> camera_{new Camera};
  CountingRenderer* counting_ = nullptr;
  GLint stack_depth_ = 0;
  GLint texture_stack_depth_ = 0;
  GLint projection_stack_depth_ = 0;
};

TEST_F(EffectDrawTest, AShadowMarksItsPlaneWithItsStencilValueAndDrawsNoShadow) {
  ASSERT_TRUE(renderer_->stencilBuffer);
  CountedRef<TriMesh> plane = FacingQuad(kRed, Vector3f(1.0f, 0.0f, 0.0f), 0.75f);
  CountedRef<TriMesh> caster = FacingQuad(kGreen, Vector3f(3.0f, 0.0f, 0.5f));
  CountedRef<Node> root(new Node);
  root->InsertChild(plane.Get());
  root->InsertChild(caster.Get());
  auto shadow = CountedRef<PlanarShadow>(new PlanarShadow(caster.Get(), plane.Get(), new PointLight));
  shadow->stencilValue = 77;
  root->InsertChild(shadow.Get());
  DrawFrame(root.Get());
  // The plane covers x 0.25 to 1.75 (pixels 4 to 28), the caster x 2.5 to
  // 3.5 (pixels 40 to 56), both y -0.5 to 0.5 at least.
  EXPECT_EQ(StencilAt(16, 32), 77);
  EXPECT_EQ(StencilAt(48, 32), 0);
  EXPECT_EQ(StencilAt(16, 60), 0);
  EXPECT_TRUE(Near(PixelAt(16, 32), kRed));
  EXPECT_TRUE(Near(PixelAt(48, 32), kGreen));
  EXPECT_TRUE(Near(PixelAt(32, 32), kBlue));
  EXPECT_TRUE(plane->forceCull && caster->forceCull);

  // Without stencil bits: the plane, then the casters, no mark.
  renderer_->ClearAll();
  renderer_->stencilBuffer = false;
  counting_->draws.clear();
  counting_->order.clear();
  DrawFrame(root.Get());
  EXPECT_EQ(counting_->order, (std::vector<const TriMesh*>{plane.Get(), caster.Get()}));
  EXPECT_EQ(StencilAt(16, 32), 0);
  EXPECT_TRUE(Near(PixelAt(16, 32), kRed));
  EXPECT_TRUE(Near(PixelAt(48, 32), kGreen));
  EXPECT_EQ(counting_->draws[plane.Get()], 1);
  EXPECT_EQ(counting_->draws[caster.Get()], 1);
}

// A mirror tilted 45 degrees back (normal (0, 1, 1) / sqrt 2), 1.5 units
// square around its origin, and over it a flat green quad facing down that
// the camera (looking along -z) sees only edge-on.
struct MirrorScene {
  CountedRef<Node> root{new Node};
  CountedRef<Node> mirror_frame{new Node};
  CountedRef<TriMesh> plane = QuadThrough(
      kRed, {Vector3f(-0.75f, -0.75f, 0.75f), Vector3f(0.75f, -0.75f, 0.75f), Vector3f(0.75f, 0.75f, -0.75f),
             Vector3f(-0.75f, 0.75f, -0.75f)});
  CountedRef<TriMesh> object = QuadThrough(
      kGreen, {Vector3f(1.75f, 1.75f, 0.5f), Vector3f(2.25f, 1.75f, 0.5f), Vector3f(2.25f, 1.75f, 1.0f),
               Vector3f(1.75f, 1.75f, 1.0f)});
  CountedRef<PlanarReflection> mirror;

  explicit MirrorScene(float reflectance) {
    mirror_frame->InsertChild(plane.Get());
    root->InsertChild(mirror_frame.Get());
    root->InsertChild(object.Get());
    mirror = new PlanarReflection(object.Get(), plane.Get(), reflectance);
    root->InsertChild(mirror.Get());
  }
};

TEST_F(EffectDrawTest, AMovedMirrorReflectsTheObjectsInFrontOfIt) {
  ASSERT_TRUE(renderer_->stencilReflections);
  // An uneven reflectance, so that swapped blend factors show.
  MirrorScene scene(0.3f);
  // Moved to the middle and off its plane by 1 / sqrt 2: the plane y + z = 1.
  scene.mirror_frame->localTranslate = Vector3f(2.0f, 0.5f, 0.5f);
  DrawFrame(scene.root.Get());
  // The object's points (x, 1.75, z) land at (x, 1 - z, -0.75): x 1.75 to
  // 2.25, y 0 to 0.5, pixels 28 to 36 and 32 to 40. There the plane is
  // blended over the reflection by 1 - 0.3 to 0.3; elsewhere on the mirror
  // it is red.
  EXPECT_TRUE(Near(PixelAt(32, 36), Rgb{178, 77, 0}));
  EXPECT_TRUE(Near(PixelAt(32, 48), kRed));
  EXPECT_TRUE(Near(PixelAt(23, 36), kRed));
  // Off the mirror: the background; the object itself is seen edge-on.
  EXPECT_TRUE(Near(PixelAt(32, 60), kBlue));
  EXPECT_TRUE(Near(PixelAt(8, 36), kBlue));
  // Every stencil mark was inverted away from 0 or cleared by the blend.
  EXPECT_EQ(StencilAt(8, 36), 0);

  // Left unmoved (the plane y + z = 0 through the origin) the reflection
  // would land at y -1 to -0.5, off this mirror.
  renderer_->ClearAll();
  scene.mirror_frame->localTranslate = Vector3f(2.0f, 0.0f, 0.0f);
  DrawFrame(scene.root.Get());
  EXPECT_TRUE(Near(PixelAt(32, 36), kRed));
}

// The stencil mark is drawn with the plane's own states, its depth settings
// after them: the plane's z-buffer state (no depth test) cannot make the
// mark cover what stands in front of the mirror, which keeps its colour,
// and the plane, wound away from the camera, marks through its own
// culling state.
TEST_F(EffectDrawTest, AnObjectInFrontOfAMirrorWithItsOwnDepthStateKeepsItsColour) {
  ASSERT_TRUE(renderer_->stencilReflections);
  const Rgb yellow{255, 255, 0};
  CountedRef<Node> root(new Node);
  CountedRef<ZBufferState> depth(new ZBufferState);
  depth->enabled = true;
  depth->write = true;
  depth->compare = CompareFunction::LEQUAL;
  root->AttachState(depth.Get());
  // In front (z 1) over the plane's left half; the reflected object beside it.
  CountedRef<TriMesh> in_front = FacingQuad(yellow, Vector3f(1.25f, 0.0f, 1.0f), 0.25f);
  CountedRef<TriMesh> plane = QuadThrough(kRed, {Vector3f(0.5f, -1.5f, 0.0f), Vector3f(0.5f, 1.5f, 0.0f),
                                                  Vector3f(3.5f, 1.5f, 0.0f), Vector3f(3.5f, -1.5f, 0.0f)});
  CountedRef<ZBufferState> plane_depth(new ZBufferState);
  plane_depth->enabled = false;
  plane_depth->write = true;
  plane->AttachState(plane_depth.Get());
  CountedRef<CullState> both_sides(new CullState);
  both_sides->enabled = false;
  plane->AttachState(both_sides.Get());
  CountedRef<TriMesh> reflected = FacingQuad(kGreen, Vector3f(2.75f, 0.0f, 0.5f), 0.25f);
  root->InsertChild(in_front.Get());
  root->InsertChild(plane.Get());
  root->InsertChild(reflected.Get());
  root->InsertChild(new PlanarReflection(reflected.Get(), plane.Get(), 0.3f));
  root->RefreshWorldTransform(0.0f);
  Spatial::GatherRenderStates(nullptr, root.Get());
  DrawFrame(root.Get());
  // The object in front covers pixels 16 to 24 across and 28 to 36 up.
  EXPECT_TRUE(Near(PixelAt(20, 32), yellow));
  EXPECT_EQ(StencilAt(20, 32), 0);
  // The bare mirror beside it is the plane, the reflected object is itself.
  EXPECT_TRUE(Near(PixelAt(32, 48), kRed));
  EXPECT_TRUE(Near(PixelAt(44, 32), kGreen));
}

TEST_F(EffectDrawTest, WithoutStencilReflectionsTheMirrorDrawsPlainly) {
  MirrorScene scene(0.5f);
  scene.mirror_frame->localTranslate = Vector3f(2.0f, 0.5f, 0.5f);
  renderer_->stencilReflections = false;
  DrawFrame(scene.root.Get());
  EXPECT_TRUE(Near(PixelAt(32, 36), kRed));
  EXPECT_EQ(counting_->draws[scene.plane.Get()], 1);
  EXPECT_EQ(counting_->draws[scene.object.Get()], 1);
}

TEST_F(EffectDrawTest, AMirrorSeenInAMirrorDrawsOnceWithoutAReflectionOfItsOwn) {
  ASSERT_TRUE(renderer_->stencilReflections);
  MirrorScene outer(0.5f);
  outer.mirror_frame->localTranslate = Vector3f(2.0f, 0.5f, 0.5f);
  // The outer mirror reflects a group that holds a second mirror.
  CountedRef<Node> group(new Node);
  CountedRef<TriMesh> inner_plane = FacingQuad(kRed, Vector3f(3.5f, -1.5f, 0.0f), 0.25f);
  CountedRef<TriMesh> inner_object = FacingQuad(kGreen, Vector3f(3.5f, -1.5f, 0.5f), 0.1f);
  group->InsertChild(inner_plane.Get());
  group->InsertChild(inner_object.Get());
  auto inner = CountedRef<PlanarReflection>(new PlanarReflection(inner_object.Get(), inner_plane.Get(), 0.5f));
  group->InsertChild(inner.Get());
  outer.root->InsertChild(group.Get());
  outer.root->RemoveChild(outer.mirror.Get());
  outer.mirror.Reset();
  auto outer_mirror = CountedRef<PlanarReflection>(new PlanarReflection(group.Get(), outer.plane.Get(), 0.5f));
  outer.root->InsertChild(outer_mirror.Get());
  DrawFrame(outer.root.Get());
  // Seen in the outer mirror, the inner one draws its objects and its
  // plane once; drawn for itself afterwards, it marks, pushes back and
  // blends its plane and draws its objects reflected and plainly.
  EXPECT_EQ(counting_->draws[inner_object.Get()], 1 + 2);
  EXPECT_EQ(counting_->draws[inner_plane.Get()], 1 + 3);
  EXPECT_EQ(counting_->draws[outer.plane.Get()], 3);
}

TEST_F(EffectDrawTest, TheBumpPassTurnsEachMeshsColoursIntoLightVectors) {
  ASSERT_TRUE(renderer_->dot3BumpMapping);
  CountedRef<TriMesh> mesh = FacingQuad(kGreen, Vector3f(2.0f, 0.0f, 0.0f));
  CountedRef<Node> root(new Node);
  root->InsertChild(mesh.Get());
  auto bump = CountedRef<BumpMap>(new BumpMap);
  bump->SetObjects(mesh.Get());
  auto* light = new DirectionalLight;
  light->direction = Vector3f(0.0f, 0.0f, -1.0f);
  bump->SetLight(light);
  auto* multiply = new BlendingState;
  multiply->srcFunc = BlendingState::DST_COLOR;
  multiply->dstFunc = BlendingState::ZERO;
  bump->SetAlphaState(multiply);
  root->InsertChild(bump.Get());
  DrawFrame(root.Get());
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ((*mesh->colors)[i], ColorRGB(0.5f, 0.5f, 1.0f)) << i;
  EXPECT_EQ(renderer_->passMode, Renderer::NORMAL_PASS);
  EXPECT_EQ(renderer_->bumpNode, nullptr);
  // Pass 1 draws the vectors; pass 2 multiplies the same colours over them.
  EXPECT_TRUE(Near(PixelAt(32, 32), Rgb{64, 64, 255}));
  EXPECT_EQ(counting_->draws[mesh.Get()], 2);
}

// An image of one texel: its bind makes (once) and binds a 1 x 1 texture of
// that colour on the active unit.
inline constexpr TypeRecord kSolidImageRecord{TypeRecordAt(TypeIndex::Image), "OvkSolidImage", false, false};
class SolidImage : public Image {
  QB_OBJECT_TYPE_AS(SolidImage, &kSolidImageRecord)

  explicit SolidImage(const std::array<uint8_t, 3>& texel) : texel_(texel) {}

  int32_t BindTexture(uint8_t* created) override {
    *created = name_ == 0;
    if (name_ == 0) glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    if (*created) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel_.data());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    return BOUND;
  }

 protected:
  ~SolidImage() override { glDeleteTextures(1, &name_); }

 private:
  std::array<uint8_t, 3> texel_;
  GLuint name_ = 0;
};
[[maybe_unused]] bool SolidImage::EnrollFactory() { return false; }

CountedRef<Texture> SolidTexture(const std::array<uint8_t, 3>& texel) {
  CountedRef<Texture> texture(new Texture);
  texture->SetImage(new SolidImage(texel));
  return texture;
}

// A flat normal map, every texel (0.5, 0.5, 1) straight up, under a bump map
// built from parts and lit from 0 or 60 degrees off the normal. The quad's own
// white texture replaces its colour in the second pass, so what shows is the
// first pass alone: the dot3 of the light vectors with the map, cos(angle).
TEST_F(EffectDrawTest, AFlatNormalMapShowsTheCosineOfTheLightsAngle) {
  ASSERT_TRUE(renderer_->dot3BumpMapping);
  const float rad = 3.14159265f / 180.0f;
  const struct {
    float degrees;
    bool modulated;
    int expected;
  } cases[] = {{0.0f, false, 255}, {60.0f, false, 128}, {0.0f, true, 255}, {60.0f, true, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees, modulated " << c.modulated);
    CountedRef<TriMesh> quad = FacingQuad(kGreen, Vector3f(2.0f, 0.0f, 0.0f), 1.0f);
    quad->bumpTextures = quad->textures[0];
    CountedRef<TextureState> own(new TextureState);
    CountedRef<Texture> white = SolidTexture({255, 255, 255});
    own->SetTexture(0, white.Get());
    quad->AttachState(own.Get());
    auto* light = new DirectionalLight;
    // Towards the light: tilted from +z to +x, along the quad's tangent.
    light->direction = -Vector3f(std::sin(c.degrees * rad), 0.0f, std::cos(c.degrees * rad));
    light->diffuse = ColorRGB(1.0f, 1.0f, 1.0f);
    CountedRef<Node> root(new Node);
    root->InsertChild(quad.Get());
    root->InsertChild(new BumpMap(quad.Get(), SolidTexture({128, 128, 255}).Get(), light, c.modulated));
    Spatial::GatherRenderStates(nullptr, root.Get());
    renderer_->ClearAll();
    counting_->draws.clear();
    DrawFrame(root.Get());
    EXPECT_EQ(counting_->draws[quad.Get()], 2);
    const int v = c.expected;
    EXPECT_TRUE(Near(PixelAt(32, 32), Rgb{v, v, v})) << int(PixelAt(32, 32)[0]);
    EXPECT_TRUE(Near(PixelAt(8, 32), kBlue));
    ExpectCleanState();
  }
}

TEST_F(EffectDrawTest, AGlossDrawFreesOnlyItsUnitAndLeavesBlendingOff) {
  CountedRef<TriMesh> mesh = FacingQuad(kGreen, Vector3f(2.0f, 0.0f, 0.0f));
  CountedRef<Node> root(new Node);
  root->InsertChild(mesh.Get());
  auto gloss = CountedRef<GlossMap>(new GlossMap);
  gloss->SetObjects(mesh.Get());
  gloss->SetTextureState(new TextureState);
  gloss->SetAlphaState(new BlendingState);
  gloss->textureUnit = 1;
  root->InsertChild(gloss.Get());
  renderer_->textureUnitMask = 4;
  DrawFrame(root.Get());
  EXPECT_EQ(renderer_->textureUnitMask, 4);
  EXPECT_EQ(renderer_->passMode, Renderer::NORMAL_PASS);
  EXPECT_FALSE(renderer_->blendingLock);
  EXPECT_EQ(counting_->draws[mesh.Get()], 2);
  renderer_->textureUnitMask = 0;
}

// A gloss map built from parts, its texture on unit 1: the second pass
// shows the gloss texel (replacing on its unit) added over the first pass's
// vertex colour (blend one, source alpha 1). With unit 1 already reserved
// the second pass draws without it and the reservation stays.
TEST_F(EffectDrawTest, AGlossMapFromPartsAddsItsTexturedPassOverTheFirst) {
  const struct {
    int32_t busy;
    Rgb expected;
  } cases[] = {{0, Rgb{128, 255, 128}}, {2, kGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy);
    CountedRef<TriMesh> mesh = FacingQuad(kGreen, Vector3f(2.0f, 0.0f, 0.0f));
    CountedRef<Node> root(new Node);
    root->InsertChild(mesh.Get());
    root->InsertChild(new GlossMap(mesh.Get(), SolidTexture({128, 0, 128}).Get(), 1));
    Spatial::GatherRenderStates(nullptr, root.Get());
    renderer_->ClearAll();
    counting_->draws.clear();
    renderer_->textureUnitMask = c.busy;
    DrawFrame(root.Get());
    EXPECT_EQ(renderer_->textureUnitMask, c.busy);
    EXPECT_EQ(renderer_->passMode, Renderer::NORMAL_PASS);
    EXPECT_EQ(counting_->draws[mesh.Get()], 2);
    EXPECT_TRUE(Near(PixelAt(32, 32), c.expected));
    EXPECT_TRUE(Near(PixelAt(8, 32), kBlue));
    ExpectCleanState();
    renderer_->textureUnitMask = 0;
  }
}

// The projection draws on the highest free unit, its texture matrix taking
// the projector frustum's clip range -1 … 1 onto texture coordinates 0 … 1:
// the near plane's lower-left corner lands on (0, 0), its upper-right on
// (1, 1) and its centre on (0.5, 0.5). With every unit busy nothing draws.
TEST_F(EffectDrawTest, AProjectionMapsTheProjectorsClipRangeOntoTheTexture) {
  ASSERT_GT(renderer_->textureUnitCount, 1);
  CountedRef<TriMesh> mesh = FacingQuad(kGreen, Vector3f(2.0f, 0.0f, 0.0f));
  CountedRef<Camera> projector(new Camera);
  const float near = 1.0f, far = 10.0f, left = -0.5f, right = 1.5f, top = 0.75f, bottom = -0.25f;
  projector->SetFrustum(near, far, left, right, top, bottom);
  CountedRef<TextureProjector> projection(new TextureProjector(mesh.Get(), projector.Get(), new Texture));
  CountedRef<Node> root(new Node);
  root->InsertChild(projection.Get());
  renderer_->textureUnitMask = 0;
  DrawFrame(root.Get());
  ASSERT_EQ(counting_->draws[mesh.Get()], 1);
  const int32_t top_unit = std::min(renderer_->textureUnitCount, Renderer::kMaxTextureUnits) - 1;
  for (int32_t unit = 0; unit < 4; ++unit) EXPECT_EQ(counting_->generating[unit], unit == top_unit) << unit;
  EXPECT_EQ(renderer_->textureUnitMask, 0) << "the unit is freed again";
  EXPECT_EQ(projection->GetTextureState()->GetTextureCount(), 0) << "the texture rides only while applied";

  const GLfloat* m = counting_->texture_matrices[top_unit];  // column-major
  auto mapped = [&](float x, float y, float z) {
    const float s = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float t = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float q = m[3] * x + m[7] * y + m[11] * z + m[15];
    return std::array<float, 2>{s / q, t / q};
  };
  const struct {
    float x, y, s, t;
  } corners[] = {{left, bottom, 0.0f, 0.0f}, {right, top, 1.0f, 1.0f}, {(left + right) / 2, (top + bottom) / 2, 0.5f, 0.5f}};
  for (const auto& c : corners) {
    const std::array<float, 2> st = mapped(c.x, c.y, -near);
    EXPECT_NEAR(st[0], c.s, 1e-5f) << c.x << ", " << c.y;
    EXPECT_NEAR(st[1], c.t, 1e-5f) << c.x << ", " << c.y;
  }

  renderer_->textureUnitMask = (1 << Renderer::kMaxTextureUnits) - 1;
  DrawFrame(root.Get());
  EXPECT_EQ(counting_->draws[mesh.Get()], 1) << "every unit busy: nothing drawn";
  EXPECT_EQ(renderer_->textureUnitMask, (1 << Renderer::kMaxTextureUnits) - 1);
  renderer_->textureUnitMask = 0;
}

}  // namespace
