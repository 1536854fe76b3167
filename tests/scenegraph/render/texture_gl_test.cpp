// The texture application on Mesa: each texture's fields as library state
// read back per unit, units without textures switched off unless reserved,
// the fallbacks without the extensions, an image that binds nothing, and
// textured quads drawn through their meshes and read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/render/binding_image.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"
#include "tests/scenegraph/render/texels.h"

namespace {

// A 2 x 2 texture: red, green on the bottom row, blue, white on the top.
GLuint MakeTexels() {
  // Three bytes per texel, first row at t = 0: bytes 0 to 5 are red and green, bytes 6 to 11 blue
  // and white. The pixel checks in AQuadShowsItsFourTexels depend on this layout.
  const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return MakeTexture2x2(texels);
}

// Reads the binding of the active unit, so a test calls Select first unless it wants unit 0, which
// ApplyTextureState leaves active.
GLint BoundName() { return Integer(GL_TEXTURE_BINDING_2D); }

// The value belongs to the texture bound on the active unit, not to the unit itself: it follows
// the texture wherever that is bound next.
GLint TexParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Also used for GL_TEXTURE_PRIORITY, a single value: the library then writes element 0 and the
// rest stay 0.
std::array<float, 4> TexParameter4(GLenum name) {
  std::array<float, 4> value{};
  glGetTexParameterfv(GL_TEXTURE_2D, name, value.data());
  return value;
}

// Environment state belongs to the active unit, unlike the texture parameters above, and outlives
// a change of the bound texture.
GLint Env(GLenum name) {
  GLint value = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
  return value;
}

float EnvFloat(GLenum name) {
  GLfloat value = 0;
  glGetTexEnvfv(GL_TEXTURE_ENV, name, &value);
  return value;
}

// The unit stays active afterwards. Tests that go on to bind or enable by hand must know which
// unit they are on.
void Select(int32_t unit) { glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit)); }

// Builds textures with known GL names, applies them through the renderer and reads the outcome
// straight from the library. The renderer's capability fields are changed in place by some tests
// to reach the fallbacks.
class TextureGlTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    // Tests address units 0 to 3 by number. If this fails the test body is skipped, but TearDown
    // still runs with both names 0, which glDeleteTextures ignores.
    ASSERT_EQ(renderer_->textureUnitCount, 4);
    texels_ = MakeTexels();
    other_ = MakeTexels();
  }
  void TearDown() override {
    // A test may end with another unit active.
    Select(0);
    glDeleteTextures(1, &texels_);
    glDeleteTextures(1, &other_);
    RendererWindowTest::TearDown();
  }

  // A texture whose image binds texture name (the test's 2 x 2 by default).
  CountedRef<Texture> Bound(GLuint name = 0) {
    // Name 0 stands for texels_, since a member cannot be a default argument; an image binding
    // texture 0 therefore cannot be asked for here.
    CountedRef<Texture> texture(new Texture);
    texture->SetImage(new BindingImage(name ? name : texels_));
    return texture;
  }
  // The cast is unchecked: use it only on textures made by Bound, not on those given a plain Image
  // or none.
  static BindingImage& ImageOf(Texture& texture) { return *static_cast<BindingImage*>(texture.GetImage()); }

  // The state with one texture on a unit, applied.
  void ApplyOn(int32_t unit, Texture* texture) {
    // Each call uses a fresh state holding this one texture, so the other units count as having
    // none and go off unless textureUnitMask reserves them.
    CountedRef<TextureState> state(new TextureState);
    state->SetTexture(unit, texture);
    renderer_->ApplyTextureState(state.Get());
  }

  // Two names with equal pixels: tests tell them apart by BoundName, not by colour.
  GLuint texels_ = 0;
  GLuint other_ = 0;
};

