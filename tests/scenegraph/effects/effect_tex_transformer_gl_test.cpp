// The texture-matrix animation on Mesa: a translated repeat texture swaps
// its halves, the six orders give the library's own matrices, the next
// effect finds the model-view mode, unit 0 and every stack as they were, and
// a transformer loaded from a stream transforms every unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/effects/chain_harness.h"
#include "tests/scenegraph/effects/effect_window.h"
#include "tests/scenegraph/render/binding_image.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/support/recording_effect_state.h"

namespace {

const Rgb kGreen{0, 255, 0};

using Matrix = std::array<float, 16>;

void Select(int unit) { glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit)); }

Matrix TextureMatrix() {
  Matrix m{};
  glGetFloatv(GL_TEXTURE_MATRIX, m.data());
  return m;
}

class EffectTexTransformerGlTest : public EffectWindowTest {
 protected:
  void SetUp() override {
    EffectWindowTest::SetUp();
    ASSERT_EQ(renderer_->textureUnitCount, 4);
    UseView(1.0, 1.0, -1.0);
    // Red on the left half, green on the right; white then black. Both repeat.
    texels_ = TwoTexels({255, 0, 0, 0, 255, 0});
    mask_ = TwoTexels({255, 255, 255, 0, 0, 0});
  }
  static GLuint TwoTexels(std::array<uint8_t, 6> rgb) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
  }
  void TearDown() override {
    Select(0);
    glDeleteTextures(1, &texels_);
    glDeleteTextures(1, &mask_);
    EffectWindowTest::TearDown();
  }

  // A quad over the whole window whose coordinates 0..1 on the unit show
  // the red and green texture there, with the effects in chain order.
  CountedRef<TriMesh> TexturedQuad(int32_t unit, std::initializer_list<EffectState*> effects) {
    return TexturedQuad({{unit, texels_}}, effects);
  }
  // The same with a texture per unit: the first replaces, the others
  // modulate what the units before them made.
  CountedRef<TriMesh> TexturedQuad(std::initializer_list<std::pair<int32_t, GLuint>> units,
                                   std::initializer_list<EffectState*> effects) {
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
    CountedRef<SmartVector2fDataContainer> uv(new SmartVector2fDataContainer(4));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t i = 0; i < 4; ++i) {
      (*vertices)[i] = Vector3f(corners[i][0], corners[i][1], 0.0f);
      (*uv)[i] = Vector2f((corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2);
    }
    CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
    const int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 6; ++i) (*indices)[i] = order[i];
    CountedRef<TriMesh> mesh(new TriMesh(4, vertices.Get(), nullptr, nullptr, nullptr, 2, indices.Get()));
    CountedRef<TextureState> state(new TextureState);
    bool first = true;
    for (const auto& [unit, name] : units) {
      mesh->textures[unit] = uv.Get();
      CountedRef<Texture> texture(new Texture);
      texture->SetImage(new BindingImage(name));
      texture->uvMode = Texture::WRAP_S_WRAP_T;
      if (!first) texture->apply = Texture::MODULATE;
      first = false;
      state->SetTexture(unit, texture.Get());
    }
    mesh->AttachState(state.Get());
    for (EffectState* effect : effects) EXPECT_TRUE(mesh->AddEffect(effect));
    return mesh;
  }
  // Red on the left and green on the right, or swapped.
  void ExpectHalves(bool swapped) {
    EXPECT_TRUE(Near(PixelAt(16, 32), swapped ? kGreen : kRed));
    EXPECT_TRUE(Near(PixelAt(48, 32), swapped ? kRed : kGreen));
  }

  GLuint texels_ = 0, mask_ = 0;
};

TEST_F(EffectTexTransformerGlTest, HalfATurnOfTranslationSwapsTheHalves) {
  CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
  CountedRef<TriMesh> quad = TexturedQuad(0, {transformer.Get()});
  DrawFrame(quad.Get());
  ExpectHalves(false);
  transformer->translateX = 0.5f;
  renderer_->ClearAll();
  DrawFrame(quad.Get());
  ExpectHalves(true);
  // A whole turn brings them back.
  transformer->translateX = 1.0f;
  renderer_->ClearAll();
  DrawFrame(quad.Get());
  ExpectHalves(false);
}

