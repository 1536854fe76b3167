// Applying the texture state of 1,000 textured meshes through the OpenGL
// renderer (each mesh its own state, texture and image; unit 0 textured,
// the other three switched off) against issuing the same library calls
// directly with the values already worked out. Needs an X display (run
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

// The calls the renderer makes for one mesh, values given.
void RawTexture(GLuint name, int32_t units) {
  bench::RawBoundTexture(name, GL_REPEAT, GL_LINEAR);
  const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLfloat color[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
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

// Reports "ratio", the renderer's time over the direct calls' (target 1.5).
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
    texture->apply = Texture::MODULATE;
    texture->uvMode = Texture::WRAP_S_WRAP_T;
    texture->filter = Texture::LINEAR;
    texture->blendColor = ColorRGB(0.5f, 0.5f, 0.5f);
    states.emplace_back(new TextureState);
    states.back()->SetTexture(0, texture.Get());
  }

  const int32_t units = renderer->textureUnitCount;
  bench::run_pair(
      state, kTarget,
      [&] {
        for (const CountedRef<TextureState>& textures : states) renderer->ApplyTextureState(textures.Get());
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] {
        for (int i = 0; i < kMeshes; ++i) RawTexture(names[i % kTextureNames], units);
        glFinish();
        return glGetError() == GL_NO_ERROR;
      });
  states.clear();
  glDeleteTextures(kTextureNames, names);
  state.SetLabel("1,000 meshes");
}
BENCHMARK(pair_texture_state_apply_1000)->Unit(benchmark::kMillisecond);

}  // namespace
