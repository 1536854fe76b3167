// The biquadratic rectangle patch over a 3 x 3 control grid. Its vertices
// come from exact recursive midpoint subdivision of the vertex grid: each
// step splits a block at its midpoints from the values at its corners and
// the second derivatives carried on its edges, with the factor quartered
// per level; the two tangents ride along and are crossed into the normals.
#pragma once
#include "scenegraph/surfaces/bezier_patch.h"
#include "scenegraph/surfaces/patch_tessellation.h"

class BezierRectangle2 : public BezierRectangle {
  QB_OBJECT_TYPE(BezierRectangle2)
  DumpTree* BuildDumpTree(bool expand) override;

  // Degree 0 and no indices, for the stream to fill.
  BezierRectangle2();
  // Degree 2, taking the 9 indices (row by row) over.
  explicit BezierRectangle2(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // A block of the subdivision: its corner numbers and, per attribute, the
  // second derivative in t along its top and bottom edges and in s along
  // its left and right edges; for the tangents ∂²Tr/∂t² on the top and
  // bottom edges and ∂²Tc/∂s² on the left and right ones.
  struct Block {
    int32_t corner[4];
    BlockEdges<Vector3f, Vector3f> position;
    BlockEdges<Vector3f, Vector3f> tangent;
    BlockEdges<ColorRGB, ColorRGB> color;
    BlockEdges<Vector2f, Vector2f> texture;
  };
  // ∂⁴/∂s²∂t² of each attribute, constant over the patch.
  struct Mixed {
    Vector3f position;
    ColorRGB color;
    Vector2f texture;
  };
  // One step on the block with factor f, then, with remaining levels, the
  // four quarter blocks with f / 4.
  static void SubdivideBlock(int32_t remaining, float f, PatchOutput& out, const Block& block, const Mixed& mixed);

 protected:
  ~BezierRectangle2() override = default;
};
