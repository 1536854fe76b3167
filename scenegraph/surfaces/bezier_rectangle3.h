// The bicubic rectangle patch over a 4 x 4 control grid, tessellated by the
// same recursive midpoint subdivision as the quadratic one. A second
// derivative of a cubic is no longer constant along an edge, so every block
// corner carries each attribute's second derivatives (and the mixed fourth
// one), each midpoint takes the mean of them at the interval's ends, and the
// derivatives themselves follow the rule one degree lower.
#pragma once
#include "scenegraph/surfaces/bezier_patch.h"
#include "scenegraph/surfaces/patch_tessellation.h"

class BezierRectangle3 : public BezierRectangle {
  QB_OBJECT_TYPE(BezierRectangle3)
  DumpTree* BuildDumpTree(bool expand) override;

  // Degree 0 and no indices, for the stream to fill.
  BezierRectangle3();
  // Degree 3, taking the 16 indices (row by row) over.
  explicit BezierRectangle3(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // At a block corner, per attribute: ∂²/∂t², ∂²/∂s² and ∂⁴/∂s²∂t².
  template <class T>
  struct Corner {
    T tt;
    T ss;
    T sstt;
  };
  // At a block corner, for the tangents: ∂²Tr/∂t² and ∂²Tc/∂s².
  struct TangentCorner {
    Vector3f trtt;
    Vector3f tcss;
  };
  // On a top or bottom edge: ∂²Tc/∂t², constant along it, and its ∂²/∂s².
  struct RowEdge {
    Vector3f tctt;
    Vector3f tcttss;
  };
  // On a left or right edge: ∂²Tr/∂s², constant along it, and its ∂²/∂t².
  struct ColumnEdge {
    Vector3f trss;
    Vector3f trsstt;
  };
  struct Block {
    int32_t corner[4];
    Corner<Vector3f> position[4];
    Corner<ColorRGB> color[4];
    Corner<Vector2f> texture[4];
    TangentCorner tangent[4];
    BlockEdges<RowEdge, ColumnEdge> tangentEdges;
  };
  // One step on the block with factor f, then, with remaining levels, the
  // four quarter blocks with f / 4.
  static void SubdivideBlock(int32_t remaining, float f, PatchOutput& out, const Block& block);

 protected:
  ~BezierRectangle3() override = default;
};
