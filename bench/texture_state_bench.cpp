// Applying the texture state of 1,000 textured meshes through the OpenGL
// renderer as a frame applies them (each mesh its own state, texture and
// image over one of eight textures; unit 0 textured, the other three
// switched off; the meshes alternate between two environments) against the
// least list of library calls that gives the same state, values worked out. Needs an X display (run
// under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/gl_scene.h"
#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kMeshes = 1000;
constexpr int kTextureNames = 8;

using bench::BenchImage;

// The two environments the meshes alternate between.
constexpr GLenum kModes[2] = {GL_MODULATE, GL_REPLACE};
constexpr float kColors[2] = {0.5f, 0.25f};

void RawEnvironment(int look) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(kModes[look]));
  const GLfloat color[4] = {kColors[look], kColors[look], kColors[look], 0.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
}

// Every call of the first mesh, values given.
void RawFirst(GLuint name, int32_t units) {
  bench::RawBoundTexture(name, GL_REPEAT, GL_LINEAR);
  const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  RawEnvironment(0);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);
  for (int32_t unit = 1; unit < units; ++unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// A later mesh: its texture bound (with its parameters the first time the
// texture is met) and the environment the mesh before it did not have.
void RawLater(int i, GLuint name) {
  glBindTexture(GL_TEXTURE_2D, name);
  if (i < kTextureNames) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  }
  RawEnvironment(i & 1);
}

// Reports "ratio", the renderer's time with the records open over the least
// call list's (target 1.5).
void pair_texture_state_apply_1000(benchmark::State& state) {
  constexpr double kTarget = 1.5;
  bench::GLWindow window;
  if (!window.open(state, kTarget)) return;
  register_scene_graph_classes();
  CountedRef<VindOGLRenderer> renderer(new VindOGLRenderer(640, 480));
  renderer->InitializeCapabilities();
  if (renderer->textureUnitCount < 2) {
    bench::skip_pair(state, kTarget, "no multitexturing");
    return;
  }

  GLuint names[kTextureNames] = {};
  glGenTextures(kTextureNames, names);
  const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (GLuint name : names) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  std::vector<CountedRef<TextureState>> states;
  for (int i = 0; i < kMeshes; ++i) {
    CountedRef<Texture> texture(new Texture);
    texture->SetImage(new BenchImage(names[i % kTextureNames]));
    texture->apply = i & 1 ? Texture::REPLACE : Texture::MODULATE;
    texture->uvMode = Texture::WRAP_S_WRAP_T;
    texture->filter = Texture::LINEAR;
    texture->blendColor = ColorRGB(kColors[i & 1], kColors[i & 1], kColors[i & 1]);
    states.emplace_back(new TextureState);
    states.back()->SetTexture(0, texture.Get());
  }

  const int32_t units = renderer->textureUnitCount;
  bench::run_pair(
      state, kTarget,
      [&] {
        renderer->OpenAppliedStates();
        for (const CountedRef<TextureState>& textures : states) renderer->ApplyTextureState(textures.Get());
        renderer->CloseAppliedStates();
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] {
        RawFirst(names[0], units);
        for (int i = 1; i < kMeshes; ++i) RawLater(i, names[i % kTextureNames]);
        glFinish();
        return glGetError() == GL_NO_ERROR;
      });
  states.clear();
  glDeleteTextures(kTextureNames, names);
  state.SetLabel("1,000 meshes, two environments");
}
BENCHMARK(pair_texture_state_apply_1000)->Unit(benchmark::kMillisecond);

}  // namespace
