#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "scenegraph/core/player_context.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/render/opengl_tables.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture_projector.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

using namespace gl_tables;

namespace {

const char* StringOf(GLenum name) {
  return reinterpret_cast<const char*>(glGetString(name));
}

const char* NeverNull(const char* text) { return text ? text : ""; }

// One "%d" field of the version text at *at: optional blanks and sign, then
// digits. Advances past it; false when there are no digits (or too many).
bool ReadVersionField(const char*& at, const char* end, int32_t& value) {
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\n')) ++at;
  const char* start = at;
  if (at < end && (*at == '+' || *at == '-')) ++at;
  const bool negative = start < end && *start == '-';
  const auto [next, error] = std::from_chars(at, end, value);
  if (error != std::errc()) return false;
  if (negative) value = -value;
  at = next;
  return true;
}

// The three fields of a version text; the number read, as scanf counts.
int32_t ScanVersion(const char* text, int32_t fields[3]) {
  const char* at = text;
  const char* end = text + std::strlen(text);
  int32_t count = 0;
  while (count < 3) {
    if (count > 0) {
      if (at >= end || *at != '.') break;
      ++at;
    }
    if (!ReadVersionField(at, end, fields[count])) break;
    ++count;
  }
  return count;
}

Matrix4f ReadMatrix(GLenum name) {
  Matrix4f m;
  glGetFloatv(name, m.m);
  return m;
}

}  // namespace

const char* GLInformation::GetString(uint32_t name) const { return StringOf(name); }

