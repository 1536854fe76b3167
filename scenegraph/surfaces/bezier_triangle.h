// Bezier triangles over u ≥ 0, v ≥ 0, u + v ≤ 1, their control net stored
// row by row (row 0 at v = 0, u running from 0 to 1, the apex last). They
// are tessellated on a triangular lattice of 2^L intervals per side by
// splitting triangles into four at their edge midpoints, each midpoint the
// mean of the edge's ends corrected by the second difference along it.
#pragma once
#include "scenegraph/surfaces/bezier_patch.h"
#include "scenegraph/surfaces/patch_tessellation.h"

class BezierTriangle : public BezierPatch {
  QB_OBJECT_TYPE(BezierTriangle)
  DumpTree* BuildDumpTree(bool expand) override;

  int32_t GetKind() const override { return TRIANGLE; }
  // (2^L + 1)·(2^L + 2)/2 and 4^L.
  int32_t CountVertices(int32_t level) const override;
  int32_t CountTriangles(int32_t level) const override;

  // Row r of the lattice of n intervals per side holds n + 1 − r vertices;
  // vertex (r, c) lies at u = c/n, v = r/n.
  static constexpr int32_t LatticeNumber(int32_t n, int32_t row, int32_t column) {
    return row * (n + 1) - row * (row - 1) / 2 + column;
  }
  // Row by row, each cell's upright triangle (a, a + 1, b) and then, but at
  // a row's end, its inverted one (a + 1, b + 1, b); from triangle_start
  // on, which advances by 4^L. The caller sizes the index array.
  static void WriteTriangleIndices(TriMesh* mesh, int32_t level, int32_t vertex_start, int32_t& triangle_start);

  // The three lattice directions: along a row, along a column, and from
  // the corner u = 1 towards the apex.
  enum Direction : int32_t { kU, kV, kW };

 protected:
  explicit BezierTriangle(int32_t own_indices = -1) : BezierPatch(own_indices) {}
  BezierTriangle(int32_t degree, int32_t index_quantity, std::unique_ptr<int32_t[]> indices)
      : BezierPatch(degree, index_quantity, std::move(indices)) {}
  ~BezierTriangle() override = default;

  // BeginOutput, the triangles written, and the corners' positions, colours
  // and texture coordinates copied from the net's three corner indices.
  bool BeginLattice(const int32_t (&corners)[3], int32_t level, const Vector3f* controls, const ColorRGB* colors,
                    const Vector2f* textures, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start,
                    PatchOutput& out) const;
};

// Six control points: P0, P1, P2 / P3, P4 / P5.
class BezierTriangle2 : public BezierTriangle {
  QB_OBJECT_TYPE(BezierTriangle2)
  DumpTree* BuildDumpTree(bool expand) override;

  BezierTriangle2();
  explicit BezierTriangle2(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // The second differences along u, v and w, constant over the patch.
  struct Differences {
    Vector3f position[3];
    ColorRGB color[3];
    Vector2f texture[3];
  };
  // The triangle (p, q, r) with q along u and r along v from p (upright),
  // or with p below q and r left of q (inverted): its midpoints at factor
  // f, then, with remaining levels, its four children with f / 4.
  static void SubdivideUpright(const int32_t (&corner)[3], float f, int32_t remaining, PatchOutput& out,
                               const Differences& d);
  static void SubdivideInverted(const int32_t (&corner)[3], float f, int32_t remaining, PatchOutput& out,
                                const Differences& d);

 protected:
  ~BezierTriangle2() override = default;
};

// Ten control points: P0 to P3 / P4 to P6 / P7, P8 / P9.
class BezierTriangle3 : public BezierTriangle {
  QB_OBJECT_TYPE(BezierTriangle3)
  DumpTree* BuildDumpTree(bool expand) override;

  BezierTriangle3();
  explicit BezierTriangle3(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // One triangle of the recursion: its corners and, at each corner, the
  // second differences along u, v and w of every attribute (three values
  // each, held in the frame of the step that made the corner).
  struct Record {
    int32_t corner[3];
    const Vector3f* position[3];
    const ColorRGB* color[3];
    const Vector2f* texture[3];
  };
  // The third differences of Su and of Sv along u, v and w, constant over
  // the patch.
  struct Third {
    Vector3f su[3];
    Vector3f sv[3];
  };
  static void SubdivideUpright(const Record& record, float f, int32_t remaining, PatchOutput& out,
                               const Third& third);
  static void SubdivideInverted(const Record& record, float f, int32_t remaining, PatchOutput& out,
                                const Third& third);

 protected:
  ~BezierTriangle3() override = default;
};
