// Drawing 1,000 textured, lit cubes through the OpenGL renderer (DrawSubtree:
// each mesh's states, its arrays under its world matrix and its model
// effect) against the least call list that draws the same pixels, issued
// raw: the states and arrays once a frame, then each cube's matrix, array
// pointers and draw. The budget is 1.1, and 1.15 with an image that binds
// as a picture imported from a file. Needs an X display (run under
// xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/gl_scene.h"
#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kCubes = 1000;
constexpr int kRow = 40;
constexpr int kWidth = 640, kHeight = 480;


struct TexturedCubes {
  CountedRef<VindOGLRenderer> renderer{new VindOGLRenderer(kWidth, kHeight)};
  CountedRef<Camera> camera{new Camera};
  CountedRef<Node> root{new Node(kCubes, 1)};
  CountedRef<SmartVector3fDataContainer> vertices{new SmartVector3fDataContainer(8)};
  CountedRef<SmartVector3fDataContainer> normals{new SmartVector3fDataContainer(8)};
  CountedRef<SmartVector2fDataContainer> uv{new SmartVector2fDataContainer(8)};
  CountedRef<SmartIntDataContainer> indices{new SmartIntDataContainer(36)};
  CountedRef<DirectionalLight> light{new DirectionalLight};
  CountedRef<MaterialState> material{new MaterialState};
  CountedRef<Texture> texture{new Texture};
  std::vector<TriMesh*> cubes;
  GLuint texels = 0;

