// Material, fog, blending and light states applied by the OpenGL renderer:
// the library state each leaves (read back with glGet), hostile values that
// the library would refuse, and pixels of quads drawn under them.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

// Not-a-number fails every ordered comparison, so a clamp written as two plain tests would let it
// through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Rgba = std::array<float, 4>;

// Works for values of one, three or four floats: the components the library does not write stay 0.
// A position comes back in eye coordinates, already transformed by the modelview matrix current
// when it was set.
Rgba LightValue(GLenum light, GLenum name) {
  Rgba v{};
  glGetLightfv(light, name, v.data());
  return v;
}

float LightScalar(GLenum light, GLenum name) { return LightValue(light, name)[0]; }

// Reads the front face's material.
Rgba MaterialValue(GLenum name) {
  Rgba v{};
  glGetMaterialfv(GL_FRONT, name, v.data());
  return v;
}

// Integer and enum state is converted to float by the library; enum values are small enough for a
// float to hold exactly, so modes can be compared this way too.
Rgba FloatValue(GLenum name) {
  Rgba v{};
  glGetFloatv(name, v.data());
  return v;
}

void ExpectNear(const Rgba& got, const Rgba& want) {
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

// The value a window pixel should hold for a colour component in 0 to 1.
int Byte(float c) { return static_cast<int>(std::lround(c * 255.0f)); }

// Sets the diffuse colour and leaves the light's other fields at their defaults, which the tests
// then change one by one.
template <class T>
CountedRef<T> Lit(const ColorRGB& diffuse) {
  CountedRef<T> light(new T);
  light->diffuse = diffuse;
  return light;
}

// Tests build a scene state, hand it to the renderer through Apply, and then read the library back
// or draw a quad and read its pixels. Tests often put a different value in the library first, so
// that a value never written shows up as stale.
class GLStatesTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Eye depth 0 to 2 across the depth range, x and y from -1 to 1.
    glOrtho(-1.0, 1.0, -1.0, 1.0, 0.0, 2.0);
    glMatrixMode(GL_MODELVIEW);
    // The library transforms light positions by the modelview matrix as they are set, so with an
    // identity matrix they read back with the numbers the test gave.
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    // The clear colour must be set before the clear that uses it.
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer_->ClearAll();
  }

  // A quad over the whole window at eye depth `depth`, facing the eye.
  static void FullQuad(float depth, const Rgba& color = {1.0f, 1.0f, 1.0f, 1.0f}) {
    // The colour counts while lighting is off; under lighting the applied material decides the
    // result instead.
    glColor4f(color[0], color[1], color[2], color[3]);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    // The eye looks down the negative z axis, so a depth of 1 is drawn at z = -1, half way through
    // the 0 to 2 range.
    glVertex3f(-1.0f, -1.0f, -depth);
    glVertex3f(1.0f, -1.0f, -depth);
    glVertex3f(1.0f, 1.0f, -depth);
    glVertex3f(-1.0f, 1.0f, -depth);
    glEnd();
  }

  // Compares through Near, not for equality, because rounding to bytes may differ by a step
  // between implementations; a failure prints both colours.
  static void ExpectCenter(const Rgb& want) {
    const auto got = PixelAt(kSize / 2, kSize / 2);
    EXPECT_TRUE(Near(got, want)) << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " against "
                                 << want[0] << " " << want[1] << " " << want[2];
  }


 public:
  // The overloads are public because the captureless lambdas in the hostile-value test call them
  // through a GLStatesTest reference, where protected access would be refused. They take raw
  // pointers; a temporary CountedRef in the argument lives until the call has returned.
  void Apply(MaterialState* material) { renderer_->ApplyMaterialState(material); }
  void Apply(FogState* fog) { renderer_->ApplyFogState(fog); }
  void Apply(BlendingState* blending) { renderer_->ApplyBlendingState(blending); }
  void Apply(LightState* lights) { renderer_->ApplyLightState(lights); }

  // A state with the lights in slots from 0 on.
  static CountedRef<LightState> StateOf(std::initializer_list<Light*> lights) {
    CountedRef<LightState> state(new LightState);
    // Attaching fills free slots in order, so the position in the list is the slot number.
    for (Light* light : lights) state->AttachLight(light);
    return state;
  }
};

// --- material ---

