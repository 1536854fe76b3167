/*
 * Keeps a set of Bezier patches over common control points, together with the triangle mesh made
 * from them. The inherited vertex arrays hold the controls; the inner mesh holds what is drawn and
 * picked. SetTessellationLevel rebuilds that mesh by letting the patches write into it one after
 * another, and the level it stores later lets a pick tell which patch a triangle came from. The
 * inner mesh gets its world transform and bound copied from this object. After loading, the stored
 * triangles serve as they are until a level is set.
 */
#include "scenegraph/surfaces/bezier_mesh.h"

#include <climits>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

QB_OBJECT_ENROLL(BezierMesh)

namespace {

// Patch quantity and tessellation level.
constexpr int32_t kBezierMeshPartBytes = 8;
// Streams up to this version carry three unused int32 after the quantity.
constexpr int32_t kLastVersionWithOldFields = 101;

// A container without data is handed back as it is, so an absent attribute stays absent. One with
// data is answered by a new container of count entries, which the patches have yet to fill.
template <class Container>
CountedRef<Container> FreshWhereHeld(const CountedRef<Container>& held, int32_t count) {
  return HasData(held.Get()) ? CountedRef<Container>(new Container(count)) : held;
}

}  // namespace

BezierMeshPickRecord::BezierMeshPickRecord(Spatial* mesh, float t_, int32_t patch_, int32_t triangle_, float b0,
                                           float b1, float b2)
    : PickRecord(mesh, t_), patch(patch_), triangle(triangle_), bary0(b0), bary1(b1), bary2(b2) {}

BezierMesh::BezierMesh() = default;

BezierMesh::BezierMesh(int32_t vertex_quantity, SmartVector3fDataContainer* controls, bool normals_wanted,
                       SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* textures,
                       std::vector<CountedRef<BezierPatch>> patches)
    : Geometry(vertex_quantity, controls, new SmartVector3fDataContainer, colors, textures,
               new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
               new SmartVector2fDataContainer, nullptr, nullptr, nullptr, nullptr),
      patches_(std::move(patches)) {
  int32_t vertex_count = 0, triangle_count = 0;
  CountVerticesAndTriangles(0, vertex_count, triangle_count);
  auto* mesh_vertices = new SmartVector3fDataContainer(vertex_count);
  // SetTessellationLevel renews only the attributes the mesh already holds, so the optional ones
  // wanted must exist before the call below. Normals follow the flag; colours and texture
  // coordinates follow the control data.
  auto* mesh_normals = normals_wanted ? new SmartVector3fDataContainer(vertex_count) : nullptr;
  auto* mesh_colors = HasData(colors) ? new SmartColorRGBDataContainer(vertex_count) : nullptr;
  auto* mesh_textures = HasData(textures) ? new SmartVector2fDataContainer(vertex_count) : nullptr;
  auto* mesh_indices = new SmartIntDataContainer(3 * triangle_count);
  mesh_ =
      new TriMesh(vertex_count, mesh_vertices, mesh_normals, mesh_colors, mesh_textures, triangle_count, mesh_indices);
  SetTessellationLevel(0);
}

BezierMesh::~BezierMesh() = default;

// The sums run in 64 bits, so many patches at a high level cannot wrap round. If either passes
// INT32_MAX, both outputs are 0 and the result is false.
bool BezierMesh::CountVerticesAndTriangles(int32_t level, int32_t& vertices_out, int32_t& triangles_out) const {
  int64_t vertices = 0, triangles = 0;
  for (const CountedRef<BezierPatch>& patch : patches_) {
    if (!patch) continue;
    vertices += patch->CountVertices(level);
    triangles += patch->CountTriangles(level);
  }
  const bool fits = vertices <= INT32_MAX && triangles <= INT32_MAX;
  vertices_out = fits ? static_cast<int32_t>(vertices) : 0;
  triangles_out = fits ? static_cast<int32_t>(triangles) : 0;
  return fits;
}