// Red and green on unit 0 times white and black on unit 1: which halves stay
// lit tells which units the half turn moved.
TEST_F(EffectTexTransformerGlTest, AUnitValueMovesOnlyItsUnit) {
  struct Case {
    int32_t unit;
    Rgb left, right;
  };
  const Rgb kBlack{0, 0, 0};
  const Case cases[] = {
      {0, kBlack, kRed},    // both moved: green x black, red x white
      {1, kGreen, kBlack},  // the first only: green x white, red x black
      {2, kBlack, kGreen},  // the second only: red x black, green x white
      {3, kRed, kBlack},    // a unit without a texture: nothing moves
      {9, kRed, kBlack},    // past the units: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
    transformer->unit = c.unit;
    transformer->translateX = 0.5f;
    CountedRef<TriMesh> quad = TexturedQuad({{0, texels_}, {1, mask_}}, {transformer.Get()});
    renderer_->ClearAll();
    DrawFrame(quad.Get());
    EXPECT_TRUE(Near(PixelAt(16, 32), c.left));
    EXPECT_TRUE(Near(PixelAt(48, 32), c.right));
  }
  Select(1);
  glDisable(GL_TEXTURE_2D);
  Select(0);
}

TEST_F(EffectTexTransformerGlTest, EachOrderGivesTheMatrixOfTheLibrarysOwnCalls) {
  CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
  transformer->translateX = 0.5f, transformer->translateY = -0.25f, transformer->translateZ = 2.0f;
  transformer->rotateX = 10.0f, transformer->rotateY = -20.0f, transformer->rotateZ = 30.0f;
  transformer->scaleX = 2.0f, transformer->scaleY = 3.0f, transformer->scaleZ = 0.5f;
  const auto t = [&] { glTranslatef(0.5f, -0.25f, 2.0f); };
  const auto r = [&] {
    glRotatef(10.0f, 1, 0, 0);
    glRotatef(-20.0f, 0, 1, 0);
    glRotatef(30.0f, 0, 0, 1);
  };
  const auto s = [&] { glScalef(2.0f, 3.0f, 0.5f); };
  const std::function<void()> orders[7][3] = {
      {t, r, s}, {r, t, s}, {t, s, r}, {r, s, t}, {s, t, r}, {s, r, t}, {[] {}, [] {}, [] {}}};
  for (int32_t order = 0; order < 7; ++order) {
    SCOPED_TRACE(order);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    for (const auto& call : orders[order]) call();
    const Matrix expected = TextureMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    transformer->order = order;
    transformer->ApplyTextureMatrix(GLDrawingSeam::Shared());
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_TEXTURE);
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 2);
    const Matrix made = TextureMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(made[i], expected[i], 1e-5f) << i;
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  // Order 0 with translate (0.5, 0, 0) and a quarter turn about z: a
  // coordinate is scaled, then turned, then moved.
  CountedRef<EffectTexTransformer> quarter(new EffectTexTransformer);
  quarter->translateX = 0.5f;
  quarter->rotateZ = 90.0f;
  quarter->scaleX = 2.0f;
  quarter->ApplyTextureMatrix(GLDrawingSeam::Shared());
  const Matrix m = TextureMatrix();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // (1, 0, 0) -> (2, 0, 0) -> (0, 2, 0) -> (0.5, 2, 0).
  EXPECT_NEAR(m[0] + m[12], 0.5f, 1e-6f);
  EXPECT_NEAR(m[1] + m[13], 2.0f, 1e-6f);
  EXPECT_NEAR(m[2] + m[14], 0.0f, 1e-6f);
}

