/*
 * Keeps a patch's control-point index list, carries it through streams and dumps, and supplies the
 * bookkeeping that square-grid tessellations share. A concrete patch calls BeginGrid, which checks
 * the level and the index list, prepares the outputs and writes the triangles; the patch then
 * fills in the vertices itself and ends with FinishGrid. The triangle start advances in the first
 * of these calls and the vertex start in the last, so both need the same level.
 */
#include "scenegraph/surfaces/bezier_patch.h"

#include <string>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/patch_tessellation.h"

QB_OBJECT_ENROLL_ABSTRACT(BezierPatch)
QB_OBJECT_ENROLL_ABSTRACT(BezierRectangle)

constexpr auto BezierPatch::Fields() { return StreamFields(&BezierPatch::degree_); }

BezierPatch::BezierPatch(int32_t own_indices) : ownIndices_(own_indices) {}

// The null test comes before the move because members initialise in declaration order. A null
// array leaves quantity 0 while ownIndices_ keeps the requested number, so with 9 requested
// HasOwnIndexQuantity refuses the patch.
BezierPatch::BezierPatch(int32_t degree, int32_t index_quantity, std::unique_ptr<int32_t[]> indices)
    : degree_(degree),
      indexQuantity_(indices ? index_quantity : 0),
      indices_(std::move(indices)),
      ownIndices_(index_quantity) {}

BezierPatch::~BezierPatch() = default;

// An empty patch passes, having no index to reject, so this does not replace HasOwnIndexQuantity.
bool BezierPatch::IndicesBelow(int32_t count) const {
  for (int32_t i = 0; i < indexQuantity_; ++i) {
    if (indices_[i] < 0 || indices_[i] >= count) return false;
  }
  return true;
}

void BezierPatch::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  Fields().Read(stream, *this);
  int32_t count = 0;
  if (!stream.ReadCount(count, 4)) return;
  // The tessellation reads exactly the kind's grid of indices; an empty
  // patch (what the default construction writes) loads, but no mesh takes it.
  if (ownIndices_ >= 0 && count != ownIndices_ && count != 0) {
    stream.Fail();
    return;
  }
  // A count of 0 still allocates one element, so GetIndices is then non-null and the quantity
  // alone marks the patch as empty. The array and its count are replaced together after a complete
  // read; a failed read keeps the old pair.
  std::unique_ptr<int32_t[]> indices(new int32_t[count > 0 ? count : 1]);
  if (!stream.ReadInt32s(indices.get(), count)) return;
  indices_ = std::move(indices);
  indexQuantity_ = count;
}

void BezierPatch::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  Fields().Write(stream, *this);
  stream.WriteInt32(indexQuantity_);
  stream.WriteInt32s(indices_.get(), indexQuantity_);
}

int32_t BezierPatch::StreamBytes() const { return Object::StreamBytes() + Fields().kBytes + 4 + 4 * indexQuantity_; }

int32_t BezierPatch::MemoryBytes() const { return ObjectMemoryBytes<BezierPatch>(*this) + 4 * indexQuantity_; }

DumpTree* BezierPatch::BuildDumpTree(bool expand) {
  return DumpPart<BezierPatch, Object>(this, expand, [this] {
    // The digits one after another, however many there are.
    std::string indices = "indices = ";
    for (int32_t i = 0; i < indexQuantity_; ++i) indices += std::to_string(indices_[i]);
    return DumpLines{FormatInt("degree =", degree_), FormatInt("index quantity =", indexQuantity_),
                     DuplicateText(indices.c_str())};
  });
}

DumpTree* BezierRectangle::BuildDumpTree(bool expand) { return DumpPart<BezierRectangle, BezierPatch>(this, expand); }

int32_t BezierRectangle::CountVertices(int32_t level) const {
  if (level < 0 || level > kMaxTessellationLevel) return 0;
  const int32_t side = (1 << level) + 1;
  return side * side;
}

int32_t BezierRectangle::CountTriangles(int32_t level) const {
  if (level < 0 || level > kMaxTessellationLevel) return 0;
  return 2 << (2 * level);
}

void BezierRectangle::WriteGridIndices(int32_t level, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start) {
  const int32_t n = 1 << level;
  // The offset is formed in 64 bits because three times a large int32 triangle start can pass
  // int32.
  int32_t* out = mesh->indices->GetArray() + 3 * int64_t{triangle_start};
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      // At level 1 with vertex_start 0, n is 2, and row 1, column 0 gives v = 3: triangles 3, 4, 6
      // and 4, 7, 6, which share a winding.
      const int32_t v = vertex_start + r * (n + 1) + c;
      out[0] = v;
      out[1] = v + 1;
      out[2] = v + n + 1;
      out[3] = v + 1;
      out[4] = v + n + 2;
      out[5] = v + n + 1;
      out += 6;
    }
  }
  triangle_start += 2 * n * n;
}

bool BezierRectangle::BeginGrid(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                const Vector2f* textures, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start,
                                PatchOutput& out) const {
  // A count of 0 marks a refused level, which must be caught before WriteGridIndices shifts by it.
  const int32_t vertex_count = CountVertices(level);
  // The kind's own index count, whatever degree the patch names.
  if (mesh == nullptr || vertex_count == 0 || GetIndices() == nullptr || !HasOwnIndexQuantity() ||
      !BeginPatchOutput(*mesh, vertex_start, vertex_count, triangle_start, CountTriangles(level), controls, colors,
                        textures, out)) {
    return false;
  }
  WriteGridIndices(level, mesh, vertex_start, triangle_start);
  return true;
}

void BezierRectangle::FinishGrid(int32_t level, PatchOutput& out, int32_t& vertex_start) const {
  const int32_t vertex_count = CountVertices(level);
  // The normals come from the tangents, so this has to follow the last tangent written to the
  // grid.
  WriteUnitNormals(out, vertex_count);
  vertex_start += vertex_count;
}