// Colours and texture coordinates are tested against their own counts, which may be smaller than
// the vertex count. Empty slots are passed over, so a mesh without patches fits.
bool BezierMesh::PatchesFitControls() const {
  const int32_t control_count = UsableVertexCount();
  for (const CountedRef<BezierPatch>& patch : patches_) {
    if (!patch) continue;
    if (!patch->HasOwnIndexQuantity() || !patch->IndicesBelow(control_count)) return false;
    if (HasData(colors.Get()) && !patch->IndicesBelow(colors->GetCount())) return false;
    if (HasData(textures[0].Get()) && !patch->IndicesBelow(textures[0]->GetCount())) return false;
  }
  return true;
}

// Whatever can refuse the level is tested before the mesh is touched, so on false the old
// triangles and the old level stay in place.
bool BezierMesh::SetTessellationLevel(int32_t level) {
  if (!mesh_ || level < 0 || level > kMaxTessellationLevel || !PatchesFitControls()) return false;
  int32_t vertex_count = 0, triangle_count = 0;
  if (!CountVerticesAndTriangles(level, vertex_count, triangle_count)) return false;
  // The index container is sized in int32 with three entries per triangle, which allows at most
  // 715827882 triangles.
  if (3 * int64_t{triangle_count} > INT32_MAX) return false;

  // Fresh containers, so that nothing sharing the old ones sees them change;
  // the mesh keeps the attributes it has and gains none.
  TriMesh& mesh = *mesh_;
  CountedRef<SmartVector3fDataContainer> mesh_vertices(new SmartVector3fDataContainer(vertex_count));
  CountedRef<SmartIntDataContainer> mesh_indices(new SmartIntDataContainer(3 * triangle_count));
  const CountedRef<SmartVector3fDataContainer> mesh_normals = FreshWhereHeld(mesh.normals, vertex_count);
  const CountedRef<SmartColorRGBDataContainer> mesh_colors = FreshWhereHeld(mesh.colors, vertex_count);
  const CountedRef<SmartVector2fDataContainer> mesh_textures = FreshWhereHeld(mesh.textures[0], vertex_count);
  // The patches write three indices per triangle, and a linked mesh may have been of another type,
  // such as a strip.
  mesh.primitiveType = TriMesh::TRIANGLES;
  // The other per-vertex sets and the smoothing groups would no longer fit
  // the new vertices and triangles.
  mesh.SetData(vertex_count, mesh_vertices.Get(), mesh_normals.Get(), mesh_colors.Get(), mesh_textures.Get(),
               triangle_count, mesh_indices.Get(), nullptr, nullptr, nullptr, nullptr, nullptr);

  // The fit test passes when there are no patches, even without control points, so the container
  // can still be null here.
  const Vector3f* controls = vertices ? vertices->GetArray() : nullptr;
  const ColorRGB* control_colors = GetColorArray();
  const Vector2f* control_textures = SmartVector2fDataContainer::GetArray(textures[0]);
  // Each patch starts where the one before it ended and moves both starts on. Two cylinders of
  // level 1 and cylinder level 0 have 6 vertices and 4 triangles each, so the second begins at
  // vertex 6 and triangle 4.
  int32_t vertex_start = 0, triangle_start = 0;
  for (const CountedRef<BezierPatch>& patch : patches_) {
    if (!patch) continue;
    patch->TessellateIntoMesh(level, controls, control_colors, control_textures, &mesh, vertex_start, triangle_start);
  }
  // The bound is taken from the new positions, so it has to wait until the patches have written
  // them.
  mesh.UpdateModelBound();
  // DoPick divides the triangles among the patches by this level, so it must change together with
  // the mesh.
  tessellationLevel_ = level;
  return true;
}

// --- per frame ---

void BezierMesh::Draw(Renderer* renderer) {
  // Only the tessellated mesh is drawn; the control points in this object's own arrays are not.
  if (mesh_) mesh_->Draw(renderer);
}

void BezierMesh::PassDownRenderStates(RenderStateStack& stack) {
  // The states go to the inner mesh because that is the geometry that draws.
  if (mesh_) mesh_->PassDownRenderStates(stack);
}

