// A curved surface: a leaf whose own vertex, colour and first texture
// arrays hold the control points of its Bezier patches, and which owns the
// TriMesh of their tessellation. The control points are never drawn: drawing
// and render-state resolution go to the mesh, which takes the leaf's world
// placement every frame. Scenes bring the mesh already tessellated; only the
// full constructor and SetTessellationLevel tessellate.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/bezier_patch.h"

// A pick hit on a Bezier mesh: the patch's position in the patch array, the
// triangle's position among that patch's triangles and the barycentric
// coordinates of the hit.
struct BezierMeshPickRecord : PickRecord {
  BezierMeshPickRecord(Spatial* mesh, float t, int32_t patch, int32_t triangle, float b0, float b1, float b2);

  int32_t patch;
  int32_t triangle;
  float bary0;
  float bary1;
  float bary2;
};

class BezierMesh : public Geometry {
  QB_OBJECT_LINKED(BezierMesh)

  // No patches, no mesh, level 0 (the stream fills it).
  BezierMesh();
  // Shares the control containers (colours and texture coordinates may be
  // null or empty), takes the patches over and tessellates at level 0. The
  // mesh gets normals when they are wanted, colours and texture coordinates
  // when the controls have them.
  BezierMesh(int32_t vertex_quantity, SmartVector3fDataContainer* controls, bool normals_wanted,
             SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* textures,
             std::vector<CountedRef<BezierPatch>> patches);

  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;
  Object* Clone() override { return nullptr; }
  void Prepare() override {}

  // A record per triangle of the stored tessellation that the ray meets,
  // patch by patch, once it meets the world bound.
  void DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) override;
  // The mesh's draw; the control points are not drawn.
  void Draw(Renderer* renderer) override;
  // Geometry's, then the world placement copied into the mesh.
  void RefreshWorldTransform(float time) override;
  // Geometry's, then the world bound copied into the mesh.
  void RefreshWorldBound() override;
  // The mesh resolves the states that reach this leaf.
  void PassDownRenderStates(RenderStateStack& stack) override;
  void UpdateModelNormals() override {}

  // Retessellates every patch into the mesh at the level: fresh vertex and
  // index containers, and fresh normal, colour and first texture
  // containers where the mesh has them. False, with nothing changed, for a
  // level outside 0 to kMaxTessellationLevel, without a mesh, for a patch
  // index outside the control arrays or counts past int32.
  bool SetTessellationLevel(int32_t level);
  // The sums of the patches' counts at the level (null patches count 0);
  // false, with both 0, when they pass int32.
  bool CountVerticesAndTriangles(int32_t level, int32_t& vertices_out, int32_t& triangles_out) const;

  int32_t GetPatchQuantity() const { return static_cast<int32_t>(patches_.size()); }
  // Null for a null patch and past the array.
  BezierPatch* GetPatch(int32_t i) const {
    return i >= 0 && i < GetPatchQuantity() ? patches_[static_cast<size_t>(i)].Get() : nullptr;
  }
  TriMesh* GetMesh() const { return mesh_.Get(); }
  int32_t GetTessellationLevel() const { return tessellationLevel_; }

 protected:
  ~BezierMesh() override;

 private:
  // Every patch's indices name control points, colours and texture
  // coordinates the arrays hold.
  bool PatchesFitControls() const;
  // The patch links (their count comes first) and the mesh's.
  static constexpr auto Links();

  std::vector<CountedRef<BezierPatch>> patches_;
  CountedRef<TriMesh> mesh_;
  int32_t tessellationLevel_ = 0;
  // The count read.
  int32_t storedPatchQuantity_ = 0;
};
