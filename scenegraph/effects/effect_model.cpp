#include "scenegraph/effects/effect_model.h"

#include <algorithm>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/draw_path.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"

bool EffectModel::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<EffectModel>, &CreateDefault, &ConstructObject<EffectModel>});
}

Object* EffectModel::CreateDefault() { return new EffectModel; }

// The stream part is the effect base part alone.
void EffectModel::StreamIn(ObjectStream& stream, LinkRecord& record) { EffectState::StreamIn(stream, record); }
void EffectModel::StreamOut(ObjectStream& stream) const { EffectState::StreamOut(stream); }
int32_t EffectModel::StreamBytes() const { return EffectState::StreamBytes(); }
int32_t EffectModel::MemoryBytes() const { return ObjectMemoryBytes<EffectModel>(*this); }

DumpTree* EffectModel::BuildDumpTree(bool expand) { return DumpPart<EffectModel, EffectState>(this, expand); }

QB_DRAW_PATH bool EffectModel::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  if (seam != nullptr) DrawMeshTriangles(*seam, ObjectCastOwnClassFirst<TriMesh>(GetOwner()));
  return true;
}

QB_DRAW_PATH void DrawMeshTriangles(DrawingSeam& seam, TriMesh* mesh) {
  if (mesh == nullptr || mesh->triangleQuantity <= 0 || mesh->indices == nullptr) return;
  SmartIntDataContainer* indices = mesh->indices.Get();
  // The index count the primitive asks for, but never more than the
  // container holds: a stream may claim more triangles than it stores.
  int64_t wanted = 0;
  uint32_t mode = DrawingSeam::kTriangles;
  if (mesh->primitiveType == TriMesh::TRIANGLES) {
    wanted = 3 * static_cast<int64_t>(mesh->triangleQuantity);
  } else if (mesh->primitiveType == TriMesh::TRIANGLE_STRIP) {
    wanted = static_cast<int64_t>(mesh->triangleQuantity) + 2;
    mode = DrawingSeam::kTriangleStrip;
  } else {
    return;
  }
  const int64_t count = std::min<int64_t>(wanted, indices->GetCount());
  // Triangles that reach past the arrays are left out, from client memory;
  // the rest of the mesh draws.
  std::vector<int32_t> kept;
  if (mesh->KeepDrawableTriangles(static_cast<int32_t>(count), kept)) {
    if (!kept.empty()) {
      seam.DrawIndexed(DrawingSeam::kTriangles, static_cast<int32_t>(kept.size()),
                       reinterpret_cast<const uint32_t*>(kept.data()));
    }
    return;
  }
  // A list of no buffer kind (most are so) binds nothing either way: its
  // two calls are left out.
  const bool buffered = indices->GetVboType() != SmartDataContainer::VBO_NONE;
  if (buffered) indices->UpdateVbo();
  if (count > 0) {
    // With a buffer the indices are read from its start.
    if (indices->GetVboHandle() != 0) {
      seam.DrawBoundIndexed(mode, static_cast<int32_t>(count), 0);
    } else {
      seam.DrawIndexed(mode, static_cast<int32_t>(count), reinterpret_cast<const uint32_t*>(indices->GetArray()));
    }
  }
  if (buffered) indices->UnbindVbo();
}