void BezierMesh::RefreshWorldTransform(float time) {
  Geometry::RefreshWorldTransform(time);
  if (!mesh_) return;
  // The inner mesh's world values are copied, not worked out from its own local transform, so it
  // sits exactly where this object does.
  mesh_->worldRotate = worldRotate;
  mesh_->worldTranslate = worldTranslate;
  mesh_->worldScale = worldScale;
  mesh_->worldMatrix = worldMatrix;
  mesh_->worldMatrixWithOffset = worldMatrixWithOffset;
  // Cleared because the world matrices have just been replaced, so a decomposition of the former
  // ones no longer applies.
  mesh_->decompositionValid = false;
}

void BezierMesh::RefreshWorldBound() {
  Geometry::RefreshWorldBound();
  // The mesh gets this object's bound in place of one from its own vertices. A Bezier surface lies
  // within the convex hull of its control points, so a convex bound around those holds the surface
  // too.
  if (mesh_) mesh_->worldBound = worldBound;
}

void BezierMesh::DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) {
  if (!mesh_ || patches_.empty() || !worldBound.IntersectsRay(origin, direction) || worldScale == 0.0f) return;
  // Scaling the direction by the same inverse as the origin keeps the ray parameter valid in world
  // space. At scale 2 a unit direction becomes 0.5 long, so a triangle 3 model units away is met
  // at 6, its world distance. The zero scale refused above would divide by zero.
  const float inverse = 1.0f / worldScale;
  const Vector3f model_origin = worldRotate.TransposeMultiplyVector(origin - worldTranslate) * inverse;
  const Vector3f model_direction = worldRotate.TransposeMultiplyVector(direction) * inverse;
  // The stored mesh is trusted to match the level only as far as it holds:
  // the walk ends with its triangles and skips corners outside its vertices.
  const TriMesh& mesh = *mesh_;
  const int32_t vertex_count = mesh.UsableVertexCount();
  const Vector3f* positions = vertex_count > 0 ? mesh.vertices->GetArray() : nullptr;
  int32_t t = 0;
  // The counter t runs through the whole mesh, i restarts with each patch. With two patches of 4
  // triangles, mesh triangle 5 is triangle 1 of patch 1. An empty slot adds no triangles but keeps
  // its number.
  for (int32_t p = 0; p < GetPatchQuantity(); ++p) {
    const int32_t count =
        patches_[static_cast<size_t>(p)] ? patches_[static_cast<size_t>(p)]->CountTriangles(tessellationLevel_) : 0;
    for (int32_t i = 0; i < count; ++i, ++t) {
      int32_t i0 = 0, i1 = 0, i2 = 0;
      if (!mesh.GetTriangleIndices(t, i0, i1, i2)) return;
      if (i0 < 0 || i0 >= vertex_count || i1 < 0 || i1 >= vertex_count || i2 < 0 || i2 >= vertex_count) continue;
      float along = 0, b0 = 0, b1 = 0, b2 = 0;
      if (TriMesh::IntersectRayTriangle(positions[i0], positions[i1], positions[i2], model_origin, model_direction,
                                        along, b0, b1, b2)) {
        // The record names this object, not the inner mesh, and gives the triangle's number within
        // its patch.
        results.push_back(std::make_unique<BezierMeshPickRecord>(this, along, p, i, b0, b1, b2));
      }
    }
  }
}

// --- searches ---

Object* BezierMesh::FindByName(const char* name) {
  // This object is tried first, then the patches in slot order, then the inner mesh; the first
  // match wins.
  if (Object* found = Spatial::FindByName(name)) return found;
  for (const CountedRef<BezierPatch>& patch : patches_) {
    if (!patch) continue;
    if (Object* found = patch->FindByName(name)) return found;
  }
  return mesh_ ? mesh_->FindByName(name) : nullptr;
}

void BezierMesh::FindAllByName(const char* name, std::vector<Object*>& found) {
  Spatial::FindAllByName(name, found);
  for (const CountedRef<BezierPatch>& patch : patches_) {
    if (patch) patch->FindAllByName(name, found);
  }
  if (mesh_) mesh_->FindAllByName(name, found);
}