TEST_F(GLStatesTest, DefaultMaterialIsTransparentWithFullShininess) {
  CountedRef<MaterialState> material(new MaterialState);
  Apply(material.Get());
  // The stored alpha is a transparency: the default 1.0 is a lit alpha of 0.
  ExpectNear(MaterialValue(GL_EMISSION), {0.0f, 0.0f, 0.0f, 1.0f});
  ExpectNear(MaterialValue(GL_AMBIENT), {0.2f, 0.2f, 0.2f, 0.0f});
  ExpectNear(MaterialValue(GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 0.0f});
  ExpectNear(MaterialValue(GL_SPECULAR), {0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(MaterialValue(GL_SHININESS)[0], 128.0f);

  material->emissive = ColorRGB(0.1f, 0.2f, 0.3f);
  material->specular = ColorRGB(0.4f, 0.5f, 0.6f);
  // Lit alpha is 1 - 0.25 = 0.75, seen in diffuse and specular, while emission keeps alpha 1.
  // Shininess is a fraction of the library's maximum of 128, so 0.5 becomes 64.
  material->alpha = 0.25f;
  material->shininess = 0.5f;
  Apply(material.Get());
  ExpectNear(MaterialValue(GL_EMISSION), {0.1f, 0.2f, 0.3f, 1.0f});
  ExpectNear(MaterialValue(GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 0.75f});
  ExpectNear(MaterialValue(GL_SPECULAR), {0.4f, 0.5f, 0.6f, 0.75f});
  EXPECT_FLOAT_EQ(MaterialValue(GL_SHININESS)[0], 64.0f);
}

// --- fog ---

TEST_F(GLStatesTest, FogModesAndHints) {
  // The first two fields are the state's numbers, the last two the library values they must turn
  // into.
  struct Row {
    int32_t density_func, apply_func;
    GLint mode, hint;
  };
  const Row rows[] = {
      {FogState::LINEAR, FogState::VERTEX, GL_LINEAR, GL_FASTEST},
      {FogState::EXP, FogState::PIXEL, GL_EXP, GL_NICEST},
      {FogState::EXPSQR, FogState::PIXEL, GL_EXP2, GL_NICEST},
      // Outside the lists: linear, per vertex.
      {5, 2, GL_LINEAR, GL_FASTEST},
      {-1, -7, GL_LINEAR, GL_FASTEST},
  };
  CountedRef<FogState> fog(new FogState);
  fog->enabled = true;
  fog->start = 0.25f;
  fog->end = 3.0f;
  fog->density = 0.5f;
  fog->color = ColorRGB(0.1f, 0.2f, 0.3f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.density_func);
    // An earlier mesh's values that the row must replace.
    glFogi(GL_FOG_MODE, GL_EXP);
    // No row expects this hint, so a matching hint must have been written by the apply.
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    fog->densityFunc = row.density_func;
    fog->applyFunc = row.apply_func;
    Apply(fog.Get());
    EXPECT_TRUE(On(GL_FOG));
    EXPECT_EQ(Integer(GL_FOG_MODE), row.mode);
    EXPECT_EQ(Integer(GL_FOG_HINT), row.hint);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  EXPECT_FLOAT_EQ(FloatValue(GL_FOG_START)[0], 0.25f);
  EXPECT_FLOAT_EQ(FloatValue(GL_FOG_END)[0], 3.0f);
  EXPECT_FLOAT_EQ(FloatValue(GL_FOG_DENSITY)[0], 0.5f);
  ExpectNear(FloatValue(GL_FOG_COLOR), {0.1f, 0.2f, 0.3f, 1.0f});

  // Switched off: fog goes off and its values stay.
  fog->enabled = false;
  // A start of 9 would replace 0.25 if the values were still sent while the fog is off.
  fog->start = 9.0f;
  Apply(fog.Get());
  EXPECT_FALSE(On(GL_FOG));
  EXPECT_FLOAT_EQ(FloatValue(GL_FOG_START)[0], 0.25f);
}

TEST_F(GLStatesTest, LinearFogAtMidRangeGivesHalfTheFogColour) {
  CountedRef<FogState> fog(new FogState);
  fog->enabled = true;
  // The quad lies at depth 1, so the linear factor is (2 - 1) / (2 - 0) = 0.5, and half black plus
  // half green gives a green of 0.5. The density function is left at its default, which has to be
  // linear for this to hold.
  fog->start = 0.0f;
  fog->end = 2.0f;
  fog->color = ColorRGB(0.0f, 1.0f, 0.0f);
  fog->applyFunc = FogState::PIXEL;
  Apply(fog.Get());
  FullQuad(1.0f, {0.0f, 0.0f, 0.0f, 1.0f});
  ExpectCenter({0, Byte(0.5f), 0});
}

// --- blending ---

TEST_F(GLStatesTest, EveryEquationAndFactorPair) {
  // Both tables are indexed by the state's own numbers, so their order matters: equation 1 must
  // become GL_FUNC_SUBTRACT, and factor 6 must become GL_SRC_ALPHA.
  const GLenum equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  const GLenum factors[] = {GL_ZERO,
                            GL_ONE,
                            GL_SRC_COLOR,
                            GL_ONE_MINUS_SRC_COLOR,
                            GL_DST_COLOR,
                            GL_ONE_MINUS_DST_COLOR,
                            GL_SRC_ALPHA,
                            GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA,
                            GL_ONE_MINUS_DST_ALPHA,
                            GL_CONSTANT_COLOR,
                            GL_ONE_MINUS_CONSTANT_COLOR,
                            GL_CONSTANT_ALPHA,
                            GL_ONE_MINUS_CONSTANT_ALPHA,
                            GL_SRC_ALPHA_SATURATE};
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  for (int32_t e = 0; e < 5; ++e) {
    blending->equation = e;
    Apply(blending.Get());
    EXPECT_EQ(Integer(GL_BLEND_EQUATION), GLint(equations[e])) << e;
  }
  for (int32_t src = 0; src <= 14; ++src) {
    // Destinations stop at 13 because entry 14, the saturating factor, is taken as a source factor
    // only; the hostile-value test covers 14 as a destination.
    for (int32_t dst = 0; dst <= 13; ++dst) {
      blending->srcFunc = src;
      blending->dstFunc = dst;
      Apply(blending.Get());
      // An assertion that ends the test at the first mismatch, so that one wrong table entry does
      // not report failures across the 15 × 14 pairs.
      ASSERT_EQ(Integer(GL_BLEND_SRC), GLint(factors[src])) << src << " " << dst;
      ASSERT_EQ(Integer(GL_BLEND_DST), GLint(factors[dst])) << src << " " << dst;
    }
  }
  EXPECT_TRUE(On(GL_BLEND));
  blending->constantColor = ColorRGB(0.25f, 0.5f, 0.75f);
  blending->constantAlpha = 0.125f;
  Apply(blending.Get());
  ExpectNear(FloatValue(GL_BLEND_COLOR), {0.25f, 0.5f, 0.75f, 0.125f});

  // Off: nothing but the switch.
  blending->enabled = false;
  // The loops ended on source factor 14, so the library must still hold the saturating factor: a
  // disabled state may not send this new one.
  blending->srcFunc = BlendingState::ZERO;
  Apply(blending.Get());
  EXPECT_FALSE(On(GL_BLEND));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA_SATURATE);
}

TEST_F(GLStatesTest, TwoAddedHalfRedQuadsMakeFullRed) {
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->srcFunc = BlendingState::ONE;
  blending->dstFunc = BlendingState::ONE;
  Apply(blending.Get());
  FullQuad(1.0f, {0.5f, 0.0f, 0.0f, 1.0f});
  // The second quad has the same depth as the first, so the depth state must let equal depths
  // through for the two halves to add up to 1.
  FullQuad(1.0f, {0.5f, 0.0f, 0.0f, 1.0f});
  ExpectCenter({255, 0, 0});
}

// --- lights ---

TEST_F(GLStatesTest, AmbientLightInSlotZeroAndPointLightInSlotOne) {
  CountedRef<AmbientLight> ambient(new AmbientLight);
  ambient->ambient = ColorRGB(0.3f, 0.4f, 0.5f);
  CountedRef<PointLight> point = Lit<PointLight>(ColorRGB(0.5f, 0.5f, 1.0f));
  point->intensity = 0.5f;
  point->ambient = ColorRGB(0.1f, 0.2f, 0.3f);
  point->specular = ColorRGB(0.7f, 0.8f, 0.9f);
  point->location = Vector3f(1.0f, 2.0f, 3.0f);
  // Turns every light on beforehand, so that those found off below were switched off by the apply.
  for (int k = 0; k < 8; ++k) glEnable(GL_LIGHT0 + k);
  Apply(StateOf({ambient.Get(), point.Get()}).Get());
  EXPECT_TRUE(On(GL_LIGHTING));
  ExpectNear(FloatValue(GL_LIGHT_MODEL_AMBIENT), {0.3f, 0.4f, 0.5f, 1.0f});
  // The ambient light goes into the light model and needs no library light, yet it still uses up
  // number 0, which is why the point light lands in GL_LIGHT1.
  EXPECT_FALSE(On(GL_LIGHT0));
  EXPECT_TRUE(On(GL_LIGHT1));
  for (int k = 2; k < 8; ++k) EXPECT_FALSE(On(GL_LIGHT0 + k)) << k;
  ExpectNear(LightValue(GL_LIGHT1, GL_AMBIENT), {0.1f, 0.2f, 0.3f, 1.0f});
  // Intensity scales the diffuse colour only.
  ExpectNear(LightValue(GL_LIGHT1, GL_DIFFUSE), {0.25f, 0.25f, 0.5f, 1.0f});
  ExpectNear(LightValue(GL_LIGHT1, GL_SPECULAR), {0.7f, 0.8f, 0.9f, 1.0f});
  ExpectNear(LightValue(GL_LIGHT1, GL_POSITION), {1.0f, 2.0f, 3.0f, 1.0f});
  // A cut-off of 180 with exponent 0 is the library's way of saying that the light has no cone.
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_SPOT_CUTOFF), 180.0f);
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_SPOT_EXPONENT), 0.0f);
  // Attenuation only while the light asks for it.
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_CONSTANT_ATTENUATION), 1.0f);
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_LINEAR_ATTENUATION), 0.0f);
  point->attenuate = true;
  point->constant = 0.5f;
  point->linear = 0.25f;
  point->quadratic = 0.125f;
  // The point light is now alone in a new state, so its values are read from GL_LIGHT0.
  Apply(StateOf({point.Get()}).Get());
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 0.5f);
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.25f);
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT0, GL_QUADRATIC_ATTENUATION), 0.125f);
  // No ambient light in this state: the model's ambient is back to none.
  ExpectNear(FloatValue(GL_LIGHT_MODEL_AMBIENT), {0.0f, 0.0f, 0.0f, 1.0f});
}

