// Each render-state kind turned into library state: its wanted values
// written into the kind's applied-state record in the order of a full
// application; those that differ from the applied ones go to the library.
#include <GL/glew.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/render/opengl_tables.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture_state.h"

using namespace gl_tables;

void OpenGLRenderer::ApplyAlphaState(AlphaState* state) {
  if (state->enabled) {
    gl_.Switch(GLStateCache::kAlphaTest, true);
    gl_.AlphaFunc(kCompare[state->testFunc], state->testRef);
  } else {
    gl_.Switch(GLStateCache::kAlphaTest, false);
  }
}

namespace {

float FlooredAtZero(float value) { return value >= 0.0f ? value : 0.0f; }

// A cone of exactly 180 degrees is the library's "no cone"; any other
// cut-off must lie within 0 to 90.
float SpotCutoff(float angle) { return angle == 180.0f ? 180.0f : ClampedTo(angle, 0.0f, 90.0f); }

const ColorRGB kBlack{0.0f, 0.0f, 0.0f};

// One enabled light other than the ambient one, of the given kind, under
// the renderer's pass mode: its values in the order of the light's record,
// each slot stored whole.
void WantLight(GLStateCache::LightValues& values, const Light& light, int32_t kind, int32_t pass_mode) {
  using Quad = GLStateCache::Quad;
  const auto put = [&values](size_t at, Quad value) { GLStateCache::Put(values[at], value); };
  const auto color = [](const ColorRGB& c) { return Quad{c.r, c.g, c.b, 1.0f}; };
  const auto vector = [](const Vector3f& v, float w) { return Quad{v.x, v.y, v.z, w}; };
  const auto scalar = [](float v) { return Quad{v, 0.0f, 0.0f, 0.0f}; };
  const bool attenuate = light.attenuate;
  // The kind fixes the class: only the directional light lacks a location.
  const auto* spot = kind == Light::SPOT ? static_cast<const SpotLight*>(&light) : nullptr;
  const bool black_front = pass_mode == Renderer::GLOSS_FIRST_PASS;
  put(0, color(black_front ? kBlack : light.ambient));
  put(1, color(black_front ? kBlack : light.diffuse * light.intensity));
  put(2, color(pass_mode == Renderer::GLOSS_SECOND_PASS ? kBlack : light.specular));
  put(3, scalar(attenuate ? FlooredAtZero(light.constant) : 1.0f));
  put(4, scalar(attenuate ? FlooredAtZero(light.linear) : 0.0f));
  put(5, scalar(attenuate ? FlooredAtZero(light.quadratic) : 0.0f));
  put(6, kind == Light::DIRECTIONAL ? vector(-static_cast<const DirectionalLight&>(light).direction, 0.0f)
                                    : vector(static_cast<const PointLight&>(light).location, 1.0f));
  put(7, scalar(spot ? SpotCutoff(spot->angle) : 180.0f));
  put(8, spot ? vector(spot->direction, 0.0f) : Quad{0.0f, 0.0f, -1.0f, 0.0f});
  put(9, scalar(spot ? ClampedTo(spot->exponent * 128.0f, 0.0f, 128.0f) : 0.0f));
}

}  // namespace

void OpenGLRenderer::ApplyBlendingState(BlendingState* state) {
  if (!state->enabled) {
    gl_.Switch(GLStateCache::kBlend, false);
    return;
  }
  gl_.Switch(GLStateCache::kBlend, true);
  if (glBlendEquation) gl_.BlendEquation(kBlendEquation[state->equation]);
  gl_.BlendFunc(kBlendSource[state->srcFunc], kBlendDestination[state->dstFunc]);
  if (glBlendColor) {
    const ColorRGB& c = state->constantColor;
    gl_.BlendColor(c.r, c.g, c.b, state->constantAlpha);
  }
}

void OpenGLRenderer::ApplyFogState(FogState* state) {
  if (!state->enabled) {
    gl_.Switch(GLStateCache::kFogOn, false);
    return;
  }
  gl_.Switch(GLStateCache::kFogOn, true);
  gl_.Fog(GL_FOG_START, state->start);
  gl_.Fog(GL_FOG_END, state->end);
  gl_.FogColor(GLStateCache::Quad{state->color.r, state->color.g, state->color.b, 1.0f});
  gl_.Fog(GL_FOG_DENSITY, FlooredAtZero(state->density));
  gl_.FogMode(static_cast<GLint>(kFogMode[state->densityFunc]));
  gl_.Hint(GL_FOG_HINT, kFogHint[state->applyFunc]);
}