TEST_F(TextureGlTest, EachTextureFieldBecomesLibraryState) {
  CountedRef<Texture> texture = Bound();
  texture->filter = Texture::LINEAR;
  texture->borderColor = ColorRGB(0.25f, 0.5f, 1.0f);
  texture->blendColor = ColorRGB(1.0f, 0.5f, 0.0f);
  texture->apply = Texture::MODULATE;
  texture->correction = Texture::AFFINE;
  // Unit 1 rather than 0, so that state written to the unit that happens to be active would show
  // up as missing here.
  ApplyOn(1, texture.Get());
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << "unit 0 is active at the end";
  EXPECT_EQ(ImageOf(*texture).binds, 1);
  Select(1);
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  EXPECT_EQ(BoundName(), GLint(texels_));
  EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  // The colour fields have three components; the fourth reaches the library as 0, here and in the
  // environment colour below.
  EXPECT_EQ(TexParameter4(GL_TEXTURE_BORDER_COLOR), (std::array<float, 4>{0.25f, 0.5f, 1.0f, 0.0f}));
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_MODULATE);
  std::array<float, 4> env_color{};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env_color.data());
  EXPECT_EQ(env_color, (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.0f}));
  // The hint is one value for the whole context, so it needs no particular unit.
  EXPECT_EQ(Integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_FASTEST);

  // Stored values outside their lists apply the defaults: nearest, clamp,
  // replace, nicest.
  texture->filter = 7;
  texture->uvMode = 9;
  texture->apply = 99;
  texture->correction = -3;
  texture->envmap = 12;
  // The first half left linear, modulate and fastest behind, so the defaults read below must have
  // been written by this second application.
  ApplyOn(1, texture.Get());
  Select(1);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_REPLACE);
  EXPECT_EQ(Integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  // Generation was not on before, so this shows that an envmap outside its list does not start it.
  EXPECT_FALSE(On(GL_TEXTURE_GEN_S));
}

TEST_F(TextureGlTest, WrapModesByUvMode) {
  // Each row gives a uvMode, whether border clamping is available, and the wrap expected for S and
  // T. Without border clamping that mode falls back to GL_CLAMP, as do the values 5 and -1.
  const struct {
    int32_t uv_mode;
    bool border_clamp;
    GLint s, t;
  } rows[] = {
      {Texture::CLAMP_S_CLAMP_T, true, GL_CLAMP, GL_CLAMP},
      {Texture::CLAMP_S_WRAP_T, true, GL_CLAMP, GL_REPEAT},
      {Texture::WRAP_S_CLAMP_T, true, GL_REPEAT, GL_CLAMP},
      {Texture::WRAP_S_WRAP_T, true, GL_REPEAT, GL_REPEAT},
      {Texture::CLAMP_BORDER_S_CLAMP_BORDER_T, true, GL_CLAMP_TO_BORDER_ARB, GL_CLAMP_TO_BORDER_ARB},
      {Texture::CLAMP_BORDER_S_CLAMP_BORDER_T, false, GL_CLAMP, GL_CLAMP},
      {5, true, GL_CLAMP, GL_CLAMP},
      {-1, true, GL_CLAMP, GL_CLAMP},
  };
  CountedRef<Texture> texture = Bound();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.uv_mode);
    // Set by hand so that both the border mode and its fallback run on the same driver.
    renderer_->borderClamp = row.border_clamp;
    // An earlier mesh's wrap that the row must replace.
    glBindTexture(GL_TEXTURE_2D, texels_);
    // No row expects GL_MIRRORED_REPEAT, so a wrap that was not written cannot pass by chance.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    texture->uvMode = row.uv_mode;
    ApplyOn(0, texture.Get());
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), row.s);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), row.t);
  }
}