TEST_F(GLStatesTest, DirectionalAndSpotLightsUnderAnIdentityView) {
  CountedRef<DirectionalLight> directional = Lit<DirectionalLight>(ColorRGB(1.0f, 1.0f, 1.0f));
  directional->direction = Vector3f(0.0f, 0.0f, 1.0f);
  CountedRef<SpotLight> spot = Lit<SpotLight>(ColorRGB(1.0f, 1.0f, 1.0f));
  spot->location = Vector3f(0.0f, 0.0f, 5.0f);
  // Already of unit length, since 0.36 + 0.64 = 1, so it reads back the same whether or not it is
  // normalised on the way.
  spot->direction = Vector3f(0.0f, 0.6f, -0.8f);
  spot->angle = 30.0f;
  // Scaled by 128 like shininess: 0.25 becomes 32.
  spot->exponent = 0.25f;
  Apply(StateOf({directional.Get(), spot.Get()}).Get());
  // The position points towards the light, with w 0 for "far away".
  ExpectNear(LightValue(GL_LIGHT0, GL_POSITION), {0.0f, 0.0f, -1.0f, 0.0f});
  ExpectNear(LightValue(GL_LIGHT1, GL_POSITION), {0.0f, 0.0f, 5.0f, 1.0f});
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_SPOT_CUTOFF), 30.0f);
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT1, GL_SPOT_EXPONENT), 32.0f);
  const Rgba direction = LightValue(GL_LIGHT1, GL_SPOT_DIRECTION);
  EXPECT_NEAR(direction[0], 0.0f, 1e-5f);
  EXPECT_NEAR(direction[1], 0.6f, 1e-5f);
  EXPECT_NEAR(direction[2], -0.8f, 1e-5f);

  // A cone of exactly 180 degrees is kept.
  spot->angle = 180.0f;
  // The library accepts cut-offs from 0 to 90 and the single value 180, so a clamp to 90 has to
  // let exactly 180 pass.
  Apply(StateOf({spot.Get()}).Get());
  EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT0, GL_SPOT_CUTOFF), 180.0f);
}

