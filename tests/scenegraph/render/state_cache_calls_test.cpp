// What the OpenGL renderer issues for two textured, lit cubes drawn in one
// tree: the second cube's draw sets no state, the next frame starts over,
// and the pixels match cubes drawn each from a cache that knows nothing.
// Then the cache against code that changes the library behind it: inside
// a seam draw, under colour tracking, in a CgFX pass, in an image bind that
// makes a texture or draws a tree with a renderer of its own, and between
// frames as a 2D layer does. The second cube still finds every state it
// needs, read back while it draws. Cubes that track vertex colours leave
// the cube after them its own material, whatever it tracks. Last, fields of
// the shared states written directly between two draws of one frame, once
// the repeated states are left out: the next cube draws with the new values.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/gl_state_cache.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/renderer_window.h"
#include "tests/scenegraph/render/texels.h"
#include "tests/support/gl_call_recorder.h"
#include "tests/support/recording_effect_state.h"
#include "tests/support/standin_effect.h"

namespace {

using test_support::StandInEffectImportable;
using test_support::StandInFiles;

inline constexpr TypeRecord kCacheImageRecord{TypeRecordAt(TypeIndex::Image), "OvkCacheImage", false, false};

// An image whose bind makes the test's texture current, as outside code:
// its calls are not the renderer's and stay out of the recording.
class CacheImage : public Image {
  QB_OBJECT_TYPE_AS(CacheImage, &kCacheImageRecord)

  explicit CacheImage(GLuint texture_name) : name(texture_name) {}

  int32_t BindTexture(uint8_t* created) override {
    gl_calls::Paused outside;
    if (result == BOUND) glBindTexture(GL_TEXTURE_2D, name);
    if (on_bind) on_bind();
    *created = create;
    return result;
  }

  GLuint name;
  uint8_t create = 0;
  int32_t result = BOUND;
  std::function<void()> on_bind;

 protected:
  ~CacheImage() override = default;
};

// A 2 x 2 texture of light colours, so that lit and unlit differ.
GLuint MakeTexels() {
  const uint8_t texels[12] = {255, 200, 200, 200, 255, 200, 200, 200, 255, 255, 255, 255};
  return MakeTexture2x2(texels);
}

// A cube of side 1 with a normal and texture coordinates at each corner.
CountedRef<TriMesh> Cube() {
  static constexpr float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static constexpr int32_t kIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                           3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(8));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(8));
  CountedRef<SmartVector2fDataContainer> uv(new SmartVector2fDataContainer(8));
  for (int32_t i = 0; i < 8; ++i) {
    const float* c = kCorners[i];
    (*vertices)[i] = Vector3f(0.5f * c[0], 0.5f * c[1], 0.5f * c[2]);
    Vector3f n(c[0], c[1], c[2]);
    n.Normalize();
    (*normals)[i] = n;
    (*uv)[i] = Vector2f(0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]);
  }
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(36));
  for (int32_t i = 0; i < 36; ++i) (*indices)[i] = kIndices[i];
  CountedRef<TriMesh> cube(new TriMesh(8, vertices.Get(), normals.Get(), nullptr, uv.Get(), 12, indices.Get()));
  cube->localRotate = Quaternion::FromAxisAngle(0.6f, Vector3f(0.6f, 0.8f, 0.0f));
  return cube;
}

// The library state a cube's draw depends on, read while it draws.
std::vector<double> Snapshot() {
  std::vector<double> values;
  auto integer = [&](GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    values.push_back(v);
  };
  auto floats = [&](auto get, GLenum target, GLenum name, int count) {
    std::array<GLfloat, 16> v{};
    get(target, name, v.data());
    values.insert(values.end(), v.begin(), v.begin() + count);
  };
  for (GLenum name : {GL_ACTIVE_TEXTURE_ARB, GL_CLIENT_ACTIVE_TEXTURE_ARB, GL_MATRIX_MODE, GL_TEXTURE_BINDING_2D,
                      GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK, GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_SHADE_MODEL}) {
    integer(name);
  }
  for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE,
                            GL_COLOR_MATERIAL, GL_ALPHA_TEST, GL_FOG, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,
                            GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY}) {
    values.push_back(glIsEnabled(capability));
  }
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  values.push_back(env);
  for (GLenum name : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MAG_FILTER}) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    values.push_back(v);
  }
  floats([](GLenum f, GLenum n, GLfloat* v) { glGetMaterialfv(f, n, v); }, GL_FRONT, GL_DIFFUSE, 4);
  floats([](GLenum f, GLenum n, GLfloat* v) { glGetMaterialfv(f, n, v); }, GL_FRONT, GL_AMBIENT, 4);
  floats([](GLenum l, GLenum n, GLfloat* v) { glGetLightfv(l, n, v); }, GL_LIGHT0, GL_DIFFUSE, 4);
  floats([](GLenum l, GLenum n, GLfloat* v) { glGetLightfv(l, n, v); }, GL_LIGHT0, GL_POSITION, 4);
  floats([](GLenum, GLenum n, GLfloat* v) { glGetFloatv(n, v); }, 0, GL_LIGHT_MODEL_AMBIENT, 4);
  floats([](GLenum, GLenum n, GLfloat* v) { glGetFloatv(n, v); }, 0, GL_MODELVIEW_MATRIX, 16);
  return values;
}

class StateCacheTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    ASSERT_GT(renderer_->textureUnitCount, 1);
    UseFourUnitView();
    renderer_->SetCamera(camera_.Get());
    renderer_->ApplyDefaultStates();
    texels_ = MakeTexels();
    importable_ = new StandInEffectImportable("passes.fx");
    files_.Add(importable_);
    BuildScene();
  }
  void TearDown() override {
    gl_calls::Stop();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDeleteTextures(1, &texels_);
    RendererWindowTest::TearDown();
  }

  // Leading cubes at x 1, then the second cube at x 3, under one node with
  // the lit, textured states; the last leading cube draws through a probe,
  // an optional disturbance and the model effect, the others through a
  // probe and the model effect.
  void BuildScene(size_t leading = 1) {
    root_ = new Node;
    cubes_.assign(leading + 1, nullptr);
    snapshots_.assign(leading + 1, {});
    for (size_t i = 0; i <= leading; ++i) {
      cubes_[i] = Cube();
      cubes_[i]->localTranslate = Vector3f(i == leading ? 3.0f : 1.0f, 0.0f, 0.0f);
      CountedRef<RecordingEffectState> probe(new RecordingEffectState);
      probe->on_draw = [this, i] { snapshots_[i] = Snapshot(); };
      cubes_[i]->AddEffect(probe.Get());
      if (i + 1 == leading) {
        disturbance_ = new RecordingEffectState;
        cubes_[i]->AddEffect(disturbance_.Get());
      }
      cubes_[i]->AddEffect(new EffectModel);
      root_->InsertChild(cubes_[i].Get());
    }
    zbuffer_ = new ZBufferState;
    zbuffer_->enabled = true;
    zbuffer_->write = true;
    zbuffer_->compare = CompareFunction::LESS;
    root_->AttachState(zbuffer_.Get());
    light_ = new DirectionalLight;
    light_->direction = Vector3f(0.3f, -0.4f, -1.0f);
    light_->diffuse = ColorRGB(0.9f, 0.8f, 0.7f);
    CountedRef<LightState> lights(new LightState);
    lights->AttachLight(light_.Get());
    root_->AttachState(lights.Get());
    material_ = new MaterialState;
    material_->alpha = 0.0f;
    material_->diffuse = ColorRGB(1.0f, 0.9f, 0.8f);
    material_->ambient = ColorRGB(0.3f, 0.3f, 0.3f);
    root_->AttachState(material_.Get());
    texture_ = new Texture;
    image_ = new CacheImage(texels_);
    texture_->SetImage(image_);
    CountedRef<TextureState> textures(new TextureState);
    textures->SetTexture(0, texture_.Get());
    root_->AttachState(textures.Get());
    Refresh();
  }
  void Refresh() {
    root_->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, root_.Get());
  }

  void Draw(Spatial* spatial) {
    PlayerContext context;
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(spatial);
  }
  // The calls of one frame of the whole tree.
  std::vector<gl_calls::Call> RecordedFrame() {
    gl_calls::Start();
    Draw(root_.Get());
    gl_calls::Stop();
    return gl_calls::Recorded();
  }
  void Clear() {
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer_->ClearAll();
  }
  static std::vector<uint8_t> Frame() {
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The second cube's half of the window.
  static std::vector<uint8_t> RightHalf(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> half;
    for (int y = 0; y < kSize; ++y) {
      const auto row = frame.begin() + std::ptrdiff_t(y) * kSize * 3;
      half.insert(half.end(), row + kSize / 2 * 3, row + kSize * 3);
    }
    return half;
  }

 public:
  // The rows of the tests arrange the scene through these.
  // The last leading cube for 0, the one before it for 1.
  TriMesh* LeadingCube(size_t back) const { return cubes_[cubes_.size() - 2 - back].Get(); }
  CountedRef<Camera> camera_{new Camera};
  GLuint texels_ = 0;
  StandInFiles files_;
  StandInEffectImportable* importable_ = nullptr;
  CountedRef<Node> root_;
  std::vector<CountedRef<TriMesh>> cubes_;
  CountedRef<RecordingEffectState> disturbance_;
  CountedRef<ZBufferState> zbuffer_;
  CountedRef<DirectionalLight> light_;
  CountedRef<MaterialState> material_;
  CountedRef<Texture> texture_;
  CacheImage* image_ = nullptr;
  std::vector<std::vector<double>> snapshots_;
};

std::vector<std::string> NamesOf(const std::vector<gl_calls::Call>& calls, size_t from, size_t to) {
  std::vector<std::string> names;
  for (size_t i = from; i < to && i < calls.size(); ++i) names.push_back(calls[i].name);
  return names;
}

std::vector<size_t> DrawsIn(const std::vector<gl_calls::Call>& calls) {
  std::vector<size_t> draws;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == "glDrawElements") draws.push_back(i);
  return draws;
}

bool Has(const std::vector<gl_calls::Call>& calls, size_t to, const std::string& name, double first) {
  for (size_t i = 0; i < to; ++i)
    if (calls[i].name == name && !calls[i].arguments.empty() && calls[i].arguments[0] == first) return true;
  return false;
}