  // picture: the cubes' image binds as a picture imported from a file does,
  // resetting its texture's filter and wrap at each bind.
  explicit TexturedCubes(bool picture) {
    register_scene_graph_classes();
    static constexpr float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    static constexpr int32_t kIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                             3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    for (int32_t i = 0; i < 8; ++i) {
      const float* c = kCorners[i];
      (*vertices)[i] = Vector3f(0.4f * c[0], 0.4f * c[1], 0.4f * c[2]);
      Vector3f n(c[0], c[1], c[2]);
      n.Normalize();
      (*normals)[i] = n;
      (*uv)[i] = Vector2f(0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]);
    }
    for (int32_t i = 0; i < 36; ++i) (*indices)[i] = kIndices[i];
    for (int i = 0; i < kCubes; ++i) {
      auto* mesh = new TriMesh(8, vertices.Get(), normals.Get(), nullptr, uv.Get(), 12, indices.Get());
      mesh->AddEffect(new EffectModel);
      mesh->localTranslate = Vector3f(float(i % kRow), float(i / kRow), 0.0f);
      mesh->localRotate = Quaternion::FromAxisAngle(0.01f * float(i), Vector3f(0.6f, 0.8f, 0.0f));
      root->PutChild(i, mesh);
      cubes.push_back(mesh);
    }
    bench::AttachDepthTest(*root);
    light->direction = Vector3f(0.3f, -0.4f, -1.0f);
    light->diffuse = ColorRGB(0.9f, 0.85f, 0.8f);
    CountedRef<LightState> lights(new LightState);
    lights->AttachLight(light.Get());
    root->AttachState(lights.Get());
    material->alpha = 0.0f;
    material->ambient = ColorRGB(0.3f, 0.3f, 0.3f);
    root->AttachState(material.Get());
    // A 2 x 2 texture of light colours, modulated by the lit colour.
    glGenTextures(1, &texels);
    glBindTexture(GL_TEXTURE_2D, texels);
    const uint8_t rgb[12] = {255, 200, 200, 200, 255, 200, 200, 200, 255, 255, 255, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (picture) {
      texture->SetImage(new bench::BenchPicture(texels));
    } else {
      texture->SetImage(new bench::BenchImage(texels));
    }
    texture->apply = Texture::MODULATE;
    CountedRef<TextureState> textures(new TextureState);
    textures->SetTexture(0, texture.Get());
    root->AttachState(textures.Get());
    root->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, root.Get());
    renderer->InitializeCapabilities();
    renderer->SetCamera(camera.Get());
    bench::UseGridView(kWidth, kHeight, kRow, kCubes / kRow);
    renderer->EnableVertexArrays();
  }
  ~TexturedCubes() { glDeleteTextures(1, &texels); }

  bool DrawTree() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlayerContext context;
    {
      PlayerContextScope published(&context);
      renderer->DrawSubtree(root.Get());
    }
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  // The cubes' states as the renderer leaves them, all defaults but the
  // depth test, the light, the material and the texture.
  void RawStates() const {
    bench::RawDefaultSwitches();
    glEnable(GL_LIGHTING);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glEnable(GL_LIGHT0);
    const ColorRGB diffuse = light->diffuse * light->intensity;
    const GLfloat ambient[4] = {light->ambient.r, light->ambient.g, light->ambient.b, 1.0f};
    const GLfloat lit[4] = {diffuse.r, diffuse.g, diffuse.b, 1.0f};
    const GLfloat specular[4] = {light->specular.r, light->specular.g, light->specular.b, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lit);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    const GLfloat position[4] = {-light->direction.x, -light->direction.y, -light->direction.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                  light->specularAfterTexture ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    for (GLenum k = 1; k < 8; ++k) glDisable(GL_LIGHT0 + k);
    bench::RawMaterial(*material);
    glShadeModel(GL_SMOOTH);
    bench::RawBoundTexture(texels, GL_CLAMP, GL_NEAREST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (GLenum unit = 1; unit < 4; ++unit) {
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (GLenum unit = 1; unit < 4; ++unit) {
      glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }

  bool DrawRaw() const {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RawStates();
    for (const TriMesh* cube : cubes) {
      glPushMatrix();
      const Matrix4f columns = cube->worldMatrixWithOffset.Transpose();
      glMultMatrixf(columns.m);
      glVertexPointer(3, GL_FLOAT, 0, vertices->GetData());
      glNormalPointer(GL_FLOAT, 0, normals->GetData());
      glTexCoordPointer(2, GL_FLOAT, 0, uv->GetData());
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, indices->GetData());
      glPopMatrix();
    }
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  static std::vector<uint8_t> Frame() { return bench::ReadFrame(kWidth, kHeight); }
};

// The pair of either image, against its budget.
void RunTexturedCubes(benchmark::State& state, bool picture, double budget) {
  bench::GLWindow window;
  if (!window.open(state, budget)) return;
  TexturedCubes cubes(picture);
  // The floor is only a floor while it draws the same picture, and the
  // picture must show the cubes, lit (more than one shade of each texel).
  const bool drawn = cubes.DrawTree();
  const std::vector<uint8_t> tree = TexturedCubes::Frame();
  const bool raw_drawn = cubes.DrawRaw();
  const bool same = TexturedCubes::Frame() == tree;
  size_t coloured = 0;
  std::vector<uint8_t> reds;
  for (size_t i = 0; i < tree.size(); i += 4) {
    if (tree[i] || tree[i + 1] || tree[i + 2]) ++coloured;
    reds.push_back(tree[i]);
  }
  std::sort(reds.begin(), reds.end());
  const bool shaded = std::unique(reds.begin(), reds.end()) - reds.begin() > 8;
  if (!drawn || !raw_drawn || !same || coloured < tree.size() / 16 || !shaded) {
    bench::skip_pair(state, budget, "the tree and the raw calls do not draw the same lit, textured cubes");
    return;
  }
  bench::run_pair(state, budget, [&] { return cubes.DrawTree(); }, [&] { return cubes.DrawRaw(); });
  state.SetItemsProcessed(int64_t(state.iterations()) * kCubes);
}

void pair_opengl_renderer_textured_lit_cubes_1000(benchmark::State& state) { RunTexturedCubes(state, false, 1.1); }
BENCHMARK(pair_opengl_renderer_textured_lit_cubes_1000)->Unit(benchmark::kMillisecond);

// The picture's bind resets its texture's filter and wrap, which the
// renderer then sets again; the floor binds and sets them once.
void pair_opengl_renderer_picture_lit_cubes_1000(benchmark::State& state) { RunTexturedCubes(state, true, 1.15); }
BENCHMARK(pair_opengl_renderer_picture_lit_cubes_1000)->Unit(benchmark::kMillisecond);

}  // namespace