int32_t GLInformation::GetInteger(uint32_t name) const {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

bool IsGLVersionAtLeast(const char* version, int32_t major, int32_t minor, int32_t release) {
  if (version == nullptr) return false;
  int32_t fields[3] = {0, 0, 0};
  // "4.5 (Compatibility Profile) Mesa 22.3.6" has no release field.
  if (ScanVersion(version, fields) < 2) return false;
  const int32_t wanted[3] = {major, minor, release};
  for (int32_t i = 0; i < 3; ++i) {
    if (fields[i] != wanted[i]) return fields[i] > wanted[i];
  }
  return true;
}

bool IsGLVersionAtLeast(int32_t major, int32_t minor, int32_t release) {
  return IsGLVersionAtLeast(StringOf(GL_VERSION), major, minor, release);
}

const char* GetGLVendorString() { return NeverNull(StringOf(GL_VENDOR)); }
const char* GetGLRendererString() { return NeverNull(StringOf(GL_RENDERER)); }
const char* GetGLVersionString() { return NeverNull(StringOf(GL_VERSION)); }
const char* GetGLExtensionString() { return NeverNull(StringOf(GL_EXTENSIONS)); }

OpenGLRenderer::OpenGLRenderer(int32_t new_width, int32_t new_height) : Renderer(new_width, new_height) {
  SetDrawingSeam(&GLDrawingSeam::Shared());
}

// --- capabilities ---

void OpenGLRenderer::InitializeCapabilities() {
  const GLInformation library;
  const GLInformation& source = information_ ? *information_ : library;
  const char* version = source.GetString(GL_VERSION);
  SetExtensionString(source.GetString(GL_EXTENSIONS));
  const bool at_least_1_2 = IsGLVersionAtLeast(version, 1, 2, 0);
  const bool at_least_1_3 = IsGLVersionAtLeast(version, 1, 3, 0);
  auto has = [&](const char* name) { return IsExtensionSupported(name); };

  separateSpecular = at_least_1_2 || has("GL_EXT_separate_specular_color");
  if (at_least_1_3 || has("GL_ARB_multitexture")) {
    // A context that answers no units still has the one of plain texturing.
    textureUnitCount = std::max(1, std::min(source.GetInteger(GL_MAX_TEXTURE_UNITS_ARB), kMaxTextureUnits));
    multitexture = true;
  } else {
    textureUnitCount = 1;
    multitexture = false;
  }
  borderClamp = at_least_1_3 || has("GL_ARB_texture_border_clamp");
  envAdd = at_least_1_3 || has("GL_ARB_texture_env_add");
  envCombine = at_least_1_3 || has("GL_ARB_texture_env_combine");
  if (envCombine) envDot3 = at_least_1_3 || has("GL_ARB_texture_env_dot3");
  dot3BumpMapping = envCombine && envDot3 && textureUnitCount > 1;
  stencilBuffer = source.GetInteger(GL_STENCIL_BITS) > 0;
  stencilReflections = stencilBuffer && has("GL_EXT_blend_color");
  fragmentProgramLevel = has("GL_ARB_fragment_program") ? 10 : 0;
  vertexProgramLevel = has("GL_ARB_vertex_program") ? 9 : 0;
  bufferObjects = has("GL_ARB_vertex_buffer_object");
}

// --- frame ---

void OpenGLRenderer::ApplyDefaultStates() {
  Renderer::ApplyDefaultStates();
  const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  gl_.LightModelAmbient(ambient);
  gl_.SetEnabled(GL_LINE_STIPPLE, false);
  gl_.SetEnabled(GL_NORMALIZE, true);
}

void OpenGLRenderer::UnbindShaders() { Renderer::UnbindShaders(); }

void OpenGLRenderer::SetClearColor(const ColorRGB& color) {
  Renderer::SetClearColor(color);
  glClearColor(color.r, color.g, color.b, 1.0f);
}

void OpenGLRenderer::EnableVertexArrays() { gl_.SetClientArray(GL_VERTEX_ARRAY, true); }

void OpenGLRenderer::ClearInBox(uint32_t mask, int32_t box_x, int32_t box_y, int32_t box_width,
                                int32_t box_height) {
  gl_.SetEnabled(GL_DITHER, false);
  gl_.SetEnabled(GL_SCISSOR_TEST, true);
  glScissor(box_x, box_y, box_width, box_height);
  if (mask & GL_DEPTH_BUFFER_BIT) {
    gl_.SetEnabled(GL_DEPTH_TEST, true);
    gl_.DepthMask(true);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) glStencilMask(~0u);
  glClear(mask);
  gl_.SetEnabled(GL_SCISSOR_TEST, false);
  gl_.SetEnabled(GL_DITHER, true);
}

void OpenGLRenderer::ClearColorRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_COLOR_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearColor() { ClearColorRect(0, 0, width, height); }
void OpenGLRenderer::ClearDepthRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_DEPTH_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearDepth() { ClearDepthRect(0, 0, width, height); }
void OpenGLRenderer::ClearStencilRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_STENCIL_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearStencil() { ClearStencilRect(0, 0, width, height); }
void OpenGLRenderer::ClearAllRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearAll() { ClearAllRect(0, 0, width, height); }

// --- triangle meshes ---

namespace {

// Binds the container's buffer (or none), hands the array's address (or its
// offset in the buffer) to the pointer call, and unbinds.
template <class SetPointer>
void PointArrayAt(SmartDataContainer* container, SetPointer&& set_pointer) {
  container->UpdateVbo();
  set_pointer(container->GetDrawPointer());
  container->UnbindVbo();
}

}  // namespace

void OpenGLRenderer::DrawTriMesh(TriMesh* mesh) {
  PlayerContext* context = PlayerContext::Current();
  if (mesh == nullptr || context == nullptr) return;
  // Without positions there is nothing to draw, and the vertex array would
  // still point at the last mesh's, read through this mesh's indices.
  if (!HasData(mesh->vertices.Get())) return;
  // The containers' buffer calls and the effects go through the seam.
  DrawingSeamScope seam(GetDrawingSeam());
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.PushMatrix();
  // Skinned vertices are already in world space.
  const Matrix4f& world = mesh->verticesInWorldSpace ? Matrix4f::IDENTITY : mesh->worldMatrixWithOffset;
  context->SetMatrix(PlayerContext::WORLD, world);
  std::memcpy(worldMatrix, context->Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED).m, sizeof(worldMatrix));
  gl_.MultMatrix(worldMatrix);
  // After the world set is published: the automatic constants read it.
  SetShaderConstants(mesh);

  gl_.SetClientArray(GL_VERTEX_ARRAY, true);
  PointArrayAt(mesh->vertices.Get(), [](const void* at) { glVertexPointer(3, GL_FLOAT, 0, at); });
  if (HasData(mesh->normals.Get()) && bumpNode == nullptr) {
    gl_.SetClientArray(GL_NORMAL_ARRAY, true);
    PointArrayAt(mesh->normals.Get(), [](const void* at) { glNormalPointer(GL_FLOAT, 0, at); });
  } else {
    gl_.SetClientArray(GL_NORMAL_ARRAY, false);
  }
  if (HasData(mesh->colors.Get())) {
    // A bump pass draws the light vectors in each vertex's tangent frame.
    if (bumpNode) bumpNode->ComputeLightVectors(mesh);
    gl_.SetClientArray(GL_COLOR_ARRAY, true);
    PointArrayAt(mesh->colors.Get(), [](const void* at) { glColorPointer(3, GL_FLOAT, 0, at); });
  } else {
    gl_.SetClientArray(GL_COLOR_ARRAY, false);
  }
  const int32_t units = std::min(std::max(textureUnitCount, 1), kMaxTextureUnits);
  for (int32_t unit = 0; unit < units; ++unit) {
    SelectClientTextureUnit(unit);
    SmartVector2fDataContainer* set = nullptr;
    if (bumpNode) {
      if (unit == 0) set = mesh->bumpTextures.Get();
    } else {
      set = mesh->textures[unit].Get();
    }
    // A vertex program that does not read the set leaves it out.
    if (HasData(set) && ReadsTexcoordSet(unit)) {
      gl_.SetClientArray(GL_TEXTURE_COORD_ARRAY, true);
      // The pointer lands on the client unit selected now.
      gl_.Settle();
      PointArrayAt(set, [](const void* at) { glTexCoordPointer(2, GL_FLOAT, 0, at); });
    } else if (!IsTextureUnitBusy(unit)) {
      gl_.SetClientArray(GL_TEXTURE_COORD_ARRAY, false);
    }
  }
  SelectClientTextureUnit(0);
  if (bumpNode) {
    if (const CountedRef<TextureState> bump_state = bumpNode->GetTextureState()) ApplyTextureState(bump_state.Get());
  }

  // The effects find the units the renderer selected.
  gl_.Settle();
  DrawPasses(mesh, context);

  if (bufferObjects && glBindBufferARB) gl_.ArrayBuffer(0);
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.PopMatrix();
}

// The mesh's effects issue the triangles: once per pass of the current CgFX
// effect, once without one.
void OpenGLRenderer::DrawPasses(TriMesh* mesh, PlayerContext* context) {
  CgFXEffectInterface* effect = nullptr;
  if (cgfxState) {
    cgfxState->UploadMatrices(context);
    cgfxState->ApplyParameters();
    effect = cgfxState->GetEffectInterface();
  }
  int32_t passes = 1;
  // An effect that cannot begin leaves the mesh drawn once, without it.
  if (effect && effect->Begin(&passes, 0) < 0) {
    effect = nullptr;
    passes = 1;
  }
  // The effect's calls set the library behind the cache.
  if (cgfxState) gl_.Forget();
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (effect) {
      effect->SetPass(pass);
      gl_.Forget();
    }
    mesh->DrawEffects(this);
  }
  if (effect) {
    effect->End();
    gl_.Forget();
  }
}

