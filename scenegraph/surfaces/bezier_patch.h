// The Bezier patches a BezierMesh tessellates. A patch stores its degree and
// the positions of its control points in the mesh's control arrays (the same
// position selects a point's colour and texture coordinate), and writes its
// vertex grid and triangles into the mesh's TriMesh. BezierRectangle is the
// tensor-product kind over a square control grid stored row by row.
#pragma once
#include <cstdint>
#include <memory>

#include "scenegraph/core/object.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

class TriMesh;
struct PatchOutput;

// Levels outside 0 to this are refused: every count of a patch stays inside
// int32 and no tessellation asks for more than a few hundred million entries.
inline constexpr int32_t kMaxTessellationLevel = 12;

class BezierPatch : public Object {
  QB_OBJECT_STREAMED(BezierPatch)

  // The patch kinds.
  static constexpr int32_t TRIANGLE = 0, RECTANGLE = 1, CYLINDER = 2;

  virtual int32_t GetKind() const = 0;
  // Writes CountVertices(level) vertices from vertex start on and
  // CountTriangles(level) triangles from triangle start on (indices counted
  // from the start of the mesh's vertex array), and advances both. Normals
  // go where the mesh has a normal array, colours and texture coordinates
  // where it has the array and the source was passed. A level outside the
  // range, or a mesh without room for the patch, gets nothing written.
  virtual void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                  const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                  int32_t& triangle_start) = 0;
  // 0 for a level outside the range.
  virtual int32_t CountVertices(int32_t level) const = 0;
  virtual int32_t CountTriangles(int32_t level) const = 0;

  int32_t GetDegree() const { return degree_; }
  int32_t GetIndexQuantity() const { return indexQuantity_; }
  const int32_t* GetIndices() const { return indices_.get(); }
  // Every index names one of count control points.
  bool IndicesBelow(int32_t count) const;
  // The patch holds the index quantity its kind tessellates.
  bool HasOwnIndexQuantity() const { return ownIndices_ < 0 || indexQuantity_ == ownIndices_; }

 protected:
  // own_indices is the index quantity the concrete kind stores; a stream
  // record with another fails. A negative value accepts any.
  explicit BezierPatch(int32_t own_indices = -1);
  BezierPatch(int32_t degree, int32_t index_quantity, std::unique_ptr<int32_t[]> indices);
  ~BezierPatch() override;

 private:
  // The fixed fields; the index array follows them, counted.
  static constexpr auto Fields();

  int32_t degree_ = 0;
  int32_t indexQuantity_ = 0;
  std::unique_ptr<int32_t[]> indices_;
  int32_t ownIndices_ = -1;
};

class BezierRectangle : public BezierPatch {
  QB_OBJECT_TYPE(BezierRectangle)
  DumpTree* BuildDumpTree(bool expand) override;

  int32_t GetKind() const override { return RECTANGLE; }
  // (2^L + 1)² and 2·4^L.
  int32_t CountVertices(int32_t level) const override;
  int32_t CountTriangles(int32_t level) const override;

  // The two triangles of every cell of the (2^L + 1)² grid whose first
  // vertex is vertex_start, written from triangle_start on, which advances
  // by 2·4^L. The caller sizes the index array.
  static void WriteGridIndices(int32_t level, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start);

 protected:
  // The opening of a tessellation: the outputs set up and the grid's
  // triangles written; false, with nothing written, for a level outside the
  // range, a patch without its indices or a mesh without room for it.
  bool BeginGrid(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                 TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start, PatchOutput& out) const;
  // The close: the normals from the tangents, and the vertex start advanced.
  void FinishGrid(int32_t level, PatchOutput& out, int32_t& vertex_start) const;

  explicit BezierRectangle(int32_t own_indices = -1) : BezierPatch(own_indices) {}
  BezierRectangle(int32_t degree, int32_t index_quantity, std::unique_ptr<int32_t[]> indices)
      : BezierPatch(degree, index_quantity, std::move(indices)) {}
  ~BezierRectangle() override = default;
};