TEST_F(EffectTexTransformerGlTest, TheNextEffectFindsModelViewUnitZeroAndEveryStackAsItWas) {
  GLint modelview_depth = 0;
  CountedRef<RecordingEffectState> before(new RecordingEffectState);
  // The effects around the transformer are outside code: their changes go
  // through the seam, which tells the renderer.
  DrawingSeam& seam = GLDrawingSeam::Shared();
  before->on_draw = [&] {
    // Units 1 and 2 textured, unit 3 not.
    for (int unit = 1; unit < 4; ++unit) {
      seam.ActiveTextureUnit(unit);
      if (unit < 3) seam.Enable(DrawingSeam::kTexture2D);
    }
    seam.ActiveTextureUnit(0);
    modelview_depth = Integer(GL_MODELVIEW_STACK_DEPTH);
  };
  GLint mode = 0, active = 0, depth_after = 0;
  std::array<GLint, 4> stacks{}, textured{};
  CountedRef<RecordingEffectState> after(new RecordingEffectState);
  after->on_draw = [&] {
    mode = Integer(GL_MATRIX_MODE);
    active = Integer(GL_ACTIVE_TEXTURE_ARB);
    depth_after = Integer(GL_MODELVIEW_STACK_DEPTH);
    for (int unit = 0; unit < 4; ++unit) {
      Select(unit);
      stacks[unit] = Integer(GL_TEXTURE_STACK_DEPTH);
      textured[unit] = On(GL_TEXTURE_2D);
      if (unit > 0) {
        seam.ActiveTextureUnit(unit);
        seam.Disable(DrawingSeam::kTexture2D);
      }
    }
    seam.ActiveTextureUnit(0);
  };
  CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
  transformer->soloUnit = 1;
  CountedRef<TriMesh> quad = TexturedQuad(0, {before.Get(), transformer.Get(), after.Get()});
  DrawFrame(quad.Get());
  ASSERT_EQ(after->draws, 1);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(active, GL_TEXTURE0_ARB);
  EXPECT_EQ(depth_after, modelview_depth);
  EXPECT_EQ(stacks, (std::array<GLint, 4>{1, 1, 1, 1}));
  // Untextured during the draw, textured again where they were.
  EXPECT_EQ(textured, (std::array<GLint, 4>{1, 1, 1, 0}));
  ExpectHalves(false);
}

TEST_F(EffectTexTransformerGlTest, ALoadedTransformerTransformsEveryUnit) {
  // Loaded from a stream, the export pass that counts units never ran.
  CountedRef<EffectTexTransformer> saved(new EffectTexTransformer);
  ObjectStream in;
  CountedRef<EffectTexTransformer> loaded(ReloadFirst<EffectTexTransformer>(in, saved.Get()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetUnitCount(), 1);
  // A controller moves it; the texture sits on unit 1.
  loaded->translateX = 0.5f;
  CountedRef<TriMesh> quad = TexturedQuad(1, {loaded.Get()});
  DrawFrame(quad.Get());
  EXPECT_EQ(loaded->GetUnitCount(), std::min(8, Integer(GL_MAX_TEXTURE_UNITS_ARB)));
  ExpectHalves(true);
  Select(1);
  glDisable(GL_TEXTURE_2D);
  Select(0);
}

// The mesh drawn once more under a turned and moved texture matrix.
QB_CHAIN_ROW(TexTransformer, [] {
  auto* transformer = new EffectTexTransformer;
  transformer->order = EffectTexTransformer::SRT;
  transformer->translateX = 0.25f;
  transformer->rotateZ = 30.0f;
  transformer->soloUnit = 1;
  return static_cast<EffectState*>(transformer);
});

// A relief after the transformer draws as it draws alone: the transformer
// hands the next effect the model-view mode and unit 0 on every unit count.
TEST_F(EffectChainTest, AReliefAfterTheTransformerDrawsAsItDrawsAlone) {
  ASSERT_EQ(renderer_->textureUnitCount, 4);
  const ChainRow row{"transformer", [] {
                       auto* transformer = new EffectTexTransformer;
                       transformer->unit = 4;
                       transformer->scaleX = 2.0f;
                       return static_cast<EffectState*>(transformer);
                     }};
  const std::vector<std::string> problems = CheckBefore(row, [] {
    auto* relief = new EffectTexDisplacement;
    relief->gridWidth = relief->gridHeight = 4.0f;
    relief->columns = relief->rows = 4;
    relief->heightScale = 1.0f;
    return static_cast<EffectState*>(relief);
  });
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