TEST_F(StateCacheTest, TheSecondCubeIssuesOnlyItsDraw) {
  Clear();
  gl_calls::Start();
  Draw(root_.Get());
  gl_calls::Stop();
  const std::vector<gl_calls::Call> frame = gl_calls::Recorded();
  const std::vector<uint8_t> cached = Frame();

  const std::vector<size_t> draws = DrawsIn(frame);
  ASSERT_EQ(draws.size(), 2u);
  // The first cube sets what it needs: the recording sees the renderer.
  // Colour tracking is switched off although the library was asked whether
  // it is on: the answer leaves no call out.
  for (const auto& [name, first] : std::vector<std::pair<std::string, double>>{
           {"glEnable", GL_LIGHTING}, {"glEnable", GL_TEXTURE_2D}, {"glEnable", GL_DEPTH_TEST},
           {"glDisable", GL_COLOR_MATERIAL},
           {"glMaterialfv", GL_FRONT}, {"glLightfv", GL_LIGHT0}, {"glTexEnvi", GL_TEXTURE_ENV},
           {"glTexParameteri", GL_TEXTURE_2D}, {"glEnableClientState", GL_NORMAL_ARRAY}}) {
    EXPECT_TRUE(Has(frame, draws[0], name, first)) << name << " " << first;
  }
  // Between the draws: the first cube's buffer unbound (the first time
  // only) and its matrix popped, the second's pushed and multiplied, its
  // arrays pointed at. No state call.
  const std::set<std::string> draw_calls{"glBindBufferARB", "glPopMatrix", "glPushMatrix", "glMultMatrixf", "glVertexPointer",
                                         "glNormalPointer", "glTexCoordPointer"};
  for (const std::string& name : NamesOf(frame, draws[0] + 1, draws[1])) {
    EXPECT_TRUE(draw_calls.count(name)) << name << " between the two draws";
  }
  EXPECT_EQ(NamesOf(frame, draws[0] + 1, draws[1]),
            (std::vector<std::string>{"glBindBufferARB", "glPopMatrix", "glPushMatrix", "glMultMatrixf", "glVertexPointer",
                                      "glNormalPointer", "glTexCoordPointer"}));

  // The next frame knows nothing from this one: the same calls again.
  gl_calls::Start();
  Draw(root_.Get());
  gl_calls::Stop();
  EXPECT_EQ(NamesOf(gl_calls::Recorded(), 0, gl_calls::Recorded().size()), NamesOf(frame, 0, frame.size()));

  // Each cube from a cache that knows nothing draws the same picture.
  Clear();
  Draw(cubes_[0].Get());
  Draw(cubes_[1].Get());
  const std::vector<uint8_t> fresh = Frame();
  EXPECT_EQ(cached, fresh);
  // And the picture shows both cubes, lit and textured (not black, not flat).
  const auto at = [&](int x, int y) { return cached[size_t(y * kSize + x) * 3]; };
  EXPECT_GT(at(16, 32), 40);
  EXPECT_GT(at(48, 32), 40);
}

// A picture's bind (as one imported from a file binds: its texture's
// filter and wrap reset) leaves every other state known: the second cube's
// own picture brings its bind's parameters and nothing else.
TEST_F(StateCacheTest, APicturesBindLeavesTheOtherStatesKnown) {
  CountedRef<Texture> own(new Texture);
  auto* picture = new CacheImage(texels_);
  picture->create = Image::BIND_PARAMETERS;
  picture->on_bind = [] {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  };
  own->SetImage(picture);
  CountedRef<TextureState> textures(new TextureState);
  textures->SetTexture(0, own.Get());
  cubes_[1]->AttachState(textures.Get());
  Refresh();

  Clear();
  const std::vector<gl_calls::Call> frame = RecordedFrame();
  const std::vector<uint8_t> cached = Frame();
  const std::vector<size_t> draws = DrawsIn(frame);
  ASSERT_EQ(draws.size(), 2u);
  const std::set<std::string> allowed{"glBindBufferARB", "glPopMatrix",     "glPushMatrix",    "glMultMatrixf",
                                      "glVertexPointer", "glNormalPointer", "glTexCoordPointer", "glTexParameteri",
                                      "glTexParameterfv"};
  size_t parameters = 0;
  for (const std::string& name : NamesOf(frame, draws[0] + 1, draws[1])) {
    EXPECT_TRUE(allowed.count(name)) << name << " between the two draws";
    parameters += name.rfind("glTexParameter", 0) == 0;
  }
  EXPECT_GT(parameters, 0u) << "the bind's parameters are set again";

  Clear();
  Draw(cubes_[0].Get());
  Draw(cubes_[1].Get());
  EXPECT_EQ(cached, Frame());
}

// An effect that pushes the enable, lighting, line and current groups
// through the seam and changes them behind it leaves the renderer knowing
// every other group after the pop: the second cube sets its lighting again,
// not its texture, depth or hints.
TEST_F(StateCacheTest, AnAttributePopForgetsOnlyThePushedGroups) {
  BuildScene(2);
  disturbance_->on_draw = [] {
    DrawingSeam* seam = DrawingSeam::Current();
    seam->PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kLineBit |
                         DrawingSeam::kCurrentBit);
    {
      gl_calls::Paused outside;
      glDisable(GL_LIGHTING);
      glShadeModel(GL_FLAT);
      glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    }
    seam->PopAttributes();
  };
  Clear();
  const std::vector<gl_calls::Call> frame = RecordedFrame();
  const std::vector<uint8_t> cached = Frame();
  const std::vector<size_t> draws = DrawsIn(frame);
  ASSERT_EQ(draws.size(), 3u);
  const std::vector<std::string> between = NamesOf(frame, draws[1] + 1, draws[2]);
  for (const char* kept : {"glTexEnvi", "glTexParameteri", "glHint", "glDepthFunc", "glDepthMask", "glBindTexture"}) {
    EXPECT_EQ(std::count(between.begin(), between.end(), kept), 0) << kept << " after the pop";
  }
  EXPECT_GT(std::count(between.begin(), between.end(), "glLightfv"), 0) << "the lights set again";

  Clear();
  for (const CountedRef<TriMesh>& cube : cubes_) Draw(cube.Get());
  EXPECT_EQ(cached, Frame());
}

