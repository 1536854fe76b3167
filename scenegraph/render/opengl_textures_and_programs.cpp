// A texture state's units, each texture bound and set on its unit; shader
// programs bound, made and fed their constants.
#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/render/opengl_tables.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/shader_const.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"

using namespace gl_tables;

namespace {

Matrix4f ReadMatrix(GLenum name) {
  Matrix4f m;
  glGetFloatv(name, m.m);
  return m;
}

}  // namespace

namespace {

void SetTextureEnv(GLStateCache& gl, GLenum name, GLenum value) { gl.TexEnv(name, static_cast<GLint>(value)); }

// The library accepts only the alpha operands for the alpha part: a colour
// operand there would be refused and leave the previous texture's operand in
// force. The colour of an alpha channel is that alpha.
GLenum AlphaOperand(int32_t operand) {
  return kCombineOperand[operand == Texture::SRC_COLOR             ? Texture::SRC_ALPHA
                         : operand == Texture::ONE_MINUS_SRC_COLOR ? Texture::ONE_MINUS_SRC_ALPHA
                                                                   : operand];
}

bool IsDot3(int32_t function) {
  return function == Texture::COMBINE_DOT3_RGB || function == Texture::COMBINE_DOT3_RGBA;
}

// Whether units are selected at all: one unit, or no selection call, and
// every call lands on unit 0.
bool SelectsUnits(int32_t units) { return __builtin_expect(units > 1 && glActiveTextureARB, true); }

}  // namespace

void OpenGLRenderer::SelectTextureUnit(int32_t n) {
  if (SelectsUnits(textureUnitCount)) gl_.SelectUnit(n);
}

// Inline into the state's loop, its one caller: it runs for every textured
// unit of every state applied.
[[gnu::always_inline]] inline void OpenGLRenderer::ApplyTexture(Texture& texture) {
  // The bind makes the image's texture current; an image that binds nothing
  // (not linked, its file missing) must not leave the texture of whatever
  // was drawn before on this unit, so the unit is emptied and switched off,
  // as for a texture without an image.
  Image* image = texture.GetImage();
  uint8_t changed = 0;
  int32_t bound = Image::NOTHING_TO_BIND;
  if (gl_.HoldsImage(image)) {
    bound = Image::BOUND;
  } else if (image) {
    // Outside code; the bind lands on the unit selected now.
    gl_.BeforeOutsideCode();
    DrawingSeamScope seam(GetDrawingSeam());
    uint32_t texture = Image::kUnknownTexture;
    bound = image->BindTextureTelling(&changed, &texture);
    if (changed & Image::BIND_ANYTHING) [[unlikely]] {
      gl_.MarkUnknown(GLStateCache::kAllKinds);
    } else if (bound == Image::BOUND) {
      const bool told = texture != Image::kUnknownTexture;
      gl_.ImageBound(image, told ? &texture : nullptr, changed & (Image::BIND_MADE | Image::BIND_PARAMETERS),
                     changed & Image::BIND_ENVIRONMENT);
    }
  }
  if (bound != Image::BOUND) [[unlikely]] {
    gl_.BindTexture(0);
    gl_.SwitchUnit(GLStateCache::kTexturing, false);
    return;
  }
  gl_.SwitchUnit(GLStateCache::kTexturing, true);
  if (changed & (Image::BIND_ANYTHING | Image::BIND_MADE)) [[unlikely]] {
    gl_.TexParameter(GL_TEXTURE_PRIORITY, ClampedTo(texture.priority, 0.0f, 1.0f));
  }

  GLint wrap_s = GL_CLAMP, wrap_t = GL_CLAMP;
  switch (texture.GetUvMode()) {
    case Texture::CLAMP_S_CLAMP_T:
      break;
    case Texture::CLAMP_S_WRAP_T:
      wrap_t = GL_REPEAT;
      break;
    case Texture::WRAP_S_CLAMP_T:
      wrap_s = GL_REPEAT;
      break;
    case Texture::WRAP_S_WRAP_T:
      wrap_s = wrap_t = GL_REPEAT;
      break;
    default:
      if (borderClamp) wrap_s = wrap_t = GL_CLAMP_TO_BORDER_ARB;
      break;
  }
  const auto filter = static_cast<uint32_t>(kTextureFilter[texture.GetFilter()]);
  const ColorRGB& border = texture.borderColor;
  // Built in registers, for the records to compare whole.
  gl_.TexParameters(GLStateCache::Words4{static_cast<uint32_t>(wrap_s), static_cast<uint32_t>(wrap_t), filter, filter},
                    GLStateCache::Quad{border.r, border.g, border.b, 0.0f});
  gl_.Hint(GL_PERSPECTIVE_CORRECTION_HINT, kPerspectiveCorrection[texture.GetCorrection()]);

  const int32_t apply = texture.GetApply();
  if (apply == Texture::ADD) [[unlikely]] {
    if (envAdd) {
      SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, GL_ADD);
    } else {
      gl_.SwitchUnit(GLStateCache::kTexturing, false);
    }
  } else if (apply == Texture::COMBINE) [[unlikely]] {
    ApplyCombine(texture);
  } else {
    SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, kTextureApplyMode[apply]);
  }

  const ColorRGB& blend = texture.blendColor;
  gl_.TexEnvColor(GLStateCache::Quad{blend.r, blend.g, blend.b, 0.0f});

  switch (texture.GetEnvmap()) {
    [[likely]] case Texture::ENVMAP_NONE:
      gl_.SwitchGenerationOff();
      break;
    case Texture::ENVMAP_SPHERE:
      gl_.TexGenMode(GL_S, GL_SPHERE_MAP);
      gl_.TexGenMode(GL_T, GL_SPHERE_MAP);
      gl_.SwitchUnit(GLStateCache::kGenerateS, true);
      gl_.SwitchUnit(GLStateCache::kGenerateT, true);
      break;
    default:
      break;
  }
}

