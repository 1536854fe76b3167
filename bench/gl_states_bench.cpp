// Applying a material, fog, blending and light state (a point and a spot
// light) for 10,000 meshes through the OpenGL renderer against issuing the
// same library calls directly with the values already worked out. Needs an X
// display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kMeshes = 10000;

void Color4(GLenum light, GLenum name, float r, float g, float b) {
  const GLfloat v[4] = {r, g, b, 1.0f};
  glLightfv(light, name, v);
}

// The calls the renderer makes for one of the two lights, values given.
void RawLight(GLenum light, const GLfloat position[4], float cutoff, const GLfloat direction[4], float exponent) {
  glEnable(light);
  Color4(light, GL_AMBIENT, 0.1f, 0.1f, 0.1f);
  Color4(light, GL_DIFFUSE, 0.8f, 0.8f, 0.8f);
  Color4(light, GL_SPECULAR, 1.0f, 1.0f, 1.0f);
  glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
  glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
  glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
  glLightfv(light, GL_POSITION, position);
  glLightf(light, GL_SPOT_CUTOFF, cutoff);
  glLightfv(light, GL_SPOT_DIRECTION, direction);
  glLightf(light, GL_SPOT_EXPONENT, exponent);
}

void RawStates(bool separate_specular) {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);

  const GLfloat fog_color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  glEnable(GL_FOG);
  glFogf(GL_FOG_START, 1.0f);
  glFogf(GL_FOG_END, 10.0f);
  glFogfv(GL_FOG_COLOR, fog_color);
  glFogf(GL_FOG_DENSITY, 1.0f);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glHint(GL_FOG_HINT, GL_FASTEST);

  const GLfloat no_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat point_at[4] = {0.0f, 5.0f, 0.0f, 1.0f}, spot_at[4] = {0.0f, 0.0f, 5.0f, 1.0f};
  const GLfloat down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_ambient);
  RawLight(GL_LIGHT0, point_at, 180.0f, down, 0.0f);
  RawLight(GL_LIGHT1, spot_at, 30.0f, down, 16.0f);
  if (separate_specular) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  for (GLenum k = 2; k < 8; ++k) glDisable(GL_LIGHT0 + k);

  const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f}, ambient[4] = {0.2f, 0.2f, 0.2f, 0.5f},
                diffuse[4] = {0.8f, 0.8f, 0.8f, 0.5f}, specular[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 64.0f);
}

template <class T>
void SetColors(T* light) {
  light->ambient = ColorRGB(0.1f, 0.1f, 0.1f);
  light->diffuse = ColorRGB(0.8f, 0.8f, 0.8f);
  light->specular = ColorRGB(1.0f, 1.0f, 1.0f);
}

// Reports "ratio", the renderer's time over the direct calls' (target 1.2).
void pair_gl_states_apply_10000(benchmark::State& state) {
  constexpr double kTarget = 1.2;
  bench::GLWindow window;
  if (!window.open(state, kTarget)) return;
  register_scene_graph_classes();
  CountedRef<VindOGLRenderer> renderer(new VindOGLRenderer(640, 480));
  renderer->InitializeCapabilities();

  CountedRef<MaterialState> material(new MaterialState);
  material->specular = ColorRGB(0.5f, 0.5f, 0.5f);
  material->shininess = 0.5f;
  material->alpha = 0.5f;
  CountedRef<FogState> fog(new FogState);
  fog->enabled = true;
  fog->start = 1.0f;
  fog->end = 10.0f;
  fog->color = ColorRGB(0.5f, 0.5f, 0.5f);
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->srcFunc = BlendingState::SRC_ALPHA;
  blending->dstFunc = BlendingState::ONE_MINUS_SRC_ALPHA;
  CountedRef<PointLight> point(new PointLight);
  SetColors(point.Get());
  point->location = Vector3f(0.0f, 5.0f, 0.0f);
  CountedRef<SpotLight> spot(new SpotLight);
  SetColors(spot.Get());
  spot->location = Vector3f(0.0f, 0.0f, 5.0f);
  spot->angle = 30.0f;
  spot->exponent = 0.125f;
  CountedRef<LightState> lights(new LightState);
  lights->AttachLight(point.Get());
  lights->AttachLight(spot.Get());

  const bool separate = renderer->separateSpecular;
  bench::run_pair(
      state, kTarget,
      [&] {
        for (int i = 0; i < kMeshes; ++i) {
          renderer->ApplyBlendingState(blending.Get());
          renderer->ApplyFogState(fog.Get());
          renderer->ApplyLightState(lights.Get());
          renderer->ApplyMaterialState(material.Get());
        }
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] {
        for (int i = 0; i < kMeshes; ++i) RawStates(separate);
        glFinish();
        return glGetError() == GL_NO_ERROR;
      });
  state.SetLabel("10,000 meshes");
}
BENCHMARK(pair_gl_states_apply_10000)->Unit(benchmark::kMillisecond);

}  // namespace