// --- stream ---

constexpr auto BezierMesh::Links() { return StreamFields(SizedLinks(&BezierMesh::patches_), Link(&BezierMesh::mesh_)); }

// The part is a count, a check, an old layout's extra fields and a checked
// level: written out, with no fixed run for a field list.
void BezierMesh::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Geometry::StreamIn(stream, record);
  if (!stream.ReadCount(storedPatchQuantity_, 4)) return;
  if (stream.GetVersion().Number() <= kLastVersionWithOldFields) {
    // The old fields are read only to move past them, so that the level is taken from the right
    // place.
    int32_t unused[3];
    stream.ReadInt32s(unused, 3);
  }
  stream.ReadInt32(tessellationLevel_);
  // The level is later passed to the patches' counts, so a bad one fails the stream before any
  // slot is made.
  if (tessellationLevel_ < 0 || tessellationLevel_ > kMaxTessellationLevel) {
    stream.Fail();
    return;
  }
  // Each link resolves into its own slot, which stays where it is.
  patches_.assign(static_cast<size_t>(storedPatchQuantity_), nullptr);
  Links().Read(stream, record, *this);
}

void BezierMesh::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Geometry::ResolveLinks(stream, record);
  // The links must resolve before the fit is tested: until then the patch slots are null, and the
  // test would pass over them.
  Links().ResolveLinks(stream, record, *this);
  // The tessellation reads the control arrays through every patch index. A
  // control link that names no record is null: the tessellation, which asks
  // the same fit first, then never runs, and the mesh keeps its stored
  // triangles.
  if (vertices && !PatchesFitControls()) stream.Fail();
}

bool BezierMesh::CollectLinks(ObjectStream& stream) {
  if (!Geometry::CollectLinks(stream)) return false;
  Links().CollectLinks(stream, *this);
  return true;
}

void BezierMesh::StreamOut(ObjectStream& stream) const {
  Geometry::StreamOut(stream);
  // Writes the newer layout, without the three old integers. StreamIn depends on this order:
  // quantity, level, then links.
  stream.WriteInt32(GetPatchQuantity());
  stream.WriteInt32(tessellationLevel_);
  Links().Write(stream, *this);
}

int32_t BezierMesh::StreamBytes() const {
  // The fixed part is the quantity and the level, 4 bytes each, and has to match what StreamOut
  // writes.
  return Geometry::StreamBytes() + kBezierMeshPartBytes + Links().Bytes(*this);
}

int32_t BezierMesh::MemoryBytes() const {
  // Geometry's own size is taken out because sizeof(BezierMesh) already includes it. Each patch
  // slot counts as 4 bytes; the patches themselves are not added.
  return Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) + static_cast<int32_t>(sizeof(BezierMesh)) +
         4 * GetPatchQuantity();
}

DumpTree* BezierMesh::BuildDumpTree(bool expand) {
  return DumpPart<BezierMesh, Geometry>(
      this, expand,
      [this] {
        return DumpLines{FormatInt("patch quantity =", GetPatchQuantity()),
                         FormatInt("tessellation level =", tessellationLevel_)};
      },
      [this](DumpTree* node) {
        // The mesh takes a place only when there is one; without it the patch list moves up to
        // child 1.
        int32_t child = 1;
        if (mesh_) node->PutChild(child++, mesh_->BuildDumpTree(false));
        // The list node is given its number of children when it is made, so the filled slots are
        // counted first and the empty ones leave no gaps.
        int32_t held = 0;
        for (const CountedRef<BezierPatch>& patch : patches_) held += patch ? 1 : 0;
        DumpTree* list = new DumpTree(1, 0, held, 0);
        list->SetLine(0, DuplicateText("patches"));
        int32_t shown = 0;
        for (const CountedRef<BezierPatch>& patch : patches_) {
          if (patch) list->PutChild(shown++, patch->BuildDumpTree(false));
        }
        node->PutChild(child, list);
      });
}