void OpenGLRenderer::ApplyTextureState(TextureState* state) {
  // SelectTextureUnit's test, made once for the state's units.
  const int32_t units = std::min(textureUnitCount, kMaxTextureUnits);
  const bool select_units = SelectsUnits(units);
  for (int32_t unit = 0; unit < units; ++unit) {
    Texture* texture = state->GetTexture(unit);
    // A unit without a texture whose record holds texturing off issues
    // nothing: it needs no selection either (a selection is put off until a
    // call lands on its unit, and the last one is unit 0's).
    if (!texture && gl_.HoldsSwitchOnUnit(unit, GLStateCache::kTexturing, false)) [[likely]] continue;
    if (select_units) [[likely]] gl_.SelectUnit(unit);
    if (texture) {
      ApplyTexture(*texture);
    } else if (!gl_.HoldsUnitSwitch(GLStateCache::kTexturing, false) && !IsTextureUnitBusy(unit)) {
      // A unit a multi-pass effect reserved keeps what the effect set; one
      // whose record holds texturing off needs no asking.
      gl_.SwitchUnit(GLStateCache::kTexturing, false);
    }
  }
  if (select_units) [[likely]] gl_.SelectUnit(0);
}

void OpenGLRenderer::ApplyCombine(const Texture& texture) {
  if (!envCombine) {
    gl_.SwitchUnit(GLStateCache::kTexturing, false);
    return;
  }
  SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  const int32_t rgb = texture.GetCombineFuncRGB();
  const int32_t alpha = texture.GetCombineFuncAlpha();
  // The alpha part has no dot products, and the colour part has them only
  // with the extension.
  if (IsDot3(alpha) || (IsDot3(rgb) && !envDot3)) {
    gl_.SwitchUnit(GLStateCache::kTexturing, false);
    return;
  }
  SetTextureEnv(gl_, GL_COMBINE_RGB_ARB, kCombineFunction[rgb]);
  SetTextureEnv(gl_, GL_COMBINE_ALPHA_ARB, kCombineFunction[alpha]);
  static constexpr GLenum kSourceRGB[3] = {GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB};
  static constexpr GLenum kSourceAlpha[3] = {GL_SOURCE0_ALPHA_ARB, GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB};
  static constexpr GLenum kOperandRGB[3] = {GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB};
  static constexpr GLenum kOperandAlpha[3] = {GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB, GL_OPERAND2_ALPHA_ARB};
  for (int32_t i = 0; i < 3; ++i) {
    SetTextureEnv(gl_, kSourceRGB[i], kCombineSource[texture.GetCombineSrcRGB(i)]);
    SetTextureEnv(gl_, kSourceAlpha[i], kCombineSource[texture.GetCombineSrcAlpha(i)]);
    SetTextureEnv(gl_, kOperandRGB[i], kCombineOperand[texture.GetCombineOpRGB(i)]);
    SetTextureEnv(gl_, kOperandAlpha[i], AlphaOperand(texture.GetCombineOpAlpha(i)));
  }
  gl_.TexEnv(GL_RGB_SCALE_ARB, kCombineScale[texture.GetCombineScaleRGB()]);
  gl_.TexEnv(GL_ALPHA_SCALE, kCombineScale[texture.GetCombineScaleAlpha()]);
}