TEST_F(TextureGlTest, SphereMapGenerationOnNoneOffIgnoreLeftAlone) {
  CountedRef<Texture> texture = Bound();
  texture->envmap = Texture::ENVMAP_SPHERE;
  ApplyOn(0, texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(On(GL_TEXTURE_GEN_T));
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  texture->envmap = Texture::ENVMAP_IGNORE;
  // Switched on by hand: ENVMAP_IGNORE must leave this alone as well as the S generation that the
  // sphere map began.
  glEnable(GL_TEXTURE_GEN_R);
  ApplyOn(0, texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(On(GL_TEXTURE_GEN_R));
  texture->envmap = Texture::ENVMAP_NONE;
  // With S and T from the sphere map and R from above, all four coordinates are now on, so
  // ENVMAP_NONE has to switch off each one.
  glEnable(GL_TEXTURE_GEN_Q);
  ApplyOn(0, texture.Get());
  for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
    EXPECT_FALSE(On(coordinate)) << coordinate;
  }
}

TEST_F(TextureGlTest, PriorityOnlyWhenTheBindCreatedTheTexture) {
  CountedRef<Texture> texture = Bound();
  texture->priority = 0.25f;
  ApplyOn(0, texture.Get());
  // 1 is the library's initial priority, so reading it shows that the texture's 0.25 was not sent.
  EXPECT_FLOAT_EQ(TexParameter4(GL_TEXTURE_PRIORITY)[0], 1.0f);
  // Makes the image answer its next binds as having created the texture, the case in which the
  // priority is sent.
  ImageOf(*texture).create = 1;
  ApplyOn(0, texture.Get());
  EXPECT_FLOAT_EQ(TexParameter4(GL_TEXTURE_PRIORITY)[0], 0.25f);
  // Beyond the library's range: clamped, not refused.
  texture->priority = 3.0f;
  // The last application left 0.25, so a reading of 1 means 3 was sent and clamped, not skipped.
  ApplyOn(0, texture.Get());
  EXPECT_FLOAT_EQ(TexParameter4(GL_TEXTURE_PRIORITY)[0], 1.0f);
}

TEST_F(TextureGlTest, UnitsWithoutTexturesGoOffUnlessReserved) {
  CountedRef<Texture> a = Bound(), b = Bound(other_);
  CountedRef<TextureState> state(new TextureState);
  state->SetTexture(0, a.Get());
  state->SetTexture(2, b.Get());
  CountedRef<TextureState> empty(new TextureState);
  // Bit n of the mask reserves unit n: (1 << 1) | (1 << 3) is 10 and keeps units 1 and 3. A
  // reserved unit is left as it was, which here means on.
  const struct {
    const char* what;
    TextureState* state;
    int32_t mask;
    std::array<bool, 4> on;
  } rows[] = {
      {"units 0 and 2", state.Get(), 0, {true, false, true, false}},
      {"unit 3 reserved", state.Get(), 1 << 3, {true, false, true, true}},
      {"units 1 and 3 reserved", state.Get(), (1 << 1) | (1 << 3), {true, true, true, true}},
      {"no textures", empty.Get(), 0, {false, false, false, false}},
      {"no textures, unit 0 reserved", empty.Get(), 1, {true, false, false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (int32_t unit = 0; unit < 4; ++unit) {
      // Every unit starts switched on, so one found off was switched off by the renderer. The loop
      // ends on unit 3, so the check for unit 0 below also shows that the renderer went back to
      // it.
      Select(unit);
      glEnable(GL_TEXTURE_2D);
    }
    renderer_->textureUnitMask = row.mask;
    renderer_->ApplyTextureState(row.state);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    for (int32_t unit = 0; unit < 4; ++unit) {
      Select(unit);
      EXPECT_EQ(On(GL_TEXTURE_2D), row.on[static_cast<size_t>(unit)]) << unit;
    }
    Select(0);
  }
  renderer_->textureUnitMask = 0;
  // The last two rows had no textures, yet both names are still bound: a unit without a texture is
  // only switched off, not emptied. An image that binds nothing is treated differently, as the
  // next test shows.
  Select(2);
  EXPECT_EQ(BoundName(), GLint(other_));
  Select(0);
  EXPECT_EQ(BoundName(), GLint(texels_));
}

// An image that is not linked, or has no file to bind, must not leave the
// texture of an earlier mesh on the unit.
TEST_F(TextureGlTest, AnImageThatBindsNothingEmptiesTheUnitAndSwitchesItOff) {
  CountedRef<Texture> earlier = Bound(other_);
  CountedRef<Texture> texture = Bound();
  // Differs from the clamp of the earlier texture. Parameters written while other_ was still bound
  // would turn its wrap into GL_REPEAT, which the check at the end of the loop would catch.
  texture->uvMode = Texture::WRAP_S_WRAP_T;
  CountedRef<Texture> without_image(new Texture);
  // -1 is an answer outside the list and must count as nothing bound.
  for (int32_t answer : {Image::NOT_LINKED, Image::NOTHING_TO_BIND, -1}) {
    SCOPED_TRACE(answer);
    ApplyOn(1, earlier.Get());
    Select(1);
    // Confirms the starting point: without a texture on the unit, the checks after the next
    // application would prove nothing.
    ASSERT_TRUE(On(GL_TEXTURE_2D));
    ASSERT_EQ(BoundName(), GLint(other_));
    ImageOf(*texture).answer = answer;
    ApplyOn(1, texture.Get());
    Select(1);
    EXPECT_FALSE(On(GL_TEXTURE_2D));
    EXPECT_EQ(BoundName(), 0);
    // The earlier texture keeps its own parameters.
    glBindTexture(GL_TEXTURE_2D, other_);
    // other_ was bound again by hand just above because the unit was emptied; its wrap can only be
    // read while it is bound.
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    Select(0);
  }
  ApplyOn(1, earlier.Get());
  // A texture with no image at all ends the same way as one whose image binds nothing.
  ApplyOn(1, without_image.Get());
  Select(1);
  EXPECT_FALSE(On(GL_TEXTURE_2D));
  EXPECT_EQ(BoundName(), 0);
  // The real image outside a frame has no file to bind.
  CountedRef<Texture> unlinked(new Texture);
  unlinked->SetImage(new Image);
  ApplyOn(1, earlier.Get());
  ApplyOn(1, unlinked.Get());
  Select(1);
  EXPECT_FALSE(On(GL_TEXTURE_2D));
  EXPECT_EQ(BoundName(), 0);
}

TEST_F(TextureGlTest, AddWithoutTheExtensionSwitchesTheUnitOff) {
  CountedRef<Texture> texture = Bound();
  texture->apply = Texture::ADD;
  ApplyOn(0, texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_ADD);
  // The unit is on from the first application, so finding it off means the second one switched it
  // off.
  renderer_->envAdd = false;
  ApplyOn(0, texture.Get());
  EXPECT_FALSE(On(GL_TEXTURE_2D));
}

TEST_F(TextureGlTest, CombinerFieldsAndScales) {
  CountedRef<Texture> texture = Bound();
  texture->apply = Texture::COMBINE;
  texture->combineFuncRGB = Texture::COMBINE_SUBTRACT;
  texture->combineFuncAlpha = Texture::COMBINE_INTERPOLATE;
  texture->combineSrcRGB[0] = Texture::SOURCE_PRIMARY_COLOR;
  texture->combineSrcRGB[1] = Texture::SOURCE_CONSTANT;
  texture->combineSrcRGB[2] = Texture::SOURCE_PREVIOUS;
  texture->combineSrcAlpha[0] = Texture::SOURCE_PREVIOUS;
  // Outside the source list, so GL_TEXTURE is expected; combineSrcAlpha[2] is left at its default
  // and gives the same.
  texture->combineSrcAlpha[1] = 17;
  texture->combineOpRGB[0] = Texture::ONE_MINUS_SRC_COLOR;
  texture->combineOpRGB[1] = Texture::SRC_ALPHA;
  texture->combineOpRGB[2] = Texture::ONE_MINUS_SRC_ALPHA;
  texture->combineOpAlpha[0] = Texture::ONE_MINUS_SRC_ALPHA;
  // The library accepts only alpha operands in the alpha part, so this must arrive as
  // GL_ONE_MINUS_SRC_ALPHA; sent unchanged it would raise an error.
  texture->combineOpAlpha[1] = Texture::ONE_MINUS_SRC_COLOR;
  texture->combineScaleRGB = Texture::SCALE_FOUR;
  texture->combineScaleAlpha = Texture::SCALE_FOUR;
  ApplyOn(0, texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
  EXPECT_EQ(Env(GL_COMBINE_RGB_ARB), GL_SUBTRACT_ARB);
  EXPECT_EQ(Env(GL_COMBINE_ALPHA_ARB), GL_INTERPOLATE_ARB);
  EXPECT_EQ(Env(GL_SOURCE0_RGB_ARB), GL_PRIMARY_COLOR_ARB);
  EXPECT_EQ(Env(GL_SOURCE1_RGB_ARB), GL_CONSTANT_ARB);
  EXPECT_EQ(Env(GL_SOURCE2_RGB_ARB), GL_PREVIOUS_ARB);
  EXPECT_EQ(Env(GL_SOURCE0_ALPHA_ARB), GL_PREVIOUS_ARB);
  EXPECT_EQ(Env(GL_SOURCE1_ALPHA_ARB), GL_TEXTURE) << "a source outside the list";
  EXPECT_EQ(Env(GL_SOURCE2_ALPHA_ARB), GL_TEXTURE);
  EXPECT_EQ(Env(GL_OPERAND0_RGB_ARB), GL_ONE_MINUS_SRC_COLOR);
  EXPECT_EQ(Env(GL_OPERAND1_RGB_ARB), GL_SRC_ALPHA);
  EXPECT_EQ(Env(GL_OPERAND2_RGB_ARB), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(Env(GL_OPERAND0_ALPHA_ARB), GL_ONE_MINUS_SRC_ALPHA);
  // Colour operands of the alpha part are its alpha operands.
  EXPECT_EQ(Env(GL_OPERAND1_ALPHA_ARB), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(Env(GL_OPERAND2_ALPHA_ARB), GL_SRC_ALPHA);
  EXPECT_FLOAT_EQ(EnvFloat(GL_RGB_SCALE_ARB), 4.0f);
  EXPECT_FLOAT_EQ(EnvFloat(GL_ALPHA_SCALE), 4.0f);
  // An error stays recorded until it is read, so this covers the calls made since the last read,
  // including the combiner values above.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The library takes scales of 1, 2 and 4 only. The value 3 comes right after 4, so reading 1
  // there means the fallback was written, not left over.
  const struct {
    int32_t scale;
    float value;
  } scales[] = {{Texture::SCALE_ONE, 1.0f}, {Texture::SCALE_TWO, 2.0f}, {Texture::SCALE_FOUR, 4.0f}, {3, 1.0f}, {-2, 1.0f}};
  for (const auto& row : scales) {
    SCOPED_TRACE(row.scale);
    texture->combineScaleRGB = texture->combineScaleAlpha = row.scale;
    ApplyOn(0, texture.Get());
    EXPECT_FLOAT_EQ(EnvFloat(GL_RGB_SCALE_ARB), row.value);
    EXPECT_FLOAT_EQ(EnvFloat(GL_ALPHA_SCALE), row.value);
  }
  // The default combiner sends nothing the library refuses.
  CountedRef<Texture> plain = Bound();
  plain->apply = Texture::COMBINE;
  ApplyOn(0, plain.Get());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The first texture put GL_ONE_MINUS_SRC_ALPHA on this unit, so the default operand must have
  // replaced it.
  EXPECT_EQ(Env(GL_OPERAND0_ALPHA_ARB), GL_SRC_ALPHA);
}

TEST_F(TextureGlTest, CombinerFallbacksSwitchTheUnitOff) {
  // Each row sets what the renderer may use and the two combine functions. Dot3 needs its
  // extension for colour and is not a function the alpha part knows, so there it switches the unit
  // off even with the extension.
  const struct {
    const char* what;
    bool combine, dot3;
    int32_t rgb, alpha;
    bool on;
  } rows[] = {
      {"no combiner", false, true, Texture::COMBINE_ADD, Texture::COMBINE_ADD, false},
      {"dot3 colour with the extension", true, true, Texture::COMBINE_DOT3_RGB, Texture::COMBINE_ADD, true},
      {"dot3 colour without it", true, false, Texture::COMBINE_DOT3_RGBA, Texture::COMBINE_ADD, false},
      {"dot3 alpha", true, true, Texture::COMBINE_MODULATE, Texture::COMBINE_DOT3_RGB, false},
      {"dot3 rgba alpha", true, true, Texture::COMBINE_MODULATE, Texture::COMBINE_DOT3_RGBA, false},
      {"plain", true, false, Texture::COMBINE_ADD_SIGNED, Texture::COMBINE_MODULATE, true},
  };
  CountedRef<Texture> texture = Bound();
  texture->apply = Texture::COMBINE;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Rows that end with the unit on follow rows that end with it off, so the renderer must also
    // switch the unit on again.
    renderer_->envCombine = row.combine;
    renderer_->envDot3 = row.dot3;
    texture->combineFuncRGB = row.rgb;
    texture->combineFuncAlpha = row.alpha;
    ApplyOn(0, texture.Get());
    EXPECT_EQ(On(GL_TEXTURE_2D), row.on);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(TextureGlTest, ReleaseDeletesTheRenderersTextureName) {
  CountedRef<Texture> texture(new Texture);
  // The texture has no GL name yet; this and the null below must both be harmless.
  renderer_->ReleaseTexture(texture.Get());
  renderer_->ReleaseTexture(nullptr);
  GLuint name = 0;
  glGenTextures(1, &name);
  // glGenTextures only reserves a name; it becomes a texture, and glIsTexture true, at its first
  // bind.
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(glIsTexture(name));
  texture->rendererTextureName = name;
  renderer_->ReleaseTexture(texture.Get());
  EXPECT_FALSE(glIsTexture(name));
  // Cleared so that a later release cannot delete the same number again, which the library may
  // have handed out anew.
  EXPECT_EQ(texture->rendererTextureName, 0u);
  // A dying texture is released by the live renderer.
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  texture->rendererTextureName = name;
  // Drops the last reference, and the texture's destruction must reach the renderer without a call
  // to ReleaseTexture here.
  texture.Reset();
  EXPECT_FALSE(glIsTexture(name));
}

// --- drawn ---

// A quad over the whole window with texture coordinates 0 to 1 and one
// vertex colour, drawn through its model effect.
CountedRef<TriMesh> TexturedQuad(const ColorRGB& color) {
  CountedRef<TriMesh> mesh = RedQuad();
  for (int32_t i = 0; i < 4; ++i) {
    (*mesh->vertices)[i] = (*mesh->vertices)[i] * 2.0f;
    (*mesh->colors)[i] = color;
  }
  // The coordinates go round the quad from (0, 0), index by index with RedQuad's vertices; another
  // order would move the texels the pixel checks look for.
  CountedRef<SmartVector2fDataContainer> uv(new SmartVector2fDataContainer(4));
  (*uv)[0] = Vector2f(0.0f, 0.0f);
  (*uv)[1] = Vector2f(1.0f, 0.0f);
  (*uv)[2] = Vector2f(1.0f, 1.0f);
  (*uv)[3] = Vector2f(0.0f, 1.0f);
  mesh->textures[0] = uv.Get();
  mesh->AddEffect(new EffectModel);
  return mesh;
}

// Adds a camera, identity matrices and a black cleared window to the texture fixture, so tests can
// draw meshes and compare pixels.
class TexturedDrawTest : public TextureGlTest {
 protected:
  void SetUp() override {
    TextureGlTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    renderer_->SetCamera(camera_.Get());
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer_->ClearAll();
  }
  // The meshes in order, each with its texture on unit 0, drawn as a frame.
  void Draw(const std::vector<std::pair<TriMesh*, Texture*>>& meshes) {
    // Children go in by list order, which the test with two overlapping quads relies on. The node
    // and states are made anew for each call; the meshes and textures belong to the caller.
    CountedRef<Node> node(new Node);
    for (const auto& [mesh, texture] : meshes) {
      CountedRef<TextureState> state(new TextureState);
      state->SetTexture(0, texture);
      mesh->AttachState(state.Get());
      node->InsertChild(mesh);
    }
    DrawAsAFrame(node.Get());
  }

  CountedRef<Camera> camera_{new Camera};
};

TEST_F(TexturedDrawTest, AQuadShowsItsFourTexels) {
  // Grey at half strength, so the full texel colours below show that a texture's default apply
  // replaces the vertex colour.
  CountedRef<TriMesh> quad = TexturedQuad(ColorRGB(0.5f, 0.5f, 0.5f));
  CountedRef<Texture> texture = Bound();
  Draw({{quad.Get(), texture.Get()}});
  // Each point lies well inside one quarter of the quad, away from the edges between texels.
  EXPECT_TRUE(Near(PixelAt(16, 16), {255, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(48, 16), {0, 255, 0}));
  EXPECT_TRUE(Near(PixelAt(16, 48), {0, 0, 255}));
  EXPECT_TRUE(Near(PixelAt(48, 48), {255, 255, 255}));
  // Modulated by the vertex colour: half of each.
  renderer_->ClearAll();
  texture->apply = Texture::MODULATE;
  Draw({{quad.Get(), texture.Get()}});
  // 255 * 0.5 is 127.5, so 128 is expected within the tolerance of Near; channels that are 0 in
  // the texel stay 0.
  EXPECT_TRUE(Near(PixelAt(16, 16), {128, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(48, 48), {128, 128, 128}));
}

TEST_F(TexturedDrawTest, AMeshWhoseImageBindsNothingShowsItsVertexColour) {
  CountedRef<TriMesh> first = TexturedQuad(ColorRGB(0.5f, 0.5f, 0.5f));
  CountedRef<TriMesh> second = TexturedQuad(ColorRGB(1.0f, 1.0f, 0.0f));
  CountedRef<Texture> textured = Bound();
  CountedRef<Texture> missing(new Texture);
  missing->SetImage(new Image);
  // The textured quad goes first so that its texture is on unit 0 when the second is applied. Both
  // cover the same area; if that texture stayed on, the point (16, 16) would show its red texel
  // instead of yellow.
  Draw({{first.Get(), textured.Get()}, {second.Get(), missing.Get()}});
  for (auto [x, y] : {std::pair{16, 16}, std::pair{48, 16}, std::pair{16, 48}, std::pair{48, 48}}) {
    EXPECT_TRUE(Near(PixelAt(x, y), {255, 255, 0})) << x << " " << y;
  }
}

}  // namespace
