// The multi-pass nodes: bump and gloss maps, planar shadows and
// reflections, texture projection.
#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>

#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/texture_projector.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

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
  gl_.Switch(GLStateCache::kDepthTest, true);
  gl_.DepthFunc(GL_LEQUAL);
  gl_.DepthMask(true);
  Spatial::DrawIfVisible(this, objects.Get());
  gl_.SetEnabled(GL_STENCIL_TEST, true);
  glStencilFunc(GL_ALWAYS, node->stencilValue, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(~0u);
  DrawPlaneMesh(plane.Get());
  gl_.SetEnabled(GL_STENCIL_TEST, false);
  gl_.Switch(GLStateCache::kBlend, false);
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

  // Texture coordinates from the eye position of each vertex.
  static const GLfloat kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
  static const GLenum kGeneration[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  gl_.MatrixMode(GL_MODELVIEW);
  for (int32_t i = 0; i < 4; ++i) {
    gl_.TexGenPlane(kCoordinates[i], kPlanes[i]);
    gl_.TexGenMode(kCoordinates[i], GL_EYE_LINEAR);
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
  gl_.Switch(GLStateCache::kDepthTest, true);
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
  gl_.Switch(GLStateCache::kBlend, true);
  if (glBlendColor) gl_.BlendColor(0.0f, 0.0f, 0.0f, node->reflectance);
  gl_.BlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
  glStencilFunc(GL_EQUAL, reference, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
  SetColorWrites(true);
  DrawTriMesh(plane.Get());
  gl_.Switch(GLStateCache::kBlend, false);
  gl_.SetEnabled(GL_STENCIL_TEST, false);

  // And the objects themselves.
  Spatial::DrawIfVisible(this, objects.Get());
}