void OpenGLRenderer::ReleaseTexture(Texture* texture) {
  if (texture == nullptr || texture->rendererTextureName == 0) return;
  gl_.ForgetTexture(texture->rendererTextureName);
  glDeleteTextures(1, &texture->rendererTextureName);
  texture->rendererTextureName = 0;
}

// --- shader programs ---

namespace {

// Binding no shader: the program kind goes off when one was bound.
template <class S>
bool UnbindProgram(GLStateCache& gl, S*& bound, GLenum target) {
  if (bound) {
    gl.SetEnabled(target, false);
    bound = nullptr;
  }
  return false;
}

void SetProgramLocals(GLenum target, int32_t first_register, const float* data, int32_t count) {
  if (data == nullptr || glProgramLocalParameter4fvARB == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    glProgramLocalParameter4fvARB(target, static_cast<GLuint>(first_register + i), data + 4 * i);
  }
}

// Binds the shader's program on the target, creating it on first use.
// Whether the shader is usable is asked only of a shader: most meshes have
// none, and bind none over none.
template <class S, class Usable, class Create>
bool BindProgram(GLStateCache& gl, S* shader, S*& bound, GLenum target, Usable&& usable, Create&& create) {
  if (shader == nullptr) return UnbindProgram(gl, bound, target);
  if (!usable(shader)) return false;
  gl.SetEnabled(target, true);
  if (bound == shader) return true;
  if (shader->GetProgramName() == 0) create(shader);
  if (glBindProgramARB) glBindProgramARB(target, shader->GetProgramName());
  bound = shader;
  return true;
}

// The floats an automatic type yields: the matrix types 16, the others 4.
int32_t RecomputedFloats(int32_t type) { return type >= 4 && type <= 7 ? 16 : 4; }

}  // namespace

bool OpenGLRenderer::CanUsePixelShader(PixelShader* shader) {
  return shader != nullptr && fragmentProgramLevel >= shader->GetVersion(0);
}

bool OpenGLRenderer::CanUseVertexShader(VertexShader* shader) {
  return shader != nullptr && vertexProgramLevel >= shader->GetVersion(0);
}

bool OpenGLRenderer::BindVertexShader(VertexShader* shader) {
  return BindProgram(
      gl_, shader, boundVertexShader, GL_VERTEX_PROGRAM_ARB,
      [this](VertexShader* s) { return CanUseVertexShader(s); }, [this](Shader* s) { CreateProgram(s); });
}

bool OpenGLRenderer::BindPixelShader(PixelShader* shader) {
  return BindProgram(
      gl_, shader, boundPixelShader, GL_FRAGMENT_PROGRAM_ARB,
      [this](PixelShader* s) { return CanUsePixelShader(s); }, [this](Shader* s) { CreateProgram(s); });
}

void OpenGLRenderer::CreateProgram(Shader* shader) {
  if (shader == nullptr || glGenProgramsARB == nullptr || glBindProgramARB == nullptr) return;
  const GLenum target = shader->GetShaderType() == 2 ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(target, name);
  shader->SetProgramName(name);
  // Exactly the stored length: the text's terminator is not part of it.
  if (shader->GetProgram(0) && glProgramStringARB) {
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, shader->GetProgramLength(0), shader->GetProgram(0));
  }
}

