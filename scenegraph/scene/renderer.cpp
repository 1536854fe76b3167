/*
 * Carries the library-free half of drawing: it decides which states, shaders and constants reach
 * the virtual operations, and in what order. A geometry's resolved states pass through
 * ApplyStates, which tests the locks and hands each state to its apply operation. The bump and
 * gloss sequences draw the same objects twice, steering those draws through the shared pass mode,
 * locks, bump node and texture-unit mask, and then put the saved values back. Constructors and the
 * destructor keep a process-wide linked list up to date, so that textures and shaders can be
 * released on each live renderer.
 */
#include "scenegraph/scene/renderer.h"
#include "scenegraph/scene/draw_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spatial.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture_state.h"

// Head of a list threaded through next_live_. Nothing here locks it, so creating, destroying and
// walking renderers must not overlap between threads.
Renderer* Renderer::live_head_ = nullptr;

namespace {

void SetFour(float* out, float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

// Callers pass w = 1 for a position and w = 0 for a direction.
void SetVector(float* out, const Vector3f& v, float w) { SetFour(out, v.x, v.y, v.z, w); }

// Writes three floats only; out[3] keeps its value unless the caller sets it.
void SetColor(float* out, const ColorRGB& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

// Entry kind of the array as a state of class T; null when missing or of
// another class.
template <class T>
T* StateAt(RenderState* const* states, int32_t kind) {
  // A null array counts as a missing entry, so callers need only one null test.
  return ObjectCastOwnClassFirst<T>(states ? states[kind] : nullptr);
}

// The entries of a plain array and of a geometry's resolved states, read
// where they lie: copying the resolved ones out first costs a mesh as much
// as testing them.
struct PlainEntries {
  RenderState* const* states;
  RenderState* operator()(int32_t kind) const { return states[kind]; }
};
// Holds a reference, so the resolved states must outlive the ApplyStates call that reads them.
struct ResolvedEntries {
  const ResolvedStates& states;
  RenderState* operator()(int32_t kind) const { return states[static_cast<size_t>(kind)].Get(); }
};

}  // namespace

Renderer::Renderer() : Renderer(0, 0) {}

// next_live_ takes the old head before the body moves the head to this renderer, which puts the
// newest first.
Renderer::Renderer(int32_t new_width, int32_t new_height)
    : width(new_width), height(new_height), pixelCount(new_width * new_height), next_live_(live_head_) {
  live_head_ = this;
}

Renderer::~Renderer() {
  camera_ = nullptr;
  // Walks the links rather than the renderers, so removing the head and removing a later entry are
  // the same assignment.
  for (Renderer** link = &live_head_; *link; link = &(*link)->next_live_) {
    if (*link == this) {
      *link = next_live_;
      break;
    }
  }
}

// --- Object's operations: a renderer is never streamed ---

void Renderer::StreamIn(ObjectStream&, LinkRecord&) {}
void Renderer::ResolveLinks(ObjectStream&, LinkRecord&) {}
bool Renderer::CollectLinks(ObjectStream&) { return false; }
void Renderer::StreamOut(ObjectStream&) const {}
int32_t Renderer::StreamBytes() const { return 0; }
int32_t Renderer::MemoryBytes() const { return ObjectMemoryBytes<Renderer>(*this); }

DumpTree* Renderer::BuildDumpTree(bool expand) {
  // The short form leaves the full node to be built later through DumpPartOf.
  if (!expand) return LazyDumpNode(&DumpPartOf<Renderer>, TYPE);
  // Four text lines, and a second child slot only when there is a camera to fill it.
  DumpTree* node = new DumpTree(4, 0, camera_ ? 2 : 1, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatInt("width =", width));
  node->SetLine(2, FormatInt("height =", height));
  node->SetLine(3, FormatColorRGB("background color =", backgroundColor));
  node->PutChild(0, Object::BuildDumpTree(false));
  if (camera_) node->PutChild(1, camera_->BuildDumpTree(false));
  return node;
}

Object* Renderer::FindByName(const char* name) {
  if (Object* found = Object::FindByName(name)) return found;
  return camera_ ? camera_->FindByName(name) : nullptr;
}

void Renderer::FindAllByName(const char* name, std::vector<Object*>& found) {
  Object::FindAllByName(name, found);
  if (camera_) camera_->FindAllByName(name, found);
}

// --- frame ---

void Renderer::PlaceAt(int32_t new_x, int32_t new_y) {
  // All or nothing: one negative coordinate leaves both x and y as they were.
  if (new_x < 0 || new_y < 0) return;
  x = new_x;
  y = new_y;
}

void Renderer::SetFrameSize(int32_t new_width, int32_t new_height) {
  if (new_width > 0 && new_height > 0) StoreFrameSize(new_width, new_height);
}

void Renderer::SetFrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // In 64 bits: corners far apart must not wrap into a positive size.
  const int64_t new_width = static_cast<int64_t>(right) - left, new_height = static_cast<int64_t>(bottom) - top;
  // Corners at -2000000000 and 2000000000 give 4000000000, which is above INT32_MAX, so the whole
  // call is ignored, position included.
  if (new_width <= 0 || new_height <= 0 || new_width > INT32_MAX || new_height > INT32_MAX) return;
  x = left;
  y = top;
  StoreFrameSize(static_cast<int32_t>(new_width), static_cast<int32_t>(new_height));
}

// The one place that changes the size after construction, which keeps width, height, pixelCount
// and the camera in step. A size of 65536 by 65536 wraps pixelCount to 0.
void Renderer::StoreFrameSize(int32_t new_width, int32_t new_height) {
  width = new_width;
  height = new_height;
  // Wraps like the library's own int arithmetic would, without UB.
  pixelCount = static_cast<int32_t>(static_cast<uint32_t>(new_width) * static_cast<uint32_t>(new_height));
  if (camera_) camera_->SetScreenSize(new_width, new_height);
}

bool Renderer::OpenFrame() { return true; }
void Renderer::CloseFrame() {}

void Renderer::ApplyDefaultStates() {
  RenderState* const* defaults = RenderState::DefaultStates();
  // Passing true puts cull before dither; geometry states pass false.
  if (!allStatesLocked) ApplyStates(PlainEntries{defaults}, true);
}

// Goes through the virtual bind operations, so the concrete renderer does the actual unbinding.
void Renderer::UnbindShaders() {
  BindVertexShader(nullptr);
  BindPixelShader(nullptr);
}

void Renderer::SetClearColor(const ColorRGB& color) { backgroundColor = color; }

// --- the drawing operations of the leaf kinds: nothing in the base ---

bool Renderer::CanUsePixelShader(PixelShader*) { return false; }
bool Renderer::CanUseVertexShader(VertexShader*) { return false; }
void Renderer::DrawTriMesh(TriMesh*) {}
void Renderer::DrawScreenPolygonMesh(ScreenPolygon*) {}
void Renderer::DrawTextureProjection(TextureProjector*) {}
void Renderer::DrawPolypoint(Polypoint*) {}
void Renderer::DrawPolyline(Polyline*) {}
void Renderer::DrawPlanarShadow(PlanarShadow*) {}
void Renderer::DrawPlanarReflection(PlanarReflection*) {}
void Renderer::DrawParticles(Particles*) {}
void Renderer::DrawGlossMap(GlossMap*) {}
void Renderer::DrawBumpMap(BumpMap*) {}
void Renderer::DrawPixels(const void*) {}
void Renderer::ReleaseTexture(Texture*) {}
// Only sets the flag. SetStateArray and ApplyDefaultStates test it; a direct call of an apply
// operation, as in ApplyBlendingAs, is not held back.
void Renderer::LockStates(bool locked) { allStatesLocked = locked; }
bool Renderer::BindVertexShader(VertexShader*) { return false; }
bool Renderer::BindPixelShader(PixelShader*) { return false; }
void Renderer::ReleaseShader(Shader*) {}
void Renderer::UploadPixelShaderConstants(ShaderConstants*, Geometry*) {}
void Renderer::UploadVertexShaderConstants(ShaderConstants*, Geometry*) {}

// --- camera ---

CountedRef<Camera> Renderer::SetCamera(Camera* camera) {
  // The counted reference keeps the old camera alive past the assignment, so the caller can put it
  // back later.
  CountedRef<Camera> previous = camera_;
  if (camera != camera_.Get()) camera_ = camera;
  return previous;
}

// --- states ---

QB_DRAW_PATH void Renderer::SetStateArray(const ResolvedStates& states) {
  if (!allStatesLocked) ApplyStates(ResolvedEntries{states}, false);
}

QB_DRAW_PATH void Renderer::SetStateArray(RenderState* const* states) {
  // The null test belongs here because PlainEntries indexes the array without checking it.
  if (!allStatesLocked && states != nullptr) ApplyStates(PlainEntries{states}, false);
}

// Each entry is cast to the class of its kind and handed on only if the cast succeeds. A skipped
// entry resets nothing: the library keeps whatever was applied before.
template <class Entries>
QB_DRAW_PATH void Renderer::ApplyStates(const Entries& at, bool cull_first) {
  // Kind order; a missing entry applies nothing.
  auto apply = [this](auto* state, auto operation) {
    // The call through a member pointer is still virtual, so it reaches the concrete renderer's
    // override.
    if (state) (this->*operation)(state);
  };
  // Dither and cull are wrapped in lambdas so that their order can be swapped below without
  // writing the casts twice.
  auto dither = [&] { apply(ObjectCastOwnClassFirst<DitherState>(at(RenderState::DITHER)), &Renderer::ApplyDitherState); };
  auto cull = [&] { apply(ObjectCastOwnClassFirst<CullState>(at(RenderState::CULL)), &Renderer::ApplyCullState); };
  // The lock is tested before the entry is read, so a locked kind costs no cast.
  if (!alphaLock) apply(ObjectCastOwnClassFirst<AlphaState>(at(RenderState::ALPHA)), &Renderer::ApplyAlphaState);
  // The second bump and gloss passes set this lock so that the objects' own blending states cannot
  // replace the one that combines the passes.
  if (!blendingLock) apply(ObjectCastOwnClassFirst<BlendingState>(at(RenderState::BLENDING)), &Renderer::ApplyBlendingState);
  if (cull_first) {
    cull();
    dither();
  } else {
    dither();
    cull();
  }
  apply(ObjectCastOwnClassFirst<FogState>(at(RenderState::FOG)), &Renderer::ApplyFogState);
  apply(ObjectCastOwnClassFirst<LightState>(at(RenderState::LIGHT)), &Renderer::ApplyLightState);
  apply(ObjectCastOwnClassFirst<MaterialState>(at(RenderState::MATERIAL)), &Renderer::ApplyMaterialState);
  apply(ObjectCastOwnClassFirst<PolygonOffsetState>(at(RenderState::POLYGON_OFFSET)), &Renderer::ApplyPolygonOffsetState);
  apply(ObjectCastOwnClassFirst<ShadeState>(at(RenderState::SHADE)), &Renderer::ApplyShadeState);
  // Locked during the first bump pass, which holds back the objects' textures.
  if (!textureLock) apply(ObjectCastOwnClassFirst<TextureState>(at(RenderState::TEXTURE)), &Renderer::ApplyTextureState);
  apply(ObjectCastOwnClassFirst<VertexColorState>(at(RenderState::VERTEX_COLOR)), &Renderer::ApplyVertexColorState);
  apply(ObjectCastOwnClassFirst<WireframeState>(at(RenderState::WIREFRAME)), &Renderer::ApplyWireframeState);
  apply(ObjectCastOwnClassFirst<ZBufferState>(at(RenderState::ZBUFFER)), &Renderer::ApplyZBufferState);
  apply(ObjectCastOwnClassFirst<CgFXState>(at(RenderState::CGFX)), &Renderer::ApplyCgFXState);
}

// --- texture units ---

// --- multi-pass sequencing ---

void Renderer::RestorePassSettings(const PassSettings& saved) {
  // Must cover the same fields as SavePassSettings. A new field that a pass changes has to be
  // added to the struct and to both functions.
  passMode = saved.passMode;
  blendingLock = saved.blendingLock;
  textureLock = saved.textureLock;
  bumpNode = saved.bumpNode;
}

// Calls the apply operation directly, so blendingLock does not stop it. The flag is changed only
// for the length of that call, so ApplyBlendingState has to read it before returning.
void Renderer::ApplyBlendingAs(BlendingState* state, bool enabled) {
  const bool stored = state->enabled;
  state->enabled = enabled;
  ApplyBlendingState(state);
  state->enabled = stored;
}

void Renderer::RunBumpPasses(BumpMap* node) {
  if (node == nullptr) return;
  // Counted references keep the objects, light and blending state alive through both draws, even
  // if the node lets go of them meanwhile.
  const CountedRef<Spatial> objects = node->GetObjects();
  const CountedRef<Light> light = node->GetLight();
  const CountedRef<BlendingState> blending = node->GetAlphaState();
  // Bump passes do not nest: a bump map met inside one draws plainly.
  if (!dot3BumpMapping || bumpNode != nullptr || !light || !blending) {
    // The fallback draws once and returns before any setting is changed, so there is nothing to
    // restore.
    Spatial::DrawIfVisible(this, objects.Get());
    return;
  }
  // Must come before the first change below, or the restore would put back the values of the pass.
  const PassSettings saved = SavePassSettings();
  // Pass 1: light vectors as colours against the normal map, unlit, the
  // objects' own textures held back.
  bumpNode = node;
  passMode = BUMP_PASS;
  // Makes ApplyStates skip texture states for each object drawn in this pass.
  textureLock = true;
  Spatial::DrawIfVisible(this, objects.Get());
  // Pass 2: the objects' own textures, multiplied over pass 1.
  textureLock = false;
  // passMode stays BUMP_PASS; pass 2 differs from pass 1 in the cleared bump node and in the two
  // locks.
  bumpNode = nullptr;
  // From here the objects' blending states are skipped, so the node's state applied next stays in
  // force for the whole draw.
  blendingLock = true;
  ApplyBlendingAs(blending.Get(), true);
  Spatial::DrawIfVisible(this, objects.Get());
  RestorePassSettings(saved);
  // Applied with enabled false whatever the stored flag says, so the blending of pass 2 does not
  // carry over into later draws.
  ApplyBlendingAs(blending.Get(), false);
}

void Renderer::RunGlossPasses(GlossMap* node) {
  if (node == nullptr) return;
  const CountedRef<Spatial> objects = node->GetObjects();
  const CountedRef<TextureState> texture_state = node->GetTextureState();
  const CountedRef<BlendingState> blending = node->GetAlphaState();
  // Only the texture and blending states are required; without either, the objects are drawn once
  // with the settings unchanged.
  if (!texture_state || !blending) {
    Spatial::DrawIfVisible(this, objects.Get());
    return;
  }
  const PassSettings saved = SavePassSettings();
  // Pass 1: specular light only.
  passMode = GLOSS_FIRST_PASS;
  Spatial::DrawIfVisible(this, objects.Get());
  // Pass 2: ambient and diffuse light, the gloss texture on its own unit
  // when one is free, blended over pass 1.
  ApplyBlendingAs(blending.Get(), true);
  // A negative textureUnit asks for any free unit. The result is -1 when the wanted unit is taken
  // or out of range; pass 2 then still runs, but without the gloss texture.
  const int32_t unit = AllocateTextureUnit(node->textureUnit);
  // Applied before the pass draws, while the reserved bit in the mask already marks the unit as
  // taken for the meshes to come.
  if (unit >= 0) ApplyTextureState(texture_state.Get());
  passMode = GLOSS_SECOND_PASS;
  // Unlike the bump sequence, textureLock is left alone, so the objects' texture states still go
  // through ApplyStates.
  blendingLock = true;
  Spatial::DrawIfVisible(this, objects.Get());
  RestorePassSettings(saved);
  // Frees only what was reserved above; a unit that someone else holds keeps its bit.
  if (unit >= 0) FreeTextureUnit(unit);
  ApplyBlendingAs(blending.Get(), false);
}

int32_t Renderer::AllocateTextureUnit(int32_t n) {
  if (n >= 0) {
    // A busy unit is refused, not shared, and no other unit is tried in its place.
    if (n >= kMaxTextureUnits || IsTextureUnitBusy(n)) return -1;
    textureUnitMask |= 1 << n;
    return n;
  }
  // With four units and mask 8, unit 3 is busy, so unit 2 is returned and the mask becomes 12. The
  // minimum keeps the search within the units the mask tracks; a count of 0 starts at -1 and finds
  // nothing.
  for (int32_t unit = std::min(textureUnitCount, kMaxTextureUnits) - 1; unit >= 0; --unit) {
    if (!IsTextureUnitBusy(unit)) {
      textureUnitMask |= 1 << unit;
      return unit;
    }
  }
  return -1;
}

void Renderer::FreeTextureUnit(int32_t n) {
  // Clears one bit and keeps the others: freeing unit 2 turns mask 12 into 8. Freeing a unit that
  // is already free changes nothing.
  if (n >= 0 && n < kMaxTextureUnits) textureUnitMask &= ~(1 << n);
}

// --- the live list ---

void Renderer::ReleaseTextureOnAllRenderers(Texture* texture) {
  // next_live_ is read after ReleaseTexture returns, so an override must not destroy the renderer
  // it runs on.
  for (Renderer* renderer = live_head_; renderer; renderer = renderer->next_live_) renderer->ReleaseTexture(texture);
}

void Renderer::ReleaseShaderOnAllRenderers(Shader* shader) {
  // The same rule holds for ReleaseShader: the renderer must still exist when it returns.
  for (Renderer* renderer = live_head_; renderer; renderer = renderer->next_live_) renderer->ReleaseShader(shader);
}

// --- extensions ---

bool Renderer::IsExtensionSupported(const char* name) const { return ExtensionListHas(extensions_, name); }

// Looking for "EXT_fog_coord" in "EXT_fog EXT_fog_coord", the first token has 7 characters against
// 13 and is passed over; the second matches. A name containing a blank can never match, as tokens
// end at blanks.
bool Renderer::ExtensionListHas(const char* list, const char* name) {
  if (list == nullptr || name == nullptr || *name == '\0') return false;
  const size_t length = std::strlen(name);
  // Whole tokens only: a name that is the head or the tail of another
  // extension's name is not that extension.
  for (const char* token = list; *token;) {
    // Steps over one blank at a time, so leading, trailing and repeated blanks are harmless.
    if (*token == ' ') {
      ++token;
      continue;
    }
    const char* end = std::strchr(token, ' ');
    // The last token has no blank after it and runs to the end of the string.
    const size_t token_length = end ? static_cast<size_t>(end - token) : std::strlen(token);
    if (token_length == length && std::memcmp(token, name, length) == 0) return true;
    // Lands on a blank or on the terminator. The token has at least one character here, so the
    // loop moves forward each time.
    token += token_length;
  }
  return false;
}

// --- automatic shader constants ---

void Renderer::ShaderConstantFromStates(float* out, RenderState* const* states, int32_t type, int32_t option) const {
  // Types 0 to 7 read the camera, 8 and 9 fog, 10 to 14 the material, 15 to 21 a light. Without a
  // camera, fog or material state, out is left unchanged, whereas the light types write a
  // fallback.
  if (out == nullptr || type < 0 || type >= kShaderConstantTypes) return;
  const Camera* camera = camera_.Get();
  switch (type) {
    case 1:
      if (camera) SetVector(out, camera->up, 0.0f);
      return;
    case 2:
      if (camera) SetVector(out, camera->left, 0.0f);
      return;
    case 3:
      // Writes nothing, so the caller's values stay.
      return;
    // These five types share one answer, the camera's location as a point.
    case 0:
    case 4:
    case 5:
    case 6:
    case 7:
      if (camera) SetVector(out, camera->location, 1.0f);
      return;
    default:
      break;
  }
  // The switch has returned for 0 to 7, so only 8 and 9 get in here.
  if (type <= 9) {
    const FogState* fog = StateAt<FogState>(states, RenderState::FOG);
    if (fog == nullptr) return;
    if (type == 8) {
      SetFour(out, fog->color.r, fog->color.g, fog->color.b, 1.0f);
    } else {
      // The enabled flag travels as 1 or 0 in the fourth float.
      SetFour(out, fog->start, fog->end, fog->density, fog->enabled ? 1.0f : 0.0f);
    }
    return;
  }
  if (type <= 14) {
    const MaterialState* material = StateAt<MaterialState>(states, RenderState::MATERIAL);
    if (material == nullptr) return;
    // The order follows the type numbers: type 12 gives index 2, the diffuse colour.
    const ColorRGB* colors[] = {&material->emissive, &material->ambient, &material->diffuse, &material->specular};
    if (type == 14) {
      // A single float; the other three stay as the caller had them.
      out[0] = material->shininess;
    } else {
      SetColor(out, *colors[type - 10]);
    }
    return;
  }
  // Light n of the resolved light state; missing for n outside 0 to 7.
  const LightState* lights = StateAt<LightState>(states, RenderState::LIGHT);
  const Light* light = lights ? lights->GetLight(option) : nullptr;
  // A cast that does not fit gives null, and the branches below then choose the fallback for that
  // type.
  const auto* point = ObjectCast<PointLight>(light);
  const auto* spot = ObjectCast<SpotLight>(light);
  const auto* directional = ObjectCast<DirectionalLight>(light);
  switch (type) {
    case 15:
      if (point) {
        SetVector(out, point->location, 1.0f);
      } else {
        // With no point light the position falls back to the origin, still with w = 1.
        SetFour(out, 0.0f, 0.0f, 0.0f, 1.0f);
      }
      break;
    case 16:
      if (spot) {
        SetVector(out, spot->direction, 0.0f);
      } else if (directional) {
        SetVector(out, directional->direction, 0.0f);
      } else {
        SetFour(out, 1.0f, 0.0f, 0.0f, 0.0f);
      }
      break;
    case 17:
    case 18:
    case 19:
      // A light that is off gives black, as a missing one does.
      if (light && light->on) {
        // Indexed from 17, so type 18 gives index 1, the diffuse colour.
        const ColorRGB* colors[] = {&light->ambient, &light->diffuse, &light->specular};
        SetColor(out, *colors[type - 17]);
        // SetColor leaves the fourth float alone, so it is set here to match the black fallback.
        out[3] = 1.0f;
      } else {
        SetFour(out, 0.0f, 0.0f, 0.0f, 1.0f);
      }
      break;
    case 20:
      // The cone angle is in degrees; its cosine and sine are of the angle.
      if (spot) {
        // The library's cosine and sine take radians. An angle of 60 gives 60, about 0.5, about
        // 0.866, and then the exponent.
        const float radians = spot->angle * DEG_TO_RAD;
        SetFour(out, spot->angle, std::cos(radians), std::sin(radians), spot->exponent);
      } else {
        // Consistent with an angle of 0, whose cosine is 1 and sine 0, and an exponent of 1.
        SetFour(out, 0.0f, 1.0f, 0.0f, 1.0f);
      }
      break;
    // The range check at the top leaves 21 as the only type that can reach this.
    default:  // 21
      if (light) {
        SetFour(out, light->constant, light->linear, light->quadratic, light->intensity);
      } else {
        SetFour(out, 0.0f, 0.0f, 0.0f, 0.0f);
      }
      break;
  }
}

// --- entries that walk or read scene objects ---

QB_DRAW_PATH void Renderer::SetGeometryShaders(Geometry* geometry) {
  // Both binds are made even when there is no shader, so one bound for an earlier geometry does
  // not stay in use.
  BindVertexShader(geometry ? geometry->vertexShader.Get() : nullptr);
  BindPixelShader(geometry ? geometry->pixelShader.Get() : nullptr);
}

void Renderer::DrawScreenPolygon(ScreenPolygon* polygon) {
  if (polygon == nullptr) return;
  // An empty entry 0 is taken to mean that the mesh's states are not resolved yet; shaders and
  // states are then left alone, but the polygon is still drawn.
  if (CountedRef<TriMesh> mesh = polygon->GetGeometry(); mesh && mesh->states[0]) {
    SetGeometryShaders(mesh.Get());
    SetStateArray(mesh->states);
  }
  DrawScreenPolygonMesh(polygon);
}

void Renderer::UploadBoundShaderConstants(Geometry* geometry) {
  // Both shaders must match, with null matching null. Otherwise this geometry's constants would go
  // to a shader it does not use.
  if (geometry == nullptr || geometry->vertexShader.Get() != boundVertexShader ||
      geometry->pixelShader.Get() != boundPixelShader) {
    return;
  }
  if (boundVertexShader) UploadVertexShaderConstants(geometry->vertexShaderConstants.Get(), geometry);
  if (boundPixelShader) UploadPixelShaderConstants(geometry->pixelShaderConstants.Get(), geometry);
}

void Renderer::ReleaseShaders(Spatial* root) {
  if (Geometry* geometry = ObjectCast<Geometry>(root)) {
    // Either shader may be null, and one shared by several geometries is passed once for each, so
    // an override has to accept both cases.
    ReleaseShader(geometry->vertexShader.Get());
    ReleaseShader(geometry->pixelShader.Get());
  }
  if (Node* node = ObjectCast<Node>(root)) {
    for (int32_t i = 0; i < node->GetQuantity(); ++i) ReleaseShaders(node->ChildAt(i).Get());
  }
}

void Renderer::ReleaseTextures(Spatial* root) {
  // Needed before root is dereferenced below; it also lets the recursion pass over empty child
  // slots.
  if (root == nullptr) return;
  for (const CountedRef<RenderState>& state : root->GetRenderStates()) {
    const auto* textures = ObjectCast<TextureState>(state.Get());
    // A state of another kind makes textures null, which ends the loop before its first step.
    for (int32_t unit = 0; textures && unit < TextureState::kMaxTextures; ++unit) {
      // Empty units are skipped, but a texture held in several places is released once for each.
      if (Texture* texture = textures->GetTexture(unit)) ReleaseTexture(texture);
    }
  }
  if (Node* node = ObjectCast<Node>(root)) {
    for (int32_t i = 0; i < node->GetQuantity(); ++i) ReleaseTextures(node->ChildAt(i).Get());
  }
}

void Renderer::DrawSubtree(Spatial* root) { Spatial::DrawIfVisible(this, root); }

void Renderer::GetShaderConstant(float* out, Geometry* geometry, int32_t type, int32_t option) {
  // Starts all null, so without a geometry the fog and material types leave out unchanged, the
  // light types give their fallbacks, and the camera types still work.
  RenderState* states[kRenderStateKindCount] = {};
  if (geometry) {
    // Takes bare pointers without counting them; the geometry keeps the states alive during the
    // call.
    for (int32_t kind = 0; kind < kRenderStateKindCount; ++kind) states[kind] = geometry->states[kind].Get();
  }
  ShaderConstantFromStates(out, states, type, option);
}
