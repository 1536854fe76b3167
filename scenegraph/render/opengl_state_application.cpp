// Each render-state kind turned into library state: its wanted values
// written into the kind's applied-state record in the order of a full
// application; those that differ from the applied ones go to the library.
#include <GL/glew.h>

#include <array>

#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/render/opengl_tables.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"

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

// One enabled light other than the ambient one, of the given kind, on the
// library's light k, under the renderer's pass mode: its values by the
// slots of the light's record.
void ApplyLight(GLStateCache& gl, const Light& light, int32_t kind, int32_t k, int32_t pass_mode) {
  gl.SwitchLight(k, true);
  using Quad = GLStateCache::Quad;
  const auto color = [](const ColorRGB& c) { return Quad{c.r, c.g, c.b, 1.0f}; };
  const auto vector = [](const Vector3f& v, float w) { return Quad{v.x, v.y, v.z, w}; };
  // The kind fixes the class: only the directional light lacks a location.
  const auto* spot = kind == Light::SPOT ? static_cast<const SpotLight*>(&light) : nullptr;
  const bool black_front = pass_mode == Renderer::GLOSS_FIRST_PASS;
  using Slot = GLStateCache::LightSlot;
  GLStateCache::LightWanted values;
  values[Slot::kLightAmbient] = color(black_front ? kBlack : light.ambient);
  values[Slot::kLightDiffuse] = color(black_front ? kBlack : light.diffuse * light.intensity);
  values[Slot::kLightSpecular] = color(pass_mode == Renderer::GLOSS_SECOND_PASS ? kBlack : light.specular);
  values[Slot::kLightAttenuation] = light.attenuate ? Quad{FlooredAtZero(light.constant), FlooredAtZero(light.linear),
                                                           FlooredAtZero(light.quadratic), 0.0f}
                                                    : Quad{1.0f, 0.0f, 0.0f, 0.0f};
  values[Slot::kLightPosition] = kind == Light::DIRECTIONAL
                                     ? vector(-static_cast<const DirectionalLight&>(light).direction, 0.0f)
                                     : vector(static_cast<const PointLight&>(light).location, 1.0f);
  values[Slot::kLightCone] = spot ? Quad{SpotCutoff(spot->angle), ClampedTo(spot->exponent * 128.0f, 0.0f, 128.0f)}
                                  : Quad{180.0f, 0.0f, 0.0f, 0.0f};
  values[Slot::kLightDirection] = spot ? vector(spot->direction, 0.0f) : Quad{0.0f, 0.0f, -1.0f, 0.0f};
  gl.ApplyLight(k, values);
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
  gl_.Fog(GLStateCache::kFogStart, state->start);
  gl_.Fog(GLStateCache::kFogEnd, state->end);
  gl_.FogColor(GLStateCache::Quad{state->color.r, state->color.g, state->color.b, 1.0f});
  gl_.Fog(GLStateCache::kFogDensity, FlooredAtZero(state->density));
  gl_.FogMode(static_cast<GLint>(kFogMode[state->densityFunc]));
  gl_.Hint(GL_FOG_HINT, kFogHint[state->applyFunc]);
}

void OpenGLRenderer::ApplyLightState(LightState* state) {
  // A resolved state fills its slots from the first without gaps; one built
  // by hand may have some, so the k-th light met drives the library's k-th.
  std::array<Light*, LightState::kMaxLights> used;
  int32_t count = 0;
  bool any_on = false;
#pragma GCC unroll 8
  for (int32_t slot = 0; slot < LightState::kMaxLights; ++slot) {
    if (Light* light = state->GetLight(slot)) {
      used[static_cast<size_t>(count++)] = light;
      any_on = any_on || light->on;
    }
  }
  // The library's lights keep their switches while lighting is off.
  if (passMode == BUMP_PASS || !any_on) {
    gl_.Switch(GLStateCache::kLighting, false);
    return;
  }
  gl_.Switch(GLStateCache::kLighting, true);
  // An ambient light of an earlier mesh must not light this one: the last
  // ambient light met gives the model's ambient, black without one.
  GLStateCache::Quad model_ambient{0.0f, 0.0f, 0.0f, 1.0f};
  bool separate = false;
  for (int32_t k = 0; k < count; ++k) {
    const Light& light = *used[static_cast<size_t>(k)];
    const int32_t kind = light.on ? light.GetLightKind() : Light::AMBIENT;
    if (!light.on) {
      gl_.SwitchLight(k, false);
    } else if (kind == Light::AMBIENT) {
      model_ambient = GLStateCache::Quad{light.ambient.r, light.ambient.g, light.ambient.b, 1.0f};
      gl_.SwitchLight(k, false);
    } else {
      ApplyLight(gl_, light, kind, k, passMode);
      separate = separate || light.specularAfterTexture;
    }
  }
  gl_.LightModelAmbient(model_ambient);
  if (separateSpecular) {
    gl_.LightModelColorControl(separate ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
  }
  gl_.SwitchLightsOffFrom(count);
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