void OpenGLRenderer::ReleaseShader(Shader* shader) {
  if (shader == nullptr) return;
  // A dying shader must not stay the bound one: another shader could later
  // take its address and be taken for it.
  if (static_cast<Shader*>(boundVertexShader) == shader) UnbindProgram(gl_, boundVertexShader, GL_VERTEX_PROGRAM_ARB);
  if (static_cast<Shader*>(boundPixelShader) == shader) UnbindProgram(gl_, boundPixelShader, GL_FRAGMENT_PROGRAM_ARB);
  const GLuint name = shader->GetProgramName();
  if (name == 0) return;
  if (glDeleteProgramsARB) glDeleteProgramsARB(1, &name);
  shader->SetProgramName(0);
}

void OpenGLRenderer::UploadVertexShaderConstants(ShaderConstants* constants, Geometry* geometry) {
  UploadConstants(constants, geometry, true);
}

void OpenGLRenderer::UploadPixelShaderConstants(ShaderConstants* constants, Geometry* geometry) {
  UploadConstants(constants, geometry, false);
}

void OpenGLRenderer::UploadConstants(ShaderConstants* constants, Geometry* geometry, bool vertex) {
  if (constants == nullptr) return;
  for (int32_t i = 0; i < constants->GetQuantity(); ++i) {
    CountedRef<ShaderConst> constant = constants->GetConstant(i);
    if (!constant || constant->type == ShaderConst::kNeverUploaded) continue;
    if (constant->type != ShaderConst::kStored) {
      // Computed beside the data, which takes it only when it fits; a type
      // that writes nothing leaves the stored values.
      float value[16] = {};
      std::copy_n(constant->GetData(), std::min(constant->FloatCount(), 16), value);
      GetShaderConstant(value, geometry, constant->type, constant->option);
      if (!constant->StoreRecomputed(value, RecomputedFloats(constant->type))) continue;
    }
    if (vertex) {
      SetVertexProgramLocals(constant->firstRegister, constant->GetData(), constant->GetCount());
    } else {
      SetFragmentProgramLocals(constant->firstRegister, constant->GetData(), constant->GetCount());
    }
  }
}

bool OpenGLRenderer::ReadsTexcoordSet(int32_t n) const {
  return boundVertexShader == nullptr || n < 0 || n >= 8 || boundVertexShader->texcoordRegisterHints[n] != -1;
}

void OpenGLRenderer::SetFragmentProgramLocals(int32_t first_register, const float* data, int32_t count) {
  SetProgramLocals(GL_FRAGMENT_PROGRAM_ARB, first_register, data, count);
}

void OpenGLRenderer::SetVertexProgramLocals(int32_t first_register, const float* data, int32_t count) {
  SetProgramLocals(GL_VERTEX_PROGRAM_ARB, first_register, data, count);
}

void OpenGLRenderer::GetShaderConstant(float* out, Geometry* geometry, int32_t type, int32_t option) {
  if (out == nullptr || type < 4 || type > 7) {
    Renderer::GetShaderConstant(out, geometry, type, option);
    return;
  }
  // Each in OpenGL's column order: as a row-major Matrix4f, the transpose.
  Matrix4f m;
  switch (type) {
    case 4:  // (P·MV)ᵀ = MVᵀ·Pᵀ
      m = ReadMatrix(GL_MODELVIEW_MATRIX) * ReadMatrix(GL_PROJECTION_MATRIX);
      break;
    case 5:
      m = ReadMatrix(GL_MODELVIEW_MATRIX);
      break;
    case 6:
      std::memcpy(m.m, worldMatrix, sizeof(m.m));
      break;
    default:
      m = ReadMatrix(GL_PROJECTION_MATRIX);
      break;
  }
  switch (option) {
    case 0:
      m = m.Transpose();
      break;
    case 2:
      m = m.Inverse().Transpose();
      break;
    case 3:
      m = m.Inverse();
      break;
    default:  // 1, and values a stream should not hold: as it is
      break;
  }
  std::memcpy(out, m.m, sizeof(m.m));
}