// After a frame, with the cache closed, a unit's environment and its
// texture's parameters land on the unit the texture state selected, not on
// the unit the last frame left selected.
TEST_F(StateCacheTest, ClosedAfterAFrameEachUnitGetsItsOwnEnvironment) {
  Draw(root_.Get());
  CountedRef<Texture> second(new Texture);
  second->SetImage(new CacheImage(texels_));
  second->apply = Texture::ADD;
  // Unit 0 untextured: the first call for a unit is unit 1's.
  CountedRef<TextureState> textures(new TextureState);
  textures->SetTexture(1, second.Get());
  GLint before = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &before);
  renderer_->ApplyTextureState(textures.Get());
  GLint modes[2] = {};
  for (GLenum unit : {0u, 1u}) {
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &modes[unit]);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(modes[0], before);
  EXPECT_EQ(modes[1], GL_ADD);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// After a frame, with the cache closed, the units' records know nothing:
// units without a texture that were switched on behind them go off again.
TEST_F(StateCacheTest, ClosedAfterAFrameUnitsWithoutATextureGoOff) {
  Draw(root_.Get());
  const int32_t units = std::min(renderer_->textureUnitCount, Renderer::kMaxTextureUnits);
  for (int32_t unit = 0; unit < units; ++unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    glEnable(GL_TEXTURE_2D);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  CountedRef<TextureState> empty(new TextureState);
  renderer_->ApplyTextureState(empty.Get());
  for (int32_t unit = 0; unit < units; ++unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// The first cube's own texture, whose image's bind may change anything
// (on_bind) and gives result.
void OwnImage(StateCacheTest& t, int32_t result, std::function<void()> on_bind) {
  CountedRef<Texture> own(new Texture);
  auto* image = new CacheImage(t.texels_);
  image->create = Image::BIND_ANYTHING;
  image->result = result;
  image->on_bind = std::move(on_bind);
  own->SetImage(image);
  CountedRef<TextureState> textures(new TextureState);
  textures->SetTexture(0, own.Get());
  t.LeadingCube(0)->AttachState(textures.Get());
}

TEST_F(StateCacheTest, OutsideChangesAreNeverServedStale) {
  // The second cube drawn alone, from a cache that knows nothing.
  Clear();
  Draw(cubes_[1].Get());
  const std::vector<double> alone = snapshots_[1];
  const std::vector<uint8_t> alone_pixels = RightHalf(Frame());
  ASSERT_FALSE(alone.empty());

  // What a 2D layer, a CgFX pass or an image bind might leave behind.
  const auto raw_changes = [] {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glCullFace(GL_FRONT);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
  };
  // The same through the drawing seam, as an effect draws.
  const auto seam_changes = [] {
    DrawingSeam* seam = DrawingSeam::Current();
    ASSERT_NE(seam, nullptr);
    seam->Disable(DrawingSeam::kLighting);
    seam->Disable(DrawingSeam::kDepthTest);
    seam->Disable(DrawingSeam::kTexture2D);
    seam->Enable(DrawingSeam::kBlend);
    // Colour tracking rewrites the material's diffuse colour.
    seam->ColorMaterial(DrawingSeam::kFront, DrawingSeam::kDiffuse);
    seam->Enable(DrawingSeam::kColorMaterial);
    seam->Color(0.0f, 0.0f, 0.0f, 1.0f);
    seam->Disable(DrawingSeam::kColorMaterial);
    seam->DisableArray(DrawingSeam::kNormalArray);
    seam->DisableArray(DrawingSeam::kTextureCoordArray);
    seam->ActiveTextureUnit(1);
    seam->ClientTextureUnit(1);
    seam->Enable(DrawingSeam::kTexture2D);
    seam->MatrixMode(DrawingSeam::kTexture);
  };

  struct Row {
    const char* label;
    size_t leading;
    std::function<void(StateCacheTest&)> arrange;
    // Two frames, the change between them.
    bool between_frames;
    // The CgFX passes the frame runs: the first cube's alone.
    size_t passes;
  };
  const Row rows[] = {
      {"nothing changes", 1, [](StateCacheTest&) {}, false, 0},
      {"an effect changes it through the seam", 1,
       [&](StateCacheTest& t) { t.disturbance_->on_draw = seam_changes; }, false, 0},
      // The second tracking cube finds tracking on and its material set;
      // its vertex colours and a colour through the seam track into it.
      {"colour tracking rewrites the material as the cubes before draw", 2,
       [](StateCacheTest& t) {
         CountedRef<SmartColorRGBDataContainer> black(new SmartColorRGBDataContainer(8));
         for (int32_t i = 0; i < 8; ++i) (*black)[i] = ColorRGB(0.0f, 0.0f, 0.0f);
         CountedRef<VertexColorState> tracking(new VertexColorState);
         tracking->enabled = true;
         for (size_t i = 0; i < 2; ++i) {
           t.LeadingCube(i)->colors = black;
           t.LeadingCube(i)->AttachState(tracking.Get());
         }
         CountedRef<RecordingEffectState> colour(new RecordingEffectState);
         colour->on_draw = [] { DrawingSeam::Current()->Color(0.0f, 0.0f, 0.0f, 1.0f); };
         t.LeadingCube(0)->AddEffect(colour.Get());
       },
       false, 0},
      {"a CgFX pass changes it", 1,
       [&](StateCacheTest& t) {
         t.importable_->effect.passes = 2;
         t.importable_->effect.on_pass = [&](int32_t) { raw_changes(); };
         CountedRef<CgFXState> cgfx(new CgFXState);
         cgfx->SetName("passes.fx");
         cgfx->SetPlayerLink(1);
         PlayerContext bind;
         bind.InitForExport(&t.files_, nullptr);
         EXPECT_EQ(cgfx->BindPlayerResources(&bind), 0);
         t.LeadingCube(0)->AttachState(cgfx.Get());
       },
       false, 2},
      {"an image bind that makes its texture changes it", 1,
       [&](StateCacheTest& t) { OwnImage(t, Image::BOUND, raw_changes); }, false, 0},
      // It may change anything, and still find nothing to bind.
      {"an image bind that changes it and binds nothing", 1,
       [&](StateCacheTest& t) { OwnImage(t, Image::NOTHING_TO_BIND, raw_changes); }, false, 0},
      // The bind draws a tree with a renderer of its own (as an image of a
      // scene does); the seam's changes after it still reach this cache.
      {"an image bind that draws a tree of its own, then an effect changes it through the seam", 1,
       [&](StateCacheTest& t) {
         OwnImage(t, Image::BOUND, [&t] {
           gl_calls::Paused outside_only;
           CountedRef<VindOGLRenderer> inner(new VindOGLRenderer(kSize, kSize));
           inner->InitializeCapabilities();
           inner->SetCamera(t.camera_.Get());
           CountedRef<TriMesh> mesh = Cube();
           mesh->localTranslate = Vector3f(1.0f, 0.0f, 0.0f);
           mesh->AddEffect(new EffectModel);
           mesh->RefreshWorldTransform(0.0f);
           Spatial::GatherRenderStates(nullptr, mesh.Get());
           inner->DrawSubtree(mesh.Get());
         });
         t.disturbance_->on_draw = seam_changes;
       },
       false, 0},
      {"a 2D layer changes it between frames", 1, [](StateCacheTest&) {}, true, 0},
  };
  // Also with two more cubes in front, so that the change comes while the
  // renderer leaves the repeated states out.
  for (const size_t extra : {size_t(0), size_t(2)})
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SCOPED_TRACE(extra);
    BuildScene(row.leading + extra);
    row.arrange(*this);
    Refresh();
    importable_->effect.Clear();
    Clear();
    Draw(root_.Get());
    if (row.between_frames) {
      raw_changes();
      Clear();
      Draw(root_.Get());
    }
    size_t passes = 0;
    for (const auto& call : importable_->effect.calls) passes += call.operation == "pass";
    EXPECT_EQ(passes, row.passes);
    EXPECT_EQ(snapshots_.back(), alone);
    EXPECT_EQ(RightHalf(Frame()), alone_pixels);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // What the rows left behind must not reach the next one.
    importable_->effect.on_pass = nullptr;
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
  }
}

// Where the snapshot holds the material's diffuse and ambient colours.
constexpr size_t kSnapshotDiffuse = 27, kSnapshotAmbient = 31;

// Tracking makes the material follow the current colour, and the library
// drops a material colour set while tracking follows it; the material state
// comes before the vertex-colour state. Cubes that track colours, before a
// cube that tracks other colours or none, still leave it its own material:
// its state and pixels are those of the cube drawn alone.
TEST_F(StateCacheTest, TrackingCubesBeforeLeaveACubeItsMaterial) {
  enum Kind { kPlain, kBoth, kDiffuse };
  struct Row {
    const char* label;
    std::vector<Kind> leading;
    Kind last;
    // A black colour through the seam after each tracking cube's draw.
    bool colour = true;
    // The leading cubes with a material of their own.
    bool own_material = false;
    // Tracking left on before the frame, with a black colour.
    bool on_before = false;
  };
  const Row rows[] = {
      {"ambient and diffuse tracked by two, then none", {kPlain, kPlain, kBoth, kBoth}, kPlain},
      {"diffuse tracked by two, then none", {kPlain, kDiffuse, kDiffuse}, kPlain},
      {"ambient and diffuse tracked, then diffuse only", {kPlain, kBoth}, kDiffuse},
      {"diffuse tracked, then ambient and diffuse", {kDiffuse}, kBoth},
      {"colour arrays alone between, then none", {kBoth, kPlain, kBoth}, kPlain, false},
      {"cubes of other materials tracked, then none", {kPlain, kBoth, kBoth}, kPlain, true, true},
      {"tracking left on before the frame", {kPlain}, kPlain, false, false, true},
      {"tracking left on before the frame, then diffuse only", {kPlain}, kDiffuse, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    BuildScene(row.leading.size());
    // Lit colours that show the material's ambient and diffuse.
    light_->ambient = ColorRGB(0.6f, 0.6f, 0.6f);
    material_->ambient = ColorRGB(0.6f, 0.5f, 0.4f);
    texture_->apply = Texture::MODULATE;
    const auto track = [this](TriMesh* cube, Kind kind, const ColorRGB& color) {
      if (kind == kPlain) return;
      CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(8));
      for (int32_t i = 0; i < 8; ++i) (*colors)[i] = color;
      cube->colors = colors;
      CountedRef<VertexColorState> tracking(new VertexColorState);
      tracking->enabled = true;
      tracking->mode = kind == kBoth ? VertexColorState::AMBIENT_AND_DIFFUSE : VertexColorState::DIFFUSE;
      cube->AttachState(tracking.Get());
    };
    CountedRef<MaterialState> other(new MaterialState);
    other->alpha = 0.0f;
    other->diffuse = ColorRGB(0.9f, 0.1f, 0.1f);
    other->ambient = ColorRGB(0.1f, 0.9f, 0.1f);
    for (size_t i = 0; i < row.leading.size(); ++i) {
      track(cubes_[i].Get(), row.leading[i], ColorRGB(0.0f, 0.0f, 0.0f));
      if (row.own_material) cubes_[i]->AttachState(other.Get());
      if (row.colour && row.leading[i] != kPlain) {
        CountedRef<RecordingEffectState> colour(new RecordingEffectState);
        colour->on_draw = [] { DrawingSeam::Current()->Color(0.0f, 0.0f, 0.0f, 1.0f); };
        cubes_[i]->AddEffect(colour.Get());
      }
    }
    track(cubes_.back().Get(), row.last, ColorRGB(0.2f, 0.6f, 1.0f));
    Refresh();

    // The last cube alone, tracking off before it.
    glDisable(GL_COLOR_MATERIAL);
    Clear();
    Draw(cubes_.back().Get());
    std::vector<double> alone = snapshots_.back();
    const std::vector<uint8_t> alone_pixels = RightHalf(Frame());

    if (row.on_before) {
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
      glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    }
    Clear();
    Draw(root_.Get());
    std::vector<double> drawn = snapshots_.back();
    // A tracked colour reads back as the library last took it; the pixels
    // show what the cube drew with.
    for (size_t at : {kSnapshotDiffuse, kSnapshotAmbient}) {
      const bool tracked = row.last == kBoth || (row.last == kDiffuse && at == kSnapshotDiffuse);
      if (tracked) std::fill_n(alone.begin() + std::ptrdiff_t(at), 4, 0.0), std::fill_n(drawn.begin() + std::ptrdiff_t(at), 4, 0.0);
    }
    EXPECT_EQ(drawn, alone);
    EXPECT_EQ(RightHalf(Frame()), alone_pixels);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glDisable(GL_COLOR_MATERIAL);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Every kind's states are shared by all cubes: from the third cube on the
// renderer finds them as it left them and applies none. A field written
// directly (as a controller or an effect writes it) during the last leading
// cube's draw, or between two frames, still reaches the cube after it.
TEST_F(StateCacheTest, FieldsWrittenBetweenDrawsAreApplied) {
  const uint8_t green[12] = {40, 255, 40, 40, 200, 40, 90, 255, 90, 255, 255, 255};
  const GLuint other_texels = MakeTexture2x2(green);
  struct Row {
    const char* label;
    std::function<void(StateCacheTest&)> before;
    std::function<void(StateCacheTest&)> change;
    bool between_frames;
  };
  const Row rows[] = {
      {"the material's diffuse colour", nullptr,
       [](StateCacheTest& t) { t.material_->diffuse = ColorRGB(0.2f, 0.9f, 0.3f); }, false},
      {"the material's alpha", nullptr, [](StateCacheTest& t) { t.material_->alpha = 0.5f; }, false},
      {"the light's diffuse colour", nullptr,
       [](StateCacheTest& t) { t.light_->diffuse = ColorRGB(0.2f, 0.3f, 0.9f); }, false},
      {"the light's direction", nullptr,
       [](StateCacheTest& t) { t.light_->direction = Vector3f(-0.5f, 0.2f, -1.0f); }, false},
      {"the light switched off", nullptr, [](StateCacheTest& t) { t.light_->on = false; }, false},
      {"the texture's apply mode", nullptr, [](StateCacheTest& t) { t.texture_->apply = Texture::MODULATE; },
       false},
      {"the texture's wrap and filter", nullptr,
       [](StateCacheTest& t) {
         t.texture_->uvMode = Texture::WRAP_S_WRAP_T;
         t.texture_->filter = Texture::LINEAR;
       },
       false},
      {"the texture's image", nullptr,
       [other_texels](StateCacheTest& t) { t.texture_->SetImage(new CacheImage(other_texels)); }, false},
      {"an image that bound nothing now binds", [](StateCacheTest& t) { t.image_->result = Image::NOTHING_TO_BIND; },
       [](StateCacheTest& t) { t.image_->result = Image::BOUND; }, false},
      {"the depth compare and write", nullptr,
       [](StateCacheTest& t) {
         t.zbuffer_->compare = CompareFunction::LEQUAL;
         t.zbuffer_->write = false;
       },
       false},
      {"the material's diffuse colour between frames", nullptr,
       [](StateCacheTest& t) { t.material_->diffuse = ColorRGB(0.2f, 0.9f, 0.3f); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    BuildScene(3);
    if (row.before) row.before(*this);
    Refresh();
    // The last cube alone, before the change: what the change must move.
    Clear();
    Draw(cubes_.back().Get());
    const std::vector<double> unchanged = snapshots_.back();

    Clear();
    if (row.between_frames) {
      Draw(root_.Get());
      row.change(*this);
    } else {
      disturbance_->on_draw = [&] { row.change(*this); };
    }
    Draw(root_.Get());
    disturbance_->on_draw = nullptr;
    const std::vector<double> drawn = snapshots_.back();
    const std::vector<uint8_t> drawn_pixels = RightHalf(Frame());

    // The same cube alone, with the change, from a cache that knows nothing.
    Clear();
    Draw(cubes_.back().Get());
    EXPECT_NE(snapshots_.back(), unchanged);
    EXPECT_EQ(drawn, snapshots_.back());
    EXPECT_EQ(drawn_pixels, RightHalf(Frame()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glDeleteTextures(1, &other_texels);
}

// A value kept by the cache is left out only when every word of it is the
// same: one that differs in its last word (or a short value in its second)
// goes to the library.
class StateCacheValuesTest : public RendererWindowTest {};

TEST_F(StateCacheValuesTest, ADifferenceInAnyWordIsIssued) {
  struct Row {
    const char* label;
    const char* call;
    std::function<void(GLStateCache&, float)> set;
  };
  const Row rows[] = {
      {"a colour, its alpha", "glMaterialfv",
       [](GLStateCache& gl, float v) {
         GLStateCache::MaterialValues material{};
         material[2] = {0.1f, 0.2f, 0.3f, v};
         gl.ApplyMaterial(material);
       }},
      {"a light's vector, its w", "glLightfv",
       [](GLStateCache& gl, float v) {
         GLStateCache::LightWanted light{};
         light[GLStateCache::kLightPosition] = GLStateCache::Quad{0.0f, 0.0f, 1.0f, v};
         gl.ApplyLight(0, light);
       }},
      {"two values, the second", "glPolygonOffset", [](GLStateCache& gl, float v) { gl.PolygonOffset(1.0f, v); }},
      {"a function and its reference", "glAlphaFunc", [](GLStateCache& gl, float v) { gl.AlphaFunc(GL_GREATER, v); }},
      {"one value", "glMaterialf", [](GLStateCache& gl, float v) { gl.Shininess(v); }},
      {"one value of a light", "glLightf",
       [](GLStateCache& gl, float v) {
         GLStateCache::LightWanted light{};
         light[GLStateCache::kLightAttenuation] = GLStateCache::Quad{v, 0.0f, 0.0f, 0.0f};
         gl.ApplyLight(1, light);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GLStateCache gl;
    gl.Open(true, true);
    // The record first holds another value: a whole material or light is
    // issued once in full.
    gl.Switch(GLStateCache::kColorTracking, false);
    row.set(gl, 1.0f);
    gl_calls::Start();
    row.set(gl, 0.5f);
    row.set(gl, 0.5f);
    row.set(gl, 0.25f);
    row.set(gl, 0.25f);
    // The smallest step of a float's last bit counts too.
    row.set(gl, std::nextafter(0.25f, 1.0f));
    gl_calls::Stop();
    gl.Close();
    std::vector<std::string> names;
    for (const gl_calls::Call& call : gl_calls::Recorded()) names.push_back(call.name);
    EXPECT_EQ(names, std::vector<std::string>(3, row.call));
  }
}

// A whole material repeated sends nothing; one value changed in its last
// word sends that value alone, the others still held.
TEST_F(StateCacheValuesTest, AWholeMaterialSendsOnlyTheValueThatDiffers) {
  const GLStateCache::MaterialValues base = {{{0.0f, 0.0f, 0.0f, 1.0f},
                                              {0.2f, 0.2f, 0.2f, 0.5f},
                                              {0.8f, 0.7f, 0.6f, 0.5f},
                                              {0.5f, 0.5f, 0.5f, 0.5f},
                                              {64.0f, 0.0f, 0.0f, 0.0f}}};
  const GLenum names[5] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_SHININESS};
  for (size_t value = 0; value < base.size(); ++value) {
    SCOPED_TRACE(value);
    GLStateCache gl;
    gl.Open(true, true);
    gl.Switch(GLStateCache::kColorTracking, false);
    gl.ApplyMaterial(base);
    GLStateCache::MaterialValues changed = base;
    float& word = changed[value][value == 4 ? 0 : 3];
    word = std::nextafter(word, 2.0f * word + 1.0f);
    gl_calls::Start();
    gl.ApplyMaterial(base);
    gl.ApplyMaterial(changed);
    gl.ApplyMaterial(changed);
    gl_calls::Stop();
    gl.Close();
    const std::vector<gl_calls::Call>& calls = gl_calls::Recorded();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, value == 4 ? "glMaterialf" : "glMaterialfv");
    ASSERT_GE(calls[0].arguments.size(), 2u);
    EXPECT_EQ(calls[0].arguments[1], static_cast<double>(names[value]));
  }
}

// A light state applied again finds its lights as it left them and issues
// nothing; a field of one of its lights written between the two
// applications (or the light swapped, or the pass mode changed) sends the
// calls of what it changes, and only those.
TEST_F(StateCacheValuesTest, ALightStateAppliedAgainSendsWhatItsLightsChanged) {
  struct Lights {
    CountedRef<PointLight> point{new PointLight};
    CountedRef<SpotLight> spot{new SpotLight};
    CountedRef<AmbientLight> ambient{new AmbientLight};
    CountedRef<LightState> state{new LightState};
  };
  using Expected = std::vector<std::array<double, 3>>;
  const double light0 = GL_LIGHT0, light1 = GL_LIGHT1;
  struct Row {
    const char* label;
    std::function<void(Lights&, VindOGLRenderer&)> change;
    Expected calls;  // name code (see below), then the first two arguments
  };
  // The calls by name: 0 glLightfv, 1 glLightf, 2 glDisable, 3 glLightModelfv, 4 glLightModeli.
  const char* const kNames[] = {"glLightfv", "glLightf", "glDisable", "glLightModelfv", "glLightModeli"};
  const Row rows[] = {
      {"nothing", [](Lights&, VindOGLRenderer&) {}, {}},
      {"the point light's diffuse colour", [](Lights& l, VindOGLRenderer&) { l.point->diffuse.g = 0.25f; },
       {{0, light0, GL_DIFFUSE}}},
      {"the point light's intensity", [](Lights& l, VindOGLRenderer&) { l.point->intensity = 0.5f; },
       {{0, light0, GL_DIFFUSE}}},
      {"the point light's location", [](Lights& l, VindOGLRenderer&) { l.point->location.z = 2.0f; },
       {{0, light0, GL_POSITION}}},
      {"the point light's attenuation switched on",
       [](Lights& l, VindOGLRenderer&) {
         l.point->attenuate = true;
         l.point->linear = 0.5f;
       },
       {{1, light0, GL_LINEAR_ATTENUATION}}},
      {"the spot's cone", [](Lights& l, VindOGLRenderer&) { l.spot->angle = 20.0f; }, {{1, light1, GL_SPOT_CUTOFF}}},
      {"the spot's exponent", [](Lights& l, VindOGLRenderer&) { l.spot->exponent = 0.5f; },
       {{1, light1, GL_SPOT_EXPONENT}}},
      {"the spot's direction", [](Lights& l, VindOGLRenderer&) { l.spot->direction.x = 0.5f; },
       {{0, light1, GL_SPOT_DIRECTION}}},
      {"the spot's cone, direction and exponent at once",
       [](Lights& l, VindOGLRenderer&) {
         l.spot->angle = 20.0f;
         l.spot->direction.y = 0.5f;
         l.spot->exponent = 0.5f;
       },
       {{1, light1, GL_SPOT_CUTOFF}, {0, light1, GL_SPOT_DIRECTION}, {1, light1, GL_SPOT_EXPONENT}}},
      {"the point light's three attenuations",
       [](Lights& l, VindOGLRenderer&) {
         l.point->attenuate = true;
         l.point->constant = 0.5f;
         l.point->linear = 0.25f;
         l.point->quadratic = 0.125f;
       },
       {{1, light0, GL_CONSTANT_ATTENUATION},
        {1, light0, GL_LINEAR_ATTENUATION},
        {1, light0, GL_QUADRATIC_ATTENUATION}}},
      {"the spot's specular colour", [](Lights& l, VindOGLRenderer&) { l.spot->specular.b = 0.5f; },
       {{0, light1, GL_SPECULAR}}},
      {"the spot switched off", [](Lights& l, VindOGLRenderer&) { l.spot->on = false; }, {{2, light1, 0}}},
      {"the ambient light's colour", [](Lights& l, VindOGLRenderer&) { l.ambient->ambient.r = 0.5f; },
       {{3, GL_LIGHT_MODEL_AMBIENT, 0.5}}},
      {"specular after texture asked by no light",
       [](Lights& l, VindOGLRenderer&) {
         l.point->specularAfterTexture = false;
         l.spot->specularAfterTexture = false;
       },
       {{4, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR}}},
      {"the spot swapped for a point light of its values",
       [](Lights& l, VindOGLRenderer&) {
         CountedRef<PointLight> other(new PointLight);
         other->location = l.spot->location;
         other->diffuse = l.spot->diffuse;
         other->specular = l.spot->specular;
         l.state->DetachLight(l.spot.Get());
         l.state->AttachLight(other.Get());
         l.spot = nullptr;
       },
       {{1, light1, GL_SPOT_CUTOFF}, {1, light1, GL_SPOT_EXPONENT}}},
      {"the gloss pass's first pass",
       [](Lights&, VindOGLRenderer& r) { r.passMode = Renderer::GLOSS_FIRST_PASS; },
       {{0, light0, GL_AMBIENT}, {0, light0, GL_DIFFUSE}, {0, light1, GL_DIFFUSE}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Lights lights;
    lights.point->diffuse = ColorRGB(0.8f, 0.8f, 0.8f);
    lights.point->ambient = ColorRGB(0.1f, 0.1f, 0.1f);
    lights.point->location = Vector3f(0.0f, 5.0f, 0.0f);
    lights.spot->diffuse = ColorRGB(0.6f, 0.6f, 0.6f);
    lights.spot->specular = ColorRGB(1.0f, 1.0f, 1.0f);
    lights.spot->location = Vector3f(0.0f, 0.0f, 5.0f);
    lights.spot->angle = 30.0f;
    lights.spot->exponent = 0.125f;
    lights.ambient->ambient = ColorRGB(0.2f, 0.2f, 0.2f);
    lights.state->AttachLight(lights.point.Get());
    lights.state->AttachLight(lights.spot.Get());
    lights.state->AttachLight(lights.ambient.Get());
    renderer_->passMode = Renderer::NORMAL_PASS;
    ASSERT_TRUE(renderer_->separateSpecular);
    renderer_->OpenAppliedStates();
    renderer_->ApplyLightState(lights.state.Get());
    row.change(lights, *renderer_);
    gl_calls::Start();
    renderer_->ApplyLightState(lights.state.Get());
    gl_calls::Stop();
    renderer_->CloseAppliedStates();
    renderer_->passMode = Renderer::NORMAL_PASS;
    Expected calls;
    for (const gl_calls::Call& call : gl_calls::Recorded()) {
      const auto name = std::find(std::begin(kNames), std::end(kNames), call.name);
      ASSERT_NE(name, std::end(kNames)) << call.name;
      calls.push_back({static_cast<double>(name - std::begin(kNames)), call.arguments.at(0),
                       call.arguments.size() > 1 ? call.arguments[1] : 0.0});
    }
    EXPECT_EQ(calls, row.calls);
  }
}

}  // namespace