TEST_F(GLStatesTest, SeparateSpecularExactlyWhenAnEnabledLightAsksForIt) {
  // The rows below mean something only on a renderer that has this capability.
  ASSERT_TRUE(renderer_->separateSpecular);
  struct Row {
    const char* what;
    bool point_on, point_wants, ambient_wants;
    GLint control;
  };
  const Row rows[] = {
      {"an enabled point light asks", true, true, false, GL_SEPARATE_SPECULAR_COLOR},
      {"no light asks", true, false, false, GL_SINGLE_COLOR},
      {"only a switched-off light asks", false, true, false, GL_SINGLE_COLOR},
      {"only the ambient light asks", true, false, true, GL_SINGLE_COLOR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CountedRef<AmbientLight> ambient(new AmbientLight);
    ambient->specularAfterTexture = row.ambient_wants;
    CountedRef<PointLight> point(new PointLight);
    point->on = row.point_on;
    point->specularAfterTexture = row.point_wants;
    // Starts from the opposite of the expected control, so that a match proves the apply wrote it,
    // for the single-colour rows as well.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                  row.control == GL_SINGLE_COLOR ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    Apply(StateOf({ambient.Get(), point.Get()}).Get());
    EXPECT_EQ(Integer(GL_LIGHT_MODEL_COLOR_CONTROL), row.control);
  }
  // A renderer without the capability leaves the control alone.
  renderer_->separateSpecular = false;
  CountedRef<PointLight> point(new PointLight);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  Apply(StateOf({point.Get()}).Get());
  EXPECT_EQ(Integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);
}

TEST_F(GLStatesTest, PassModes) {
  CountedRef<PointLight> point = Lit<PointLight>(ColorRGB(0.5f, 0.6f, 0.7f));
  point->ambient = ColorRGB(0.1f, 0.2f, 0.3f);
  point->specular = ColorRGB(0.4f, 0.5f, 0.6f);
  CountedRef<LightState> state = StateOf({point.Get()});
  // Expected colours carry alpha 1, which the state's RGB colours do not have.
  const Rgba black{0.0f, 0.0f, 0.0f, 1.0f}, ambient{0.1f, 0.2f, 0.3f, 1.0f}, diffuse{0.5f, 0.6f, 0.7f, 1.0f},
      specular{0.4f, 0.5f, 0.6f, 1.0f};
  struct Row {
    int32_t mode;
    bool lighting;
    Rgba ambient, diffuse, specular;
  };
  // The two gloss passes share the light out: the first gives specular alone, the second ambient
  // and diffuse, so no term is counted twice. A term left out is written as black, not skipped, or
  // the row before would show through.
  const Row rows[] = {
      {Renderer::NORMAL_PASS, true, ambient, diffuse, specular},
      {Renderer::GLOSS_FIRST_PASS, true, black, black, specular},
      {Renderer::GLOSS_SECOND_PASS, true, ambient, diffuse, black},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // The mode is read during the apply, so the same light state gives different library values
    // from row to row.
    renderer_->passMode = row.mode;
    Apply(state.Get());
    EXPECT_TRUE(On(GL_LIGHTING));
    ExpectNear(LightValue(GL_LIGHT0, GL_AMBIENT), row.ambient);
    ExpectNear(LightValue(GL_LIGHT0, GL_DIFFUSE), row.diffuse);
    ExpectNear(LightValue(GL_LIGHT0, GL_SPECULAR), row.specular);
  }
  // The bump pass: lighting off, the light's values and switch left as they
  // were.
  point->diffuse = ColorRGB(0.9f, 0.9f, 0.9f);
  renderer_->passMode = Renderer::BUMP_PASS;
  // Diffuse was changed to 0.9 just before, so reading the earlier 0.5, 0.6, 0.7 below shows that
  // the bump pass sent nothing.
  Apply(state.Get());
  EXPECT_FALSE(On(GL_LIGHTING));
  EXPECT_TRUE(On(GL_LIGHT0));
  ExpectNear(LightValue(GL_LIGHT0, GL_DIFFUSE), diffuse);
  renderer_->passMode = Renderer::NORMAL_PASS;
}

TEST_F(GLStatesTest, AllLightsOffSwitchesLightingOffAndLeavesTheLights) {
  CountedRef<PointLight> a(new PointLight), b(new PointLight);
  a->on = false;
  b->on = false;
  glEnable(GL_LIGHTING);
  // One light on and one off, so that a blanket enable or a blanket disable would both be noticed.
  glEnable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
  Apply(StateOf({a.Get(), b.Get()}).Get());
  EXPECT_FALSE(On(GL_LIGHTING));
  EXPECT_TRUE(On(GL_LIGHT0));
  EXPECT_FALSE(On(GL_LIGHT1));
  // No light at all: the same.
  glEnable(GL_LIGHTING);
  Apply(StateOf({}).Get());
  EXPECT_FALSE(On(GL_LIGHTING));
  EXPECT_TRUE(On(GL_LIGHT0));
  // One of two on: lighting on, the other's library light off.
  b->on = true;
  Apply(StateOf({a.Get(), b.Get()}).Get());
  EXPECT_TRUE(On(GL_LIGHTING));
  // A switched-off light keeps its number: the first light still owns GL_LIGHT0, now disabled, and
  // the second stays at GL_LIGHT1.
  EXPECT_FALSE(On(GL_LIGHT0));
  EXPECT_TRUE(On(GL_LIGHT1));
}

// --- values the library would refuse ---

// Each row starts from an earlier mesh's valid value, applies a hostile one
// and reads back the value the application must have set instead.
TEST_F(GLStatesTest, HostileValuesLeaveNoErrorAndNoStaleValue) {
  struct Row {
    const char* what;
    // A plain function pointer, which only lambdas without captures convert to. The helpers below
    // are static for that reason: the row lambdas can then name them without capturing.
    void (*apply)(GLStatesTest& test);
    GLenum light;  // 0: not a light value
    GLenum name;
    float want;
  };
  static auto material = [](GLStatesTest& t, float shininess) {
    // An earlier 10 differs from the 128 and 0 the rows expect, so a refused call that left the
    // old value would fail the row.
    glMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
    CountedRef<MaterialState> m(new MaterialState);
    m->shininess = shininess;
    t.Apply(m.Get());
  };
  static auto spot = [](GLStatesTest& t, float angle, float exponent) {
    // The earlier 45 and 10 match no expected cut-off or exponent.
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 45.0f);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 10.0f);
    CountedRef<SpotLight> light(new SpotLight);
    light->angle = angle;
    light->exponent = exponent;
    t.Apply(StateOf({light.Get()}).Get());
  };
  static auto attenuated = [](GLStatesTest& t, float factor) {
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 3.0f);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 3.0f);
    CountedRef<PointLight> light(new PointLight);
    light->attenuate = true;
    // Both factors get the same hostile value, and the rows between them check the linear and the
    // constant one.
    light->constant = factor;
    light->linear = factor;
    t.Apply(StateOf({light.Get()}).Get());
  };
  static auto blend = [](GLStatesTest& t, int32_t equation, int32_t src, int32_t dst) {
    // None of these earlier settings is an expected result: the fallbacks are add, source one and
    // destination zero, which together simply overwrite.
    glBlendEquation(GL_MAX);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    CountedRef<BlendingState> b(new BlendingState);
    b->enabled = true;
    b->equation = equation;
    b->srcFunc = src;
    b->dstFunc = dst;
    t.Apply(b.Get());
  };
  static auto fog = [](GLStatesTest& t, int32_t density_func, float density) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 0.5f);
    CountedRef<FogState> f(new FogState);
    f->enabled = true;
    f->densityFunc = density_func;
    f->density = density;
    t.Apply(f.Get());
  };
  // Numbers beyond a range go to its nearer end: shininess 2 is held at 1 and becomes 128, cut-off
  // 120 becomes 90, density -1 becomes 0. NaN becomes 0. Selectors outside their lists fall back
  // to a fixed choice, such as linear for fog function 5.
  const Row rows[] = {
      {"shininess 2", [](GLStatesTest& t) { material(t, 2.0f); }, 0, GL_SHININESS, 128.0f},
      {"shininess -1", [](GLStatesTest& t) { material(t, -1.0f); }, 0, GL_SHININESS, 0.0f},
      {"shininess NaN", [](GLStatesTest& t) { material(t, kNaN); }, 0, GL_SHININESS, 0.0f},
      {"exponent 3", [](GLStatesTest& t) { spot(t, 30.0f, 3.0f); }, GL_LIGHT0, GL_SPOT_EXPONENT, 128.0f},
      {"exponent NaN", [](GLStatesTest& t) { spot(t, 30.0f, kNaN); }, GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f},
      {"cut-off 120", [](GLStatesTest& t) { spot(t, 120.0f, 0.0f); }, GL_LIGHT0, GL_SPOT_CUTOFF, 90.0f},
      {"cut-off -5", [](GLStatesTest& t) { spot(t, -5.0f, 0.0f); }, GL_LIGHT0, GL_SPOT_CUTOFF, 0.0f},
      {"cut-off NaN", [](GLStatesTest& t) { spot(t, kNaN, 0.0f); }, GL_LIGHT0, GL_SPOT_CUTOFF, 0.0f},
      {"attenuation -1", [](GLStatesTest& t) { attenuated(t, -1.0f); }, GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f},
      {"attenuation NaN", [](GLStatesTest& t) { attenuated(t, kNaN); }, GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.0f},
      {"blend factor 99", [](GLStatesTest& t) { blend(t, 0, 99, 1); }, 0, GL_BLEND_SRC, float(GL_ONE)},
      {"destination 14", [](GLStatesTest& t) { blend(t, 0, 1, 14); }, 0, GL_BLEND_DST, float(GL_ZERO)},
      {"destination -3", [](GLStatesTest& t) { blend(t, 0, 1, -3); }, 0, GL_BLEND_DST, float(GL_ZERO)},
      {"equation 7", [](GLStatesTest& t) { blend(t, 7, 1, 0); }, 0, GL_BLEND_EQUATION, float(GL_FUNC_ADD)},
      {"fog function 5", [](GLStatesTest& t) { fog(t, 5, 1.0f); }, 0, GL_FOG_MODE, float(GL_LINEAR)},
      {"fog density -1", [](GLStatesTest& t) { fog(t, 0, -1.0f); }, 0, GL_FOG_DENSITY, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The error flag must be clear before the row runs, or an error from earlier would be blamed
    // on it.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    row.apply(*this);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    float got = 0.0f;
    // Lights and materials have their own query calls; the remaining names are general state. A
    // zero light field marks a row as not belonging to a light, which works because GL_LIGHT0 is
    // not zero.
    if (row.light) {
      got = LightScalar(row.light, row.name);
    } else if (row.name == GL_SHININESS) {
      got = MaterialValue(GL_SHININESS)[0];
    } else {
      got = FloatValue(row.name)[0];
    }
    EXPECT_FLOAT_EQ(got, row.want);
  }
}

