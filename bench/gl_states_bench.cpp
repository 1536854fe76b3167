// Applying a material, fog, blending and light state (a point and a spot
// light) for 10,000 meshes through the OpenGL renderer, as a frame applies
// them, against the least list of library calls that gives the same state
// with the values already worked out. Needs an X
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

// What sets one mesh's states apart from its neighbour's: the blend's
// destination, the fog's colour, the point light's diffuse colour and the
// material's diffuse colour and shininess.
struct Look {
  int32_t destination;
  float fog, light, diffuse, shininess;
};
constexpr Look kLooks[2] = {{BlendingState::ONE_MINUS_SRC_ALPHA, 0.5f, 0.8f, 0.8f, 0.5f},
                            {BlendingState::ONE, 0.3f, 0.6f, 0.4f, 0.25f}};
constexpr GLenum kDestinations[2] = {GL_ONE_MINUS_SRC_ALPHA, GL_ONE};

// The calls that change what the other look left: the least list.
void RawDifference(int look) {
  const Look& l = kLooks[look];
  glBlendFunc(GL_SRC_ALPHA, kDestinations[look]);
  const GLfloat fog_color[4] = {l.fog, l.fog, l.fog, 1.0f};
  glFogfv(GL_FOG_COLOR, fog_color);
  Color4(GL_LIGHT0, GL_DIFFUSE, l.light, l.light, l.light);
  const GLfloat diffuse[4] = {l.diffuse, l.diffuse, l.diffuse, 0.5f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialf(GL_FRONT, GL_SHININESS, l.shininess * 128.0f);
}

// Every call of the first mesh's states (the first look), values given.
void RawStates(bool separate_specular) {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, kDestinations[0]);
  glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);

  const GLfloat fog_color[4] = {kLooks[0].fog, kLooks[0].fog, kLooks[0].fog, 1.0f};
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
void SetColors(T* light, float diffuse) {
  light->ambient = ColorRGB(0.1f, 0.1f, 0.1f);
  light->diffuse = ColorRGB(diffuse, diffuse, diffuse);
  light->specular = ColorRGB(1.0f, 1.0f, 1.0f);
}

// One look's four states.
struct States {
  CountedRef<BlendingState> blending;
  CountedRef<FogState> fog;
  CountedRef<LightState> lights;
  CountedRef<MaterialState> material;

  explicit States(const Look& look) : blending(new BlendingState), fog(new FogState), lights(new LightState),
                                       material(new MaterialState) {
    material->specular = ColorRGB(0.5f, 0.5f, 0.5f);
    material->diffuse = ColorRGB(look.diffuse, look.diffuse, look.diffuse);
    material->shininess = look.shininess;
    material->alpha = 0.5f;
    fog->enabled = true;
    fog->start = 1.0f;
    fog->end = 10.0f;
    fog->color = ColorRGB(look.fog, look.fog, look.fog);
    blending->enabled = true;
    blending->srcFunc = BlendingState::SRC_ALPHA;
    blending->dstFunc = look.destination;
    CountedRef<PointLight> point(new PointLight);
    SetColors(point.Get(), look.light);
    point->location = Vector3f(0.0f, 5.0f, 0.0f);
    CountedRef<SpotLight> spot(new SpotLight);
    SetColors(spot.Get(), 0.8f);
    spot->location = Vector3f(0.0f, 0.0f, 5.0f);
    spot->angle = 30.0f;
    spot->exponent = 0.125f;
    lights->AttachLight(point.Get());
    lights->AttachLight(spot.Get());
  }
};

// Reports "ratio", the renderer's time over the least call list's (target
// 1.2): the meshes alternate between two looks, applied with the records
// open as in a frame, against the first mesh's calls and then only the
// calls each mesh changes.
void pair_gl_states_apply_10000(benchmark::State& state) {
  constexpr double kTarget = 1.2;
  bench::GLWindow window;
  if (!window.open(state, kTarget)) return;
  register_scene_graph_classes();
  CountedRef<VindOGLRenderer> renderer(new VindOGLRenderer(640, 480));
  renderer->InitializeCapabilities();
  const States looks[2] = {States(kLooks[0]), States(kLooks[1])};

  const bool separate = renderer->separateSpecular;
  bench::run_pair(
      state, kTarget,
      [&] {
        renderer->OpenAppliedStates();
        for (int i = 0; i < kMeshes; ++i) {
          const States& look = looks[i & 1];
          renderer->ApplyBlendingState(look.blending.Get());
          renderer->ApplyFogState(look.fog.Get());
          renderer->ApplyLightState(look.lights.Get());
          renderer->ApplyMaterialState(look.material.Get());
        }
        renderer->CloseAppliedStates();
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] {
        RawStates(separate);
        for (int i = 1; i < kMeshes; ++i) RawDifference(i & 1);
        glFinish();
        return glGetError() == GL_NO_ERROR;
      });
  state.SetLabel("10,000 meshes, two looks");
}
BENCHMARK(pair_gl_states_apply_10000)->Unit(benchmark::kMillisecond);

}  // namespace
