/*
 * Picks the mesh arrays a patch may write to and later turns its tangents into normals.
 * BeginPatchOutput comes first and settles which attributes are produced. The caller then fills
 * the outputs, tc and tr included, and WriteUnitNormals goes last, since it reads both tangent
 * arrays and leaves them empty.
 */
#include "scenegraph/surfaces/patch_tessellation.h"

#include "scenegraph/scene/tri_mesh.h"

namespace {

// The container's elements from start on, when it holds count of them there.
template <class Container>
auto* RoomAt(const CountedRef<Container>& container, int32_t start, int32_t count) {
  using Element = typename Container::Element;
  Element* array = Container::GetArray(container);
  // The sum is taken in 64 bits, so a start near the int32_t limit cannot wrap round and pass.
  // With start 4 and count 6 the container must hold at least 10 elements.
  return array && int64_t{start} + count <= container->GetCount() ? array + start : static_cast<Element*>(nullptr);
}

}  // namespace

bool BeginPatchOutput(TriMesh& mesh, int32_t vertex_start, int32_t vertex_count, int32_t triangle_start,
                      int32_t triangle_count, const Vector3f* controls, const ColorRGB* colors,
                      const Vector2f* textures, PatchOutput& out) {
  out = PatchOutput();
  if (controls == nullptr || vertex_count <= 0 || vertex_start < 0 || triangle_start < 0) return false;
  // Three indices per triangle: start 2 with 4 triangles needs 3 * 6 = 18 indices.
  const int64_t index_end = 3 * (int64_t{triangle_start} + triangle_count);
  if (!mesh.indices || index_end > mesh.indices->GetCount()) return false;
  Vector3f* positions = RoomAt(mesh.vertices, vertex_start, vertex_count);
  if (positions == nullptr) return false;
  // An attribute array too short for the patch is one the mesh does not
  // have for it: it is left alone.
  out.positions = positions;
  out.controlPoints = controls;
  out.normals = RoomAt(mesh.normals, vertex_start, vertex_count);
  if (colors) out.colors = RoomAt(mesh.colors, vertex_start, vertex_count);
  // The source is kept only together with its output, so one null test on colors covers both.
  if (out.colors) out.controlColors = colors;
  if (textures) out.textures = RoomAt(mesh.textures[0], vertex_start, vertex_count);
  if (out.textures) out.controlTextures = textures;
  if (out.normals) {
    out.tc.resize(static_cast<size_t>(vertex_count));
    out.tr.resize(static_cast<size_t>(vertex_count));
  }
  return true;
}

void WriteUnitNormals(PatchOutput& out, int32_t vertex_count) {
  if (out.normals == nullptr || out.tc.size() < static_cast<size_t>(vertex_count)) return;
  for (int32_t i = 0; i < vertex_count; ++i) {
    Vector3f normal = out.tc[static_cast<size_t>(i)].Cross(out.tr[static_cast<size_t>(i)]);
    normal.Normalize();
    out.normals[i] = normal;
  }
  out.tc = {};
  out.tr = {};
}