// Checks for errors alone: what the library stores or draws for such colours is not compared.
TEST_F(GLStatesTest, NaNColoursReachTheLibraryWithoutAnError) {
  CountedRef<MaterialState> material(new MaterialState);
  material->diffuse = ColorRGB(kNaN, 0.5f, kNaN);
  material->alpha = kNaN;
  Apply(material.Get());
  CountedRef<PointLight> point = Lit<PointLight>(ColorRGB(kNaN, kNaN, kNaN));
  point->intensity = kNaN;
  point->location = Vector3f(kNaN, 0.0f, 1.0f);
  Apply(StateOf({point.Get()}).Get());
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->constantColor = ColorRGB(kNaN, kNaN, kNaN);
  blending->constantAlpha = kNaN;
  Apply(blending.Get());
  CountedRef<FogState> fog(new FogState);
  fog->enabled = true;
  fog->start = kNaN;
  fog->end = kNaN;
  fog->density = kNaN;
  fog->color = ColorRGB(kNaN, kNaN, kNaN);
  Apply(fog.Get());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStatesTest, AGapInTheSlotsIsSkipped) {
  CountedRef<PointLight> first = Lit<PointLight>(ColorRGB(0.1f, 0.1f, 0.1f));
  CountedRef<PointLight> gone = Lit<PointLight>(ColorRGB(0.2f, 0.2f, 0.2f));
  CountedRef<PointLight> third = Lit<PointLight>(ColorRGB(0.3f, 0.3f, 0.3f));
  CountedRef<LightState> state = StateOf({first.Get(), gone.Get(), third.Get()});
  // Removal leaves a null slot in the middle; the third light stays in slot 2.
  state->RemoveLight(1);
  ASSERT_EQ(state->GetLight(1), nullptr);
  for (int k = 0; k < 8; ++k) glEnable(GL_LIGHT0 + k);
  // A bright earlier diffuse in GL_LIGHT1, so that reading 0.3 there shows the third light really
  // replaced it.
  glLightfv(GL_LIGHT1, GL_DIFFUSE, Rgba{0.9f, 0.9f, 0.9f, 1.0f}.data());
  Apply(state.Get());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The third slot's light is the second met.
  EXPECT_TRUE(On(GL_LIGHT0));
  EXPECT_TRUE(On(GL_LIGHT1));
  for (int k = 2; k < 8; ++k) EXPECT_FALSE(On(GL_LIGHT0 + k)) << k;
  ExpectNear(LightValue(GL_LIGHT0, GL_DIFFUSE), {0.1f, 0.1f, 0.1f, 1.0f});
  ExpectNear(LightValue(GL_LIGHT1, GL_DIFFUSE), {0.3f, 0.3f, 0.3f, 1.0f});

  // A light only in the last slot.
  CountedRef<LightState> last(new LightState);
  // Holds references to the seven lights that occupy slots 0 to 6 and push the wanted one into
  // slot 7.
  std::vector<CountedRef<PointLight>> fillers;
  for (int k = 0; k < 7; ++k) {
    fillers.emplace_back(new PointLight);
    last->AttachLight(fillers.back().Get());
  }
  ASSERT_EQ(last->AttachLight(third.Get()), 7);
  // Emptying the slots in front does not move the last light down, so the apply has to look past
  // seven nulls to find it.
  for (int k = 0; k < 7; ++k) last->RemoveLight(k);
  Apply(last.Get());
  EXPECT_TRUE(On(GL_LIGHTING));
  // Library lights are numbered by the lights met, not by slot, so slot 7 arrives at GL_LIGHT0.
  EXPECT_TRUE(On(GL_LIGHT0));
  EXPECT_FALSE(On(GL_LIGHT1));
  ExpectNear(LightValue(GL_LIGHT0, GL_DIFFUSE), {0.3f, 0.3f, 0.3f, 1.0f});
}