namespace {

// A light's fields from its ambient colour through its switches, read as
// bytes: they lie together in this order, and the last byte is padding.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kLightFieldsAt = offsetof(Light, ambient);
static_assert(offsetof(Light, diffuse) == kLightFieldsAt + 12 && offsetof(Light, specular) == kLightFieldsAt + 24 &&
              offsetof(Light, constant) == kLightFieldsAt + 36 && offsetof(Light, linear) == kLightFieldsAt + 40 &&
              offsetof(Light, quadratic) == kLightFieldsAt + 44 && offsetof(Light, intensity) == kLightFieldsAt + 48 &&
              offsetof(Light, attenuate) == kLightFieldsAt + 52 && offsetof(Light, on) == kLightFieldsAt + 53 &&
              offsetof(Light, specularAfterTexture) == kLightFieldsAt + 54 && sizeof(Light) >= kLightFieldsAt + 56);
#pragma GCC diagnostic pop
constexpr uint64_t kLastFieldBytes = 0x00FFFFFFFFFFFFFFull;

using Words4 = uint32_t __attribute__((vector_size(16)));

// What a light's wanted values are built from: the light, its class (which
// fixes its kind), the fields every light has, and those of its kind.
struct LightSource {
  const Light* light;
  const std::type_info* type;
  int32_t kind;
  std::array<Words4, 3> fields;
  uint64_t last_fields;
  std::array<uint32_t, 8> own;
};

// The fields of the light's kind as words: location, then direction, cone
// and exponent.
std::array<uint32_t, 8> OwnWords(const Light& light, int32_t kind) {
  const auto word = [](float value) { return std::bit_cast<uint32_t>(value); };
  std::array<uint32_t, 8> own{};
  if (kind == Light::POINT || kind == Light::SPOT) {
    const Vector3f& at = static_cast<const PointLight&>(light).location;
    own[0] = word(at.x), own[1] = word(at.y), own[2] = word(at.z);
  }
  if (kind == Light::SPOT) {
    const auto& spot = static_cast<const SpotLight&>(light);
    own[3] = word(spot.direction.x), own[4] = word(spot.direction.y), own[5] = word(spot.direction.z);
    own[6] = word(spot.angle), own[7] = word(spot.exponent);
  } else if (kind == Light::DIRECTIONAL) {
    const Vector3f& to = static_cast<const DirectionalLight&>(light).direction;
    own[3] = word(to.x), own[4] = word(to.y), own[5] = word(to.z);
  }
  return own;
}

void ReadFields(const Light& light, std::array<Words4, 3>& fields, uint64_t& last) {
  const char* at = reinterpret_cast<const char*>(&light) + kLightFieldsAt;
  std::memcpy(fields.data(), at, sizeof fields);
  std::memcpy(&last, at + sizeof fields, sizeof last);
  last &= kLastFieldBytes;
}

LightSource SourceOf(const Light& light) {
  LightSource source{&light, &typeid(light), light.GetLightKind(), {}, 0, {}};
  ReadFields(light, source.fields, source.last_fields);
  source.own = OwnWords(light, source.kind);
  return source;
}

// Whether the light still is what the source read: every field's bits.
bool StillSo(const Light& light, const LightSource& source) {
  if (&typeid(light) != source.type) return false;
  const char* at = reinterpret_cast<const char*>(&light) + kLightFieldsAt;
  Words4 differ{};
  for (size_t i = 0; i < source.fields.size(); ++i) {
    Words4 now;
    std::memcpy(&now, at + sizeof(Words4) * i, sizeof now);
    differ |= now ^ source.fields[i];
  }
  uint64_t last;
  std::memcpy(&last, at + sizeof source.fields, sizeof last);
  uint64_t any = ((last & kLastFieldBytes) ^ source.last_fields);
  uint64_t low, high;
  std::memcpy(&low, &differ, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&differ) + sizeof low, sizeof high);
  any |= low | high;
  const std::array<uint32_t, 8> own = OwnWords(light, source.kind);
  for (size_t i = 0; i < own.size(); ++i) any |= own[i] ^ source.own[i];
  return any == 0;
}