// --- multi-pass effects ---

void OpenGLRenderer::ApplyPlaneStates(TriMesh* plane) {
  if (plane->states[0]) {
    SetGeometryShaders(plane);
    SetStateArray(plane->states);
  }
}

void OpenGLRenderer::DrawPlaneMesh(TriMesh* plane) {
  ApplyPlaneStates(plane);
  DrawTriMesh(plane);
}

void OpenGLRenderer::DrawBumpMap(BumpMap* node) { RunBumpPasses(node); }

void OpenGLRenderer::DrawGlossMap(GlossMap* node) { RunGlossPasses(node); }

void OpenGLRenderer::DrawPlanarShadow(PlanarShadow* node) {
  if (node == nullptr) return;
  const CountedRef<Spatial> objects = node->GetObjects();
  const CountedRef<TriMesh> plane = node->GetPlane();
  if (!stencilBuffer || !plane) {
    Spatial::DrawIfVisible(this, plane.Get());
    Spatial::DrawIfVisible(this, objects.Get());
    return;
  }
  gl_.SetEnabled(GL_DEPTH_TEST, true);
  gl_.DepthFunc(GL_LEQUAL);
  gl_.DepthMask(true);
  Spatial::DrawIfVisible(this, objects.Get());
  gl_.SetEnabled(GL_STENCIL_TEST, true);
  glStencilFunc(GL_ALWAYS, node->stencilValue, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(~0u);
  DrawPlaneMesh(plane.Get());
  gl_.SetEnabled(GL_STENCIL_TEST, false);
  gl_.SetEnabled(GL_BLEND, false);
}

void OpenGLRenderer::DrawTextureProjection(TextureProjector* node) {
  if (node == nullptr) return;
  const CountedRef<Spatial> objects = node->GetObjects();
  const CountedRef<Camera> projector = node->GetProjector();
  const CountedRef<TextureState> state = node->GetTextureState();
  if (!projector || !state) {
    Spatial::DrawIfVisible(this, objects.Get());
    return;
  }
  // A unit of its own: the highest free one; with every unit busy nothing
  // is drawn. A single unit is used without reserving it.
  const bool several = textureUnitCount > 1;
  const int32_t unit = several ? AllocateTextureUnit(-1) : 0;
  if (unit < 0) return;
  SelectTextureUnit(unit);
  gl_.Settle();

  // Texture coordinates from the eye position of each vertex.
  static const GLfloat kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
  static const GLenum kGeneration[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  gl_.MatrixMode(GL_MODELVIEW);
  for (int32_t i = 0; i < 4; ++i) {
    glTexGenfv(kCoordinates[i], GL_EYE_PLANE, kPlanes[i]);
    glTexGeni(kCoordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    gl_.SetEnabled(kGeneration[i], true);
  }
  // Clip space of the projector's frustum, -1 to 1, onto the texture's 0 to 1.
  gl_.MatrixMode(GL_TEXTURE);
  gl_.PushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0.0f);
  glScalef(0.5f, 0.5f, 1.0f);
  float near_distance = 0, far_distance = 0, left = 0, right = 0, top = 0, bottom = 0;
  projector->GetFrustum(near_distance, far_distance, left, right, top, bottom);
  glFrustum(left, right, bottom, top, near_distance, far_distance);
  gl_.MatrixMode(GL_MODELVIEW);

  // The texture rides in the projector's state only while it is applied.
  state->SetTexture(unit, node->GetTexture().Get());
  ApplyTextureState(state.Get());
  state->RemoveTexture(unit);

  Spatial::DrawIfVisible(this, objects.Get());

  SelectTextureUnit(unit);
  gl_.Settle();
  gl_.MatrixMode(GL_TEXTURE);
  gl_.PopMatrix();
  gl_.MatrixMode(GL_MODELVIEW);
  for (int32_t i = 3; i >= 0; --i) gl_.SetEnabled(kGeneration[i], false);
  if (several) {
    SelectTextureUnit(0);
    FreeTextureUnit(unit);
  }
}

namespace {

// The mirror's plane in world space, from its model normal and point under
// the matrix the plane mesh is drawn with.
void WorldPlane(const TriMesh& plane, const Vector3f& model_normal, const Vector3f& model_point, Vector3f& normal,
                Vector3f& point) {
  const Matrix4f& drawn = plane.verticesInWorldSpace ? Matrix4f::IDENTITY : plane.worldMatrixWithOffset;
  point = drawn.TransformPoint(model_point);
  // Normals go by the inverse's transpose, so a scaled mirror stays flat.
  const float n[4] = {model_normal.x, model_normal.y, model_normal.z, 0.0f};
  float turned[4];
  drawn.Inverse().Transpose().MultiplyVector4(n, turned);
  normal = Vector3f(turned[0], turned[1], turned[2]);
  normal.Normalize();
}

void SetColorWrites(bool on) {
  const GLboolean flag = on ? GL_TRUE : GL_FALSE;
  glColorMask(flag, flag, flag, flag);
}

}  // namespace

void OpenGLRenderer::DrawPlanarReflection(PlanarReflection* node) {
  if (node == nullptr) return;
  const CountedRef<Spatial> objects = node->GetObjects();
  const CountedRef<TriMesh> plane = node->GetPlane();
  // Without stencil or plane there is no mirror: both members plainly.
  if (!stencilReflections || !plane) {
    Spatial::DrawIfVisible(this, plane.Get());
    Spatial::DrawIfVisible(this, objects.Get());
    return;
  }
  // A mirror seen in a mirror is drawn without a reflection of its own.
  if (reflectionInProgress) {
    Spatial::DrawIfVisible(this, objects.Get());
    DrawPlaneMesh(plane.Get());
    return;
  }
  const GLint reference = node->stencilValue;

  // Mark the plane's pixels in the stencil buffer. The plane's own states
  // shape the mark as they shape the plane (its culling above all); the
  // mark's depth settings come after them, so that no z-buffer state of the
  // plane lets the mark cover what stands in front of the mirror.
  ApplyPlaneStates(plane.Get());
  gl_.SetEnabled(GL_DEPTH_TEST, true);
  gl_.DepthFunc(GL_LESS);
  gl_.SetEnabled(GL_STENCIL_TEST, true);
  glStencilFunc(GL_ALWAYS, reference, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(~0u);
  SetColorWrites(false);
  gl_.DepthMask(false);
  DrawTriMesh(plane.Get());

  // Inside the mark, push the plane to the far plane so that the reflection
  // can be drawn behind it.
  glDepthRange(1.0, 1.0);
  gl_.DepthFunc(GL_ALWAYS);
  glStencilFunc(GL_EQUAL, reference, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  SetColorWrites(true);
  gl_.DepthMask(true);
  DrawTriMesh(plane.Get());
  gl_.DepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);

  // The objects mirrored through the world plane, clipped to its front.
  Vector3f normal, point;
  WorldPlane(*plane, node->normal, node->pointOnPlane, normal, point);
  const float distance = normal.Dot(point);
  GLfloat reflect[16];
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float value = row == col ? 1.0f : 0.0f;
      if (row < 3 && col < 3) value -= 2.0f * normal[row] * normal[col];
      if (col == 3 && row < 3) value = 2.0f * distance * normal[row];
      reflect[4 * col + row] = value;
    }
  }
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.PushMatrix();
  gl_.MultMatrix(reflect);
  const GLdouble clip[4] = {normal.x, normal.y, normal.z, -distance};
  glClipPlane(GL_CLIP_PLANE0, clip);
  gl_.SetEnabled(GL_CLIP_PLANE0, true);
  reversedCulling = true;
  reflectionInProgress = true;
  glStencilFunc(GL_EQUAL, reference, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  Spatial::DrawIfVisible(this, objects.Get());
  reversedCulling = false;
  reflectionInProgress = false;
  gl_.SetEnabled(GL_CLIP_PLANE0, false);
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.PopMatrix();

  // The plane blended over its reflection by its reflectance; the stencil
  // mark is cleared as it goes.
  ApplyPlaneStates(plane.Get());
  gl_.SetEnabled(GL_BLEND, true);
  if (glBlendColor) gl_.BlendColor(0.0f, 0.0f, 0.0f, node->reflectance);
  gl_.BlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
  glStencilFunc(GL_EQUAL, reference, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
  SetColorWrites(true);
  DrawTriMesh(plane.Get());
  gl_.SetEnabled(GL_BLEND, false);
  gl_.SetEnabled(GL_STENCIL_TEST, false);

  // And the objects themselves.
  Spatial::DrawIfVisible(this, objects.Get());
}

// --- leaves that draw nothing ---

void OpenGLRenderer::DrawScreenPolygonMesh(ScreenPolygon* polygon) {
  if (polygon) CountedRef<TriMesh> held = polygon->GetGeometry();
}

void OpenGLRenderer::DrawParticles(Particles* particles) {
  if (particles) CountedRef<TriMesh> held = particles->GetMesh();
}

// --- the tree ---

void OpenGLRenderer::DrawSubtree(Spatial* root) {
  gl_.Open(textureUnitCount > 1 && glActiveTextureARB, textureUnitCount > 1 && glClientActiveTextureARB);
  Renderer::DrawSubtree(root);
  gl_.Close();
}

// --- image copy ---

void OpenGLRenderer::DrawPixels(const void* data) {
  if (data == nullptr) return;
  // What binding the shaders of no geometry does: both programs off.
  Renderer::UnbindShaders();
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The image is top-down: start at the top left and draw downwards.
  glRasterPos2i(0, 0);
  glBitmap(0, 0, 0.0f, 0.0f, 0.0f, static_cast<GLfloat>(height), nullptr);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
  gl_.NoteMatrixMode(static_cast<uint32_t>(mode));
  // Rows of three-byte pixels are packed: under the default alignment of 4
  // the library would read past every row whose length is not a multiple.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelZoom(1.0f, -1.0f);
  glDrawPixels(width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, data);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// --- states ---

// A mesh mostly finds the states of the mesh before it. Its inputs are
// read again and compared, and the cache's values of the kind must be
// those the last idle application saw: then the application would send
// nothing and change nothing, and is left out.
template <class Inputs, class Fill, class Apply>
bool OpenGLRenderer::ApplyUnlessRepeated(int32_t kind, GLStateCache::Group group, Fill&& fill, Apply&& apply) {
  // Closed, every call goes to the library.
  if (!gl_.IsOpen()) {
    apply();
    return true;
  }
  AppliedInputs& record = applied_[static_cast<size_t>(kind)];
  Inputs inputs(record);
  fill(inputs);
  if (inputs.Finish() && record.idle && record.generation == gl_.Generation(group)) return false;
  const uint64_t activity = gl_.Activity();
  apply();
  record.idle = gl_.Activity() == activity;
  record.generation = gl_.Generation(group);
  return true;
}

void OpenGLRenderer::ApplyAlphaState(AlphaState* state) {
  ApplyUnlessRepeated(
      RenderState::ALPHA, GLStateCache::kAlphaGroup,
      [state](InputWords& in) { in.Put(state->enabled, state->testFunc, state->testRef); },
      [this, state] {
        if (state->enabled) {
          gl_.SetEnabled(GL_ALPHA_TEST, true);
          gl_.AlphaFunc(kCompare[state->testFunc], state->testRef);
        } else {
          gl_.SetEnabled(GL_ALPHA_TEST, false);
        }
      });
}

namespace {

// Streams and key tracks may put any float in a state, and the library
// refuses a value outside its range, leaving the previous mesh's in force.
// A NaN compares false both ways and takes the lower bound.
float ClampedTo(float value, float low, float high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

float FlooredAtZero(float value) { return value >= 0.0f ? value : 0.0f; }

// A cone of exactly 180 degrees is the library's "no cone"; any other
// cut-off must lie within 0 to 90.
float SpotCutoff(float angle) { return angle == 180.0f ? 180.0f : ClampedTo(angle, 0.0f, 90.0f); }

void SetColor4(GLStateCache& gl, int32_t light, GLenum name, const ColorRGB& c) {
  const GLfloat rgba[4] = {c.r, c.g, c.b, 1.0f};
  gl.LightVector(light, name, rgba);
}

void SetVector4(GLStateCache& gl, int32_t light, GLenum name, const Vector3f& v, float w) {
  const GLfloat xyzw[4] = {v.x, v.y, v.z, w};
  gl.LightVector(light, name, xyzw);
}

void SetMaterialColor(GLStateCache& gl, GLenum name, const ColorRGB& c, float a) {
  const GLfloat rgba[4] = {c.r, c.g, c.b, a};
  gl.Material(name, rgba);
}

const ColorRGB kBlack{0.0f, 0.0f, 0.0f};

// One enabled light other than the ambient one, on the library's light k,
// under the renderer's pass mode.
void ApplyLight(GLStateCache& gl, const Light& light, int32_t k, int32_t pass_mode) {
  gl.SetEnabled(GL_LIGHT0 + static_cast<GLenum>(k), true);
  SetColor4(gl, k, GL_AMBIENT, pass_mode == Renderer::GLOSS_FIRST_PASS ? kBlack : light.ambient);
  SetColor4(gl, k, GL_DIFFUSE, pass_mode == Renderer::GLOSS_FIRST_PASS ? kBlack : light.diffuse * light.intensity);
  SetColor4(gl, k, GL_SPECULAR, pass_mode == Renderer::GLOSS_SECOND_PASS ? kBlack : light.specular);
  const bool attenuate = light.attenuate;
  gl.LightScalar(k, GL_CONSTANT_ATTENUATION, attenuate ? FlooredAtZero(light.constant) : 1.0f);
  gl.LightScalar(k, GL_LINEAR_ATTENUATION, attenuate ? FlooredAtZero(light.linear) : 0.0f);
  gl.LightScalar(k, GL_QUADRATIC_ATTENUATION, attenuate ? FlooredAtZero(light.quadratic) : 0.0f);
  // The kind fixes the class: only the directional light lacks a location.
  if (light.GetLightKind() == Light::DIRECTIONAL) {
    SetVector4(gl, k, GL_POSITION, -static_cast<const DirectionalLight&>(light).direction, 0.0f);
  } else {
    SetVector4(gl, k, GL_POSITION, static_cast<const PointLight&>(light).location, 1.0f);
  }
  if (light.GetLightKind() == Light::SPOT) {
    const auto& spot = static_cast<const SpotLight&>(light);
    gl.LightScalar(k, GL_SPOT_CUTOFF, SpotCutoff(spot.angle));
    SetVector4(gl, k, GL_SPOT_DIRECTION, spot.direction, 0.0f);
    gl.LightScalar(k, GL_SPOT_EXPONENT, ClampedTo(spot.exponent * 128.0f, 0.0f, 128.0f));
  } else {
    gl.LightScalar(k, GL_SPOT_CUTOFF, 180.0f);
    SetVector4(gl, k, GL_SPOT_DIRECTION, Vector3f(0.0f, 0.0f, -1.0f), 0.0f);
    gl.LightScalar(k, GL_SPOT_EXPONENT, 0.0f);
  }
}

}  // namespace

void OpenGLRenderer::ApplyBlendingState(BlendingState* state) {
  ApplyUnlessRepeated(
      RenderState::BLENDING, GLStateCache::kBlendingGroup,
      [state](InputWords& in) {
        in.Put(state->enabled, state->equation, state->srcFunc, state->dstFunc, state->constantColor,
               state->constantAlpha);
      },
      [this, state] {
        if (!state->enabled) {
          gl_.SetEnabled(GL_BLEND, false);
          return;
        }
        gl_.SetEnabled(GL_BLEND, true);
        if (glBlendEquation) gl_.BlendEquation(kBlendEquation[state->equation]);
        gl_.BlendFunc(kBlendSource[state->srcFunc], kBlendDestination[state->dstFunc]);
        if (glBlendColor) {
          const ColorRGB& c = state->constantColor;
          gl_.BlendColor(c.r, c.g, c.b, state->constantAlpha);
        }
      });
}

void OpenGLRenderer::ApplyFogState(FogState* state) {
  ApplyUnlessRepeated(
      RenderState::FOG, GLStateCache::kFogGroup,
      [state](InputWords& in) {
        in.Put(state->enabled, state->start, state->end, state->density, state->color, state->densityFunc,
               state->applyFunc);
      },
      [this, state] {
        if (!state->enabled) {
          gl_.SetEnabled(GL_FOG, false);
          return;
        }
        gl_.SetEnabled(GL_FOG, true);
        gl_.Fog(GL_FOG_START, state->start);
        gl_.Fog(GL_FOG_END, state->end);
        const GLfloat color[4] = {state->color.r, state->color.g, state->color.b, 1.0f};
        gl_.FogColor(color);
        gl_.Fog(GL_FOG_DENSITY, FlooredAtZero(state->density));
        gl_.FogMode(static_cast<GLint>(kFogMode[state->densityFunc]));
        gl_.Hint(GL_FOG_HINT, kFogHint[state->applyFunc]);
      });
}

namespace {

// Every field of the lights that their application reads, slot by slot,
// with the renderer's pass mode and specular capability and the model-view
// matrix the positions go out under.
void PutLightInputs(GatheredInputs& in, const LightState& state, int32_t pass_mode, bool separate_specular,
                    uint64_t modelview) {
  in.Put(pass_mode, separate_specular, static_cast<uint32_t>(modelview), static_cast<uint32_t>(modelview >> 32));
  for (int32_t slot = 0; slot < LightState::kMaxLights; ++slot) {
    const Light* light = state.GetLight(slot);
    in.Put(light != nullptr);
    if (light == nullptr) continue;
    const int32_t kind = light->GetLightKind();
    in.Put(kind, light->on, light->attenuate, light->specularAfterTexture, light->ambient, light->diffuse,
           light->specular, light->intensity, light->constant, light->linear, light->quadratic);
    if (kind == Light::DIRECTIONAL) {
      in.Put(static_cast<const DirectionalLight*>(light)->direction);
    } else if (kind != Light::AMBIENT) {
      in.Put(static_cast<const PointLight*>(light)->location);
    }
    if (kind == Light::SPOT) {
      const auto* spot = static_cast<const SpotLight*>(light);
      in.Put(spot->angle, spot->exponent, spot->direction);
    }
  }
}

}  // namespace

void OpenGLRenderer::ApplyLightState(LightState* state) {
  ApplyUnlessRepeated<GatheredInputs>(
      RenderState::LIGHT, GLStateCache::kLightGroup,
      [&](GatheredInputs& in) { PutLightInputs(in, *state, passMode, separateSpecular, gl_.ModelviewId()); },
      [this, state] { IssueLightState(state); });
}

void OpenGLRenderer::IssueLightState(LightState* state) {
  // A resolved state fills its slots from the first without gaps; one built
  // by hand may have some, so the k-th light met drives the library's k-th.
  std::array<Light*, LightState::kMaxLights> used{};
  int32_t count = 0;
  bool any_on = false;
  for (int32_t slot = 0; slot < LightState::kMaxLights; ++slot) {
    if (Light* light = state->GetLight(slot)) {
      used[static_cast<size_t>(count++)] = light;
      any_on = any_on || light->on;
    }
  }
  // The library's lights keep their switches while lighting is off.
  if (passMode == BUMP_PASS || !any_on) {
    gl_.SetEnabled(GL_LIGHTING, false);
    return;
  }
  gl_.SetEnabled(GL_LIGHTING, true);
  // An ambient light of an earlier mesh must not light this one: the last
  // ambient light met gives the model's ambient, black without one.
  GLfloat model_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool separate = false;
  for (int32_t k = 0; k < count; ++k) {
    const Light& light = *used[static_cast<size_t>(k)];
    const GLenum gl_light = GL_LIGHT0 + static_cast<GLenum>(k);
    if (!light.on) {
      gl_.SetEnabled(gl_light, false);
    } else if (light.GetLightKind() == Light::AMBIENT) {
      model_ambient[0] = light.ambient.r;
      model_ambient[1] = light.ambient.g;
      model_ambient[2] = light.ambient.b;
      gl_.SetEnabled(gl_light, false);
    } else {
      ApplyLight(gl_, light, k, passMode);
      separate = separate || light.specularAfterTexture;
    }
  }
  gl_.LightModelAmbient(model_ambient);
  if (separateSpecular) {
    gl_.LightModelColorControl(separate ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
  }
  for (int32_t k = count; k < LightState::kMaxLights; ++k) gl_.SetEnabled(GL_LIGHT0 + static_cast<GLenum>(k), false);
}

void OpenGLRenderer::ApplyMaterialState(MaterialState* state) {
  ApplyUnlessRepeated(
      RenderState::MATERIAL, GLStateCache::kMaterialGroup,
      [state](InputWords& in) {
        in.Put(state->emissive, state->ambient, state->diffuse, state->specular, state->shininess, state->alpha);
      },
      [this, state] {
        // The state's alpha is a transparency: 1.0 (the default) gives the
        // lit colour an alpha of 0.0, so the default material blends away
        // under source-alpha blending. Emission stays opaque.
        const float opacity = 1.0f - state->alpha;
        SetMaterialColor(gl_, GL_EMISSION, state->emissive, 1.0f);
        SetMaterialColor(gl_, GL_AMBIENT, state->ambient, opacity);
        SetMaterialColor(gl_, GL_DIFFUSE, state->diffuse, opacity);
        SetMaterialColor(gl_, GL_SPECULAR, state->specular, opacity);
        gl_.Shininess(ClampedTo(state->shininess * 128.0f, 0.0f, 128.0f));
      });
}

void OpenGLRenderer::ApplyCullState(CullState* state) {
  ApplyUnlessRepeated(
      RenderState::CULL, GLStateCache::kCullGroup,
      [this, state](InputWords& in) { in.Put(state->enabled, state->frontFace, state->cullFace, reversedCulling); },
      [this, state] {
        gl_.SetEnabled(GL_CULL_FACE, state->enabled);
        gl_.FrontFace(kFrontFace[state->frontFace]);
        const GLenum face = kCullFace[state->cullFace];
        // A mirror reverses the winding of everything drawn in it.
        if (reversedCulling) {
          gl_.CullFace(face == GL_BACK ? GL_FRONT : GL_BACK);
        } else {
          gl_.CullFace(face);
        }
      });
}

void OpenGLRenderer::ApplyDitherState(DitherState* state) {
  ApplyUnlessRepeated(
      RenderState::DITHER, GLStateCache::kDitherGroup, [state](InputWords& in) { in.Put(state->enabled); },
      [this, state] { gl_.SetEnabled(GL_DITHER, state->enabled); });
}

void OpenGLRenderer::ApplyPolygonOffsetState(PolygonOffsetState* state) {
  ApplyUnlessRepeated(
      RenderState::POLYGON_OFFSET, GLStateCache::kPolygonOffsetGroup,
      [state](InputWords& in) {
        in.Put(state->fillEnabled, state->lineEnabled, state->pointEnabled, state->scale, state->bias);
      },
      [this, state] {
        gl_.SetEnabled(GL_POLYGON_OFFSET_FILL, state->fillEnabled);
        gl_.SetEnabled(GL_POLYGON_OFFSET_LINE, state->lineEnabled);
        gl_.SetEnabled(GL_POLYGON_OFFSET_POINT, state->pointEnabled);
        if (state->fillEnabled || state->lineEnabled || state->pointEnabled) {
          gl_.PolygonOffset(state->scale, state->bias);
        }
      });
}

void OpenGLRenderer::ApplyShadeState(ShadeState* state) {
  ApplyUnlessRepeated(
      RenderState::SHADE, GLStateCache::kShadeGroup, [state](InputWords& in) { in.Put(state->mode); },
      [this, state] { gl_.ShadeModel(kShadeModel[state->mode]); });
}

namespace {

// What one texture's application reads: its image (by address: a bind is
// known by the image it was made for) and every stored value.
void PutTextureInputs(GatheredInputs& in, const Texture& t) {
  in.Put(static_cast<const void*>(t.GetImage()), t.correction, t.apply, t.blendColor, t.uvMode, t.filter, t.envmap,
         t.priority, t.borderColor, t.combineFuncRGB, t.combineFuncAlpha, t.combineScaleRGB, t.combineScaleAlpha);
  for (int32_t i = 0; i < 3; ++i) {
    in.Put(t.combineSrcRGB[i], t.combineSrcAlpha[i], t.combineOpRGB[i], t.combineOpAlpha[i]);
  }
}

}  // namespace

void OpenGLRenderer::ApplyTextureState(TextureState* state) {
  const bool applied = ApplyUnlessRepeated<GatheredInputs>(
      RenderState::TEXTURE, GLStateCache::kTextureGroup,
      [this, state](GatheredInputs& in) {
        in.Put(textureUnitCount, textureUnitMask, envAdd, envCombine, envDot3, borderClamp);
        for (int32_t unit = 0; unit < textureUnitCount; ++unit) {
          const Texture* texture = state->GetTexture(unit);
          in.Put(texture != nullptr);
          if (texture) PutTextureInputs(in, *texture);
        }
      },
      [this, state] { IssueTextureState(state); });
  // Left out, it still leaves unit 0 the renderer's.
  if (!applied) SelectTextureUnit(0);
}

void OpenGLRenderer::IssueTextureState(TextureState* state) {
  for (int32_t unit = 0; unit < textureUnitCount; ++unit) {
    SelectTextureUnit(unit);
    Texture* texture = state->GetTexture(unit);
    if (texture) {
      ApplyTexture(*texture);
    } else if (!IsTextureUnitBusy(unit)) {
      // A unit a multi-pass effect reserved keeps what the effect set.
      gl_.SetEnabled(GL_TEXTURE_2D, false);
    }
  }
  SelectTextureUnit(0);
}

namespace {

void SetTextureEnv(GLStateCache& gl, GLenum name, GLenum value) { gl.TexEnv(name, static_cast<GLint>(value)); }

void SetWrap(GLStateCache& gl, GLenum s, GLenum t) {
  gl.TexParameter(GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
  gl.TexParameter(GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
}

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

}  // namespace

void OpenGLRenderer::ApplyTexture(Texture& texture) {
  // The bind makes the image's texture current; an image that binds nothing
  // (not linked, its file missing) must not leave the texture of whatever
  // was drawn before on this unit, so the unit is emptied and switched off,
  // as for a texture without an image.
  Image* image = texture.GetImage();
  uint8_t changed = 0;
  int32_t bound = Image::NOTHING_TO_BIND;
  // The bind lands on the unit selected now.
  gl_.Settle();
  if (gl_.IsImageBound(image)) {
    bound = Image::BOUND;
  } else if (image) {
    // Outside code: whatever it does, this application is not idle.
    gl_.Untracked();
    DrawingSeamScope seam(GetDrawingSeam());
    bound = image->BindTexture(&changed);
    if (bound == Image::BOUND && !(changed & Image::BIND_ANYTHING) && gl_.IsOpen()) {
      // The unit's binding, and what the bind says it set besides.
      GLint name = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
      gl_.TextureBound(static_cast<uint32_t>(name));
      if (changed & (Image::BIND_MADE | Image::BIND_PARAMETERS)) gl_.ForgetParameters(static_cast<uint32_t>(name));
      if (changed & Image::BIND_ENVIRONMENT) gl_.ForgetEnvironment();
      gl_.ImageBound(image);
    }
  }
  if (bound != Image::BOUND) {
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_.Untracked();
    gl_.TextureBound(0);
    gl_.SetEnabled(GL_TEXTURE_2D, false);
    return;
  }
  // An image that may have drawn a frame of its own: the library may hold
  // anything after it.
  if (changed & Image::BIND_ANYTHING) gl_.Forget();
  gl_.SetEnabled(GL_TEXTURE_2D, true);
  if (changed & (Image::BIND_ANYTHING | Image::BIND_MADE)) {
    gl_.TexParameter(GL_TEXTURE_PRIORITY, ClampedTo(texture.priority, 0.0f, 1.0f));
  }

  switch (texture.GetUvMode()) {
    case Texture::CLAMP_S_CLAMP_T:
      SetWrap(gl_, GL_CLAMP, GL_CLAMP);
      break;
    case Texture::CLAMP_S_WRAP_T:
      SetWrap(gl_, GL_CLAMP, GL_REPEAT);
      break;
    case Texture::WRAP_S_CLAMP_T:
      SetWrap(gl_, GL_REPEAT, GL_CLAMP);
      break;
    case Texture::WRAP_S_WRAP_T:
      SetWrap(gl_, GL_REPEAT, GL_REPEAT);
      break;
    default:
      if (borderClamp) {
        SetWrap(gl_, GL_CLAMP_TO_BORDER_ARB, GL_CLAMP_TO_BORDER_ARB);
      } else {
        SetWrap(gl_, GL_CLAMP, GL_CLAMP);
      }
      break;
  }
  const GLint filter = static_cast<GLint>(kTextureFilter[texture.GetFilter()]);
  gl_.TexParameter(GL_TEXTURE_MAG_FILTER, filter);
  gl_.TexParameter(GL_TEXTURE_MIN_FILTER, filter);
  const ColorRGB& border = texture.borderColor;
  const GLfloat border_color[4] = {border.r, border.g, border.b, 0.0f};
  gl_.TexParameterColor(border_color);
  gl_.Hint(GL_PERSPECTIVE_CORRECTION_HINT, kPerspectiveCorrection[texture.GetCorrection()]);

  const int32_t apply = texture.GetApply();
  if (apply == Texture::ADD) {
    if (envAdd) {
      SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, GL_ADD);
    } else {
      gl_.SetEnabled(GL_TEXTURE_2D, false);
    }
  } else if (apply == Texture::COMBINE) {
    ApplyCombine(texture);
  } else {
    SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, kTextureApplyMode[apply]);
  }

  const ColorRGB& blend = texture.blendColor;
  const GLfloat env_color[4] = {blend.r, blend.g, blend.b, 0.0f};
  gl_.TexEnvColor(env_color);

  switch (texture.GetEnvmap()) {
    case Texture::ENVMAP_NONE:
      for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
        gl_.SetEnabled(coordinate, false);
      }
      break;
    case Texture::ENVMAP_SPHERE:
      gl_.Settle();
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      gl_.Untracked();
      gl_.SetEnabled(GL_TEXTURE_GEN_S, true);
      gl_.SetEnabled(GL_TEXTURE_GEN_T, true);
      break;
    default:
      break;
  }
}

void OpenGLRenderer::ApplyCombine(const Texture& texture) {
  if (!envCombine) {
    gl_.SetEnabled(GL_TEXTURE_2D, false);
    return;
  }
  SetTextureEnv(gl_, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  const int32_t rgb = texture.GetCombineFuncRGB();
  const int32_t alpha = texture.GetCombineFuncAlpha();
  // The alpha part has no dot products, and the colour part has them only
  // with the extension.
  if (IsDot3(alpha) || (IsDot3(rgb) && !envDot3)) {
    gl_.SetEnabled(GL_TEXTURE_2D, false);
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

void OpenGLRenderer::ApplyVertexColorState(VertexColorState* state) {
  ApplyUnlessRepeated(
      RenderState::VERTEX_COLOR, GLStateCache::kVertexColorGroup,
      [state](InputWords& in) { in.Put(state->enabled, state->mode, state->face); },
      [this, state] {
        if (!state->enabled) {
          gl_.SetEnabled(GL_COLOR_MATERIAL, false);
          return;
        }
        gl_.ColorMaterial(kColorMaterialFace[state->face], kColorMaterialMode[state->mode]);
        gl_.SetEnabled(GL_COLOR_MATERIAL, true);
      });
}

void OpenGLRenderer::ApplyWireframeState(WireframeState* state) {
  ApplyUnlessRepeated(
      RenderState::WIREFRAME, GLStateCache::kWireframeGroup, [state](InputWords& in) { in.Put(state->enabled); },
      [this, state] { gl_.PolygonMode(state->enabled ? GL_LINE : GL_FILL); });
}

void OpenGLRenderer::ApplyZBufferState(ZBufferState* state) {
  ApplyUnlessRepeated(
      RenderState::ZBUFFER, GLStateCache::kZBufferGroup,
      [state](InputWords& in) { in.Put(state->enabled, state->write, state->compare); },
      [this, state] {
        if (state->enabled) {
          gl_.SetEnabled(GL_DEPTH_TEST, true);
          gl_.DepthFunc(kCompare[state->compare]);
        } else {
          gl_.SetEnabled(GL_DEPTH_TEST, false);
          gl_.DepthFunc(GL_ALWAYS);
        }
        gl_.DepthMask(state->write);
      });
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
template <class S, class Create>
bool BindProgram(GLStateCache& gl, S* shader, S*& bound, GLenum target, bool usable, Create&& create) {
  if (shader == nullptr) return UnbindProgram(gl, bound, target);
  if (!usable) return false;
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
  return BindProgram(gl_, shader, boundVertexShader, GL_VERTEX_PROGRAM_ARB, CanUseVertexShader(shader),
                     [this](Shader* s) { CreateProgram(s); });
}

bool OpenGLRenderer::BindPixelShader(PixelShader* shader) {
  return BindProgram(gl_, shader, boundPixelShader, GL_FRAGMENT_PROGRAM_ARB, CanUsePixelShader(shader),
                     [this](Shader* s) { CreateProgram(s); });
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