// --- lit pixels ---

TEST_F(GLStatesTest, PointLightStraightAboveMatchesTheLightingFormula) {
  CountedRef<MaterialState> material(new MaterialState);
  material->emissive = ColorRGB(0.05f, 0.0f, 0.1f);
  material->ambient = ColorRGB(0.2f, 0.4f, 0.6f);
  material->diffuse = ColorRGB(0.8f, 0.4f, 0.2f);
  // Alpha is a transparency, so 0 makes the lit quad opaque. Specular stays at its default black
  // and adds nothing.
  material->alpha = 0.0f;
  Apply(material.Get());
  CountedRef<PointLight> point = Lit<PointLight>(ColorRGB(1.0f, 1.0f, 1.0f));
  point->intensity = 0.5f;
  point->ambient = ColorRGB(0.25f, 0.25f, 0.25f);
  // Far enough that the quad's corners, where the library lights, see it
  // straight above too.
  point->location = Vector3f(0.0f, 0.0f, 200.0f);
  // The library's own ambient, which the state must not let through.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, Rgba{0.5f, 0.5f, 0.5f, 1.0f}.data());
  Apply(StateOf({point.Get()}).Get());
  FullQuad(1.0f);
  // emission + ambient × light ambient + diffuse × intensity × (N·L = 1).
  const float want[3] = {0.05f + 0.2f * 0.25f + 0.8f * 0.5f, 0.4f * 0.25f + 0.4f * 0.5f,
                         0.1f + 0.6f * 0.25f + 0.2f * 0.5f};
  // The three sums are 0.05 + 0.05 + 0.4 = 0.5 for red, 0.1 + 0.2 = 0.3 for green and 0.1 + 0.15 +
  // 0.1 = 0.35 for blue. Had the library's ambient of 0.5 come through, red alone would be 0.1
  // higher.
  ExpectCenter({Byte(want[0]), Byte(want[1]), Byte(want[2])});
}