// A light state's wanted lights, kept with what they were built from: the
// state, its lights and their fields, and the renderer's pass mode and
// specular setting. They are used again while all of it is the same, read
// afresh each time (fields are written directly between draws); being a
// function of what they keep, one table serves every renderer.
struct KeptLights {
  const LightState* state;
  int32_t pass_mode;
  bool separate_specular;
  // The state's light in each slot, and the sources of those met, in order.
  std::array<const Light*, LightState::kMaxLights> slots;
  int32_t met;
  std::array<LightSource, LightState::kMaxLights> sources;
  GLStateCache::LightsWanted wanted;
};
constexpr size_t kKeptLightStates = 16;
thread_local std::array<KeptLights, kKeptLightStates> kept_lights;

KeptLights& KeptLightsOf(const LightState* state) {
  const uint64_t at = (reinterpret_cast<uintptr_t>(state) >> 4) * 0x9E3779B97F4A7C15ull;
  return kept_lights[static_cast<size_t>(at >> 60) % kKeptLightStates];
}

bool Holds(const KeptLights& kept, const LightState* state, int32_t pass_mode, bool separate_specular) {
  if (kept.state != state || kept.pass_mode != pass_mode || kept.separate_specular != separate_specular) return false;
  uintptr_t moved = 0;
#pragma GCC unroll 8
  for (int32_t slot = 0; slot < LightState::kMaxLights; ++slot) {
    moved |= reinterpret_cast<uintptr_t>(state->GetLight(slot)) ^
             reinterpret_cast<uintptr_t>(kept.slots[static_cast<size_t>(slot)]);
  }
  if (moved != 0) return false;
  for (int32_t k = 0; k < kept.met; ++k) {
    const LightSource& source = kept.sources[static_cast<size_t>(k)];
    if (!StillSo(*source.light, source)) return false;
  }
  return true;
}

}  // namespace

void OpenGLRenderer::ApplyLightState(LightState* state) {
  KeptLights& kept = KeptLightsOf(state);
  if (Holds(kept, state, passMode, separateSpecular)) {
    gl_.ApplyLights(kept.wanted);
    return;
  }
  kept.state = state;
  kept.pass_mode = passMode;
  kept.separate_specular = separateSpecular;
  GLStateCache::LightsWanted& wanted = kept.wanted;
  // A resolved state fills its slots from the first without gaps; one built
  // by hand may have some, so the k-th light met drives the library's k-th.
  wanted.switches.fill(GLStateCache::kOff);
  int32_t count = 0;
  bool any_on = false;
  // An ambient light of an earlier mesh must not light this one: the last
  // ambient light met gives the model's ambient, black without one.
  wanted.model_ambient = GLStateCache::Quad{0.0f, 0.0f, 0.0f, 1.0f};
  bool separate = false;
  for (int32_t slot = 0; slot < LightState::kMaxLights; ++slot) {
    const Light* light = kept.slots[static_cast<size_t>(slot)] = state->GetLight(slot);
    if (!light) continue;
    const auto k = static_cast<size_t>(count++);
    const LightSource& source = kept.sources[k] = SourceOf(*light);
    if (!light->on) continue;
    any_on = true;
    if (source.kind == Light::AMBIENT) {
      wanted.model_ambient = GLStateCache::Quad{light->ambient.r, light->ambient.g, light->ambient.b, 1.0f};
    } else {
      wanted.switches[k] = GLStateCache::kOn;
      WantLight(wanted.values[k], *light, source.kind, passMode);
      separate = separate || light->specularAfterTexture;
    }
  }
  // The library's lights keep their switches while lighting is off.
  wanted.lighting = passMode != BUMP_PASS && any_on;
  wanted.count = kept.met = count;
  wanted.set_color_control = separateSpecular;
  wanted.color_control = separate ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR;
  gl_.ApplyLights(wanted);
}

