// Triangle meshes: the world matrix and the arrays set up, then the
// mesh's effects once per pass of the current CgFX effect.
#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#ifdef __SSE2__
#include <xmmintrin.h>
#endif

#include "scenegraph/core/player_context.h"
#include "scenegraph/math/matrix_arrays.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// Binds the container's buffer (or none), hands the array's address (or its
// offset in the buffer) to the pointer call, and unbinds. A container of no
// buffer kind binds nothing either way (most arrays are so): its two calls
// are left out.
template <class SetPointer>
void PointArrayAt(SmartDataContainer* container, SetPointer&& set_pointer) {
  const bool buffered = container->GetVboType() != SmartDataContainer::VBO_NONE;
  if (buffered) container->UpdateVbo();
  set_pointer(container->GetDrawPointer());
  if (buffered) container->UnbindVbo();
}

// The row-major matrix in OpenGL's column order, four rows in registers:
// every mesh drawn hands its world matrix over so.
void TransposeInto(const Matrix4f& m, float (&columns)[16]) {
#ifdef __SSE2__
  __m128 r0 = _mm_loadu_ps(m.m), r1 = _mm_loadu_ps(m.m + 4), r2 = _mm_loadu_ps(m.m + 8), r3 = _mm_loadu_ps(m.m + 12);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(columns, r0);
  _mm_storeu_ps(columns + 4, r1);
  _mm_storeu_ps(columns + 8, r2);
  _mm_storeu_ps(columns + 12, r3);
#else
  TransposeMatrix4(m.m, columns);
#endif
}

// Whether any of the first units has a coordinate set with data to point at.
bool HasAnySet(const TriMesh& mesh, int32_t units) {
  for (int32_t unit = 0; unit < units; ++unit) {
    if (HasData(mesh.textures[unit].Get())) return true;
  }
  return false;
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
  TransposeInto(world, worldMatrix);
  context->SetMatrixWithTransposed(PlayerContext::WORLD, world, worldMatrix);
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
  // SelectClientTextureUnit's test, made once for the mesh's units.
  const bool select_units = textureUnitCount > 1 && glClientActiveTextureARB;
  // A mesh without coordinate sets, drawn while every free unit's array is
  // held off (as for most meshes), switches nothing unit by unit: of the
  // loop below only its last selection would remain.
  const bool no_sets = bumpNode == nullptr && !HasAnySet(*mesh, units);
  const bool nothing_to_switch = no_sets && select_units &&
                                 gl_.HoldsTexCoordArraysOff(units, static_cast<uint32_t>(textureUnitMask));
  for (int32_t unit = 0; unit < units && !nothing_to_switch; ++unit) {
    if (select_units) gl_.SelectClientUnit(unit);
    SmartVector2fDataContainer* set = nullptr;
    if (bumpNode) {
      if (unit == 0) set = mesh->bumpTextures.Get();
    } else {
      set = mesh->textures[unit].Get();
    }
    // A vertex program that does not read the set leaves it out.
    if (HasData(set) && ReadsTexcoordSet(unit)) {
      gl_.SetClientArray(GL_TEXTURE_COORD_ARRAY, true);
      PointArrayAt(set, [this](const void* at) { gl_.TexCoordPointer(static_cast<const float*>(at)); });
    } else if (!IsTextureUnitBusy(unit)) {
      gl_.SetClientArray(GL_TEXTURE_COORD_ARRAY, false);
    }
  }
  if (select_units) gl_.SelectClientUnit(0);
  if (bumpNode) {
    if (const CountedRef<TextureState> bump_state = bumpNode->GetTextureState()) ApplyTextureState(bump_state.Get());
  }

  // The effects find the units the renderer selected.
  gl_.BeforeOutsideCode();
  // Without a CgFX state (most meshes): one pass, nothing marked.
  if (cgfxState == nullptr) {
    mesh->DrawEffects(this);
  } else {
    DrawPasses(mesh, context);
  }

  if (bufferObjects && glBindBufferARB) gl_.ArrayBuffer(0);
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.PopMatrix();
}

// The mesh's effects issue the triangles once per pass of the current CgFX
// effect, or once when it cannot begin.
void OpenGLRenderer::DrawPasses(TriMesh* mesh, PlayerContext* context) {
  cgfxState->UploadMatrices(context);
  cgfxState->ApplyParameters();
  CgFXEffectInterface* effect = cgfxState->GetEffectInterface();
  int32_t passes = 1;
  // An effect that cannot begin leaves the mesh drawn once, without it.
  if (effect && effect->Begin(&passes, 0) < 0) {
    effect = nullptr;
    passes = 1;
  }
  // The effect's calls set the library behind the records, and an effect
  // says nothing of what it set: every kind is unknown after it.
  if (cgfxState) gl_.MarkUnknown(GLStateCache::kAllKinds);
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (effect) {
      effect->SetPass(pass);
      gl_.MarkUnknown(GLStateCache::kAllKinds);
    }
    mesh->DrawEffects(this);
  }
  if (effect) {
    effect->End();
    gl_.MarkUnknown(GLStateCache::kAllKinds);
  }
}