TEST_F(GLStatesTest, DefaultMaterialBlendsAwayUnderSourceAlpha) {
  renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
  // Set-up cleared to black, so the window is cleared again to give the blend a blue background.
  renderer_->ClearAll();
  CountedRef<MaterialState> material(new MaterialState);
  Apply(material.Get());
  CountedRef<PointLight> point = Lit<PointLight>(ColorRGB(1.0f, 1.0f, 1.0f));
  point->location = Vector3f(0.0f, 0.0f, 5.0f);
  Apply(StateOf({point.Get()}).Get());
  CountedRef<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->srcFunc = BlendingState::SRC_ALPHA;
  blending->dstFunc = BlendingState::ONE_MINUS_SRC_ALPHA;
  Apply(blending.Get());
  // Default transparency 1 gives a source alpha of 0, so the result is 0 × lit colour + 1 × blue,
  // and the quad leaves no trace.
  FullQuad(1.0f);
  ExpectCenter(kBlue);
}

TEST_F(GLStatesTest, OneMeshsAmbientLightDoesNotReachTheNext) {
  CountedRef<MaterialState> material(new MaterialState);
  material->ambient = ColorRGB(1.0f, 1.0f, 1.0f);
  // With no diffuse and a full ambient response, the pixel shows the ambient light directly.
  material->diffuse = ColorRGB(0.0f, 0.0f, 0.0f);
  material->alpha = 0.0f;
  Apply(material.Get());
  // Mesh A, in the left half, under a bright ambient light.
  CountedRef<AmbientLight> ambient(new AmbientLight);
  ambient->ambient = ColorRGB(0.6f, 0.6f, 0.6f);
  Apply(StateOf({ambient.Get()}).Get());
  // The quad always fills the viewport, so halving the viewport puts each mesh in its own half of
  // the window.
  glViewport(0, 0, kSize / 2, kSize);
  // Lighting must be on although the state holds nothing but an ambient light; otherwise the
  // quad's white vertex colour would show instead of 0.6.
  FullQuad(1.0f);
  // Mesh B, in the right half, under a light that gives nothing.
  CountedRef<PointLight> dark(new PointLight);
  Apply(StateOf({dark.Get()}).Get());
  glViewport(kSize / 2, 0, kSize / 2, kSize);
  FullQuad(1.0f);
  glViewport(0, 0, kSize, kSize);
  EXPECT_TRUE(Near(PixelAt(kSize / 4, kSize / 2), {Byte(0.6f), Byte(0.6f), Byte(0.6f)}));
  // The right half would read 0.6 as well if the light model's ambient were left over from mesh A.
  EXPECT_TRUE(Near(PixelAt(3 * kSize / 4, kSize / 2), {0, 0, 0}));
}

}  // namespace