void OpenGLRenderer::ApplyMaterialState(MaterialState* state) {
  // The state's alpha is a transparency: 1.0 (the default) gives the
  // lit colour an alpha of 0.0, so the default material blends away
  // under source-alpha blending. Emission stays opaque.
  const float opacity = 1.0f - state->alpha;
  using Quad = GLStateCache::Quad;
  const auto color = [](const ColorRGB& c, float a) { return Quad{c.r, c.g, c.b, a}; };
  GLStateCache::MaterialValues values;
  GLStateCache::Put(values[0], color(state->emissive, 1.0f));
  GLStateCache::Put(values[1], color(state->ambient, opacity));
  GLStateCache::Put(values[2], color(state->diffuse, opacity));
  GLStateCache::Put(values[3], color(state->specular, opacity));
  GLStateCache::Put(values[4], Quad{ClampedTo(state->shininess * 128.0f, 0.0f, 128.0f), 0.0f, 0.0f, 0.0f});
  gl_.ApplyMaterial(values);
}

void OpenGLRenderer::ApplyCullState(CullState* state) {
  gl_.Switch(GLStateCache::kCullTest, state->enabled);
  gl_.FrontFace(kFrontFace[state->frontFace]);
  const GLenum face = kCullFace[state->cullFace];
  // A mirror reverses the winding of everything drawn in it.
  if (reversedCulling) {
    gl_.CullFace(face == GL_BACK ? GL_FRONT : GL_BACK);
  } else {
    gl_.CullFace(face);
  }
}

void OpenGLRenderer::ApplyDitherState(DitherState* state) { gl_.Switch(GLStateCache::kDitherOn, state->enabled); }

void OpenGLRenderer::ApplyPolygonOffsetState(PolygonOffsetState* state) {
  gl_.Switch(GLStateCache::kOffsetFill, state->fillEnabled);
  gl_.Switch(GLStateCache::kOffsetLine, state->lineEnabled);
  gl_.Switch(GLStateCache::kOffsetPoint, state->pointEnabled);
  if (state->fillEnabled || state->lineEnabled || state->pointEnabled) {
    gl_.PolygonOffset(state->scale, state->bias);
  }
}

void OpenGLRenderer::ApplyShadeState(ShadeState* state) { gl_.ShadeModel(kShadeModel[state->mode]); }

void OpenGLRenderer::ApplyTextureState(TextureState* state) {
  for (int32_t unit = 0; unit < textureUnitCount; ++unit) {
    Texture* texture = state->GetTexture(unit);
    // A unit without a texture whose record holds texturing off issues
    // nothing: it needs no selection either (a selection is put off until a
    // call lands on its unit, and the last one is unit 0's).
    if (!texture && gl_.HoldsSwitchOnUnit(unit, GLStateCache::kTexturing, false)) continue;
    SelectTextureUnit(unit);
    if (texture) {
      ApplyTexture(*texture);
    } else if (!gl_.HoldsUnitSwitch(GLStateCache::kTexturing, false) && !IsTextureUnitBusy(unit)) {
      // A unit a multi-pass effect reserved keeps what the effect set; one
      // whose record holds texturing off needs no asking.
      gl_.SwitchUnit(GLStateCache::kTexturing, false);
    }
  }
  SelectTextureUnit(0);
}

void OpenGLRenderer::ApplyVertexColorState(VertexColorState* state) {
  if (!state->enabled) {
    gl_.Switch(GLStateCache::kColorTracking, false);
    return;
  }
  gl_.ColorMaterial(kColorMaterialFace[state->face], kColorMaterialMode[state->mode]);
  gl_.Switch(GLStateCache::kColorTracking, true);
}

void OpenGLRenderer::ApplyWireframeState(WireframeState* state) { gl_.PolygonMode(state->enabled ? GL_LINE : GL_FILL); }

void OpenGLRenderer::ApplyZBufferState(ZBufferState* state) {
  if (state->enabled) {
    gl_.Switch(GLStateCache::kDepthTest, true);
    gl_.DepthFunc(kCompare[state->compare]);
  } else {
    gl_.Switch(GLStateCache::kDepthTest, false);
    gl_.DepthFunc(GL_ALWAYS);
  }
  gl_.DepthMask(state->write);
}

void OpenGLRenderer::ApplyCgFXState(CgFXState* state) {
  cgfxState = state && state->GetEffectInterface() ? state : nullptr;
}

void OpenGLRenderer::SelectClientTextureUnit(int32_t n) {
  if (textureUnitCount > 1 && glClientActiveTextureARB) gl_.SelectClientUnit(n);
}

void OpenGLRenderer::SelectTextureUnit(int32_t n) {
  if (textureUnitCount > 1 && glActiveTextureARB) gl_.SelectUnit(n);
}
