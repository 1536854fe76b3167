// Ruled patches between two Bezier curves of one degree: along u they follow
// the curves, across (v) they run straight from curve A to curve B. The
// mesh's level L halves the curves, the patch's own cylinder level C the
// straight lines; rows 0 and 2^C come from exact midpoint subdivision of the
// curves, the rows between from plain means.
#pragma once
#include "scenegraph/surfaces/bezier_patch.h"
#include "scenegraph/surfaces/patch_tessellation.h"

class BezierCylinder : public BezierPatch {
  QB_OBJECT_STREAMED(BezierCylinder)

  int32_t GetKind() const override { return CYLINDER; }
  // (2^C + 1)·(2^L + 1) and 2·2^C·2^L.
  int32_t CountVertices(int32_t level) const override;
  int32_t CountTriangles(int32_t level) const override;

  int32_t GetCylinderLevel() const { return cylinderLevel_; }

  // The two triangles of every cell, rows first, of the grid whose first
  // vertex is vertex_start, written from triangle_start on, which advances
  // by 2·2^C·2^L. The caller sizes the index array.
  void WriteGridIndices(int32_t level, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start) const;

  // The rows between the rows starting at r0 and r1 (remaining levels
  // more halvings), each the mean of the two, columns wide.
  static void SubdivideAcross(PatchOutput& out, int32_t columns, int32_t r0, int32_t r1, int32_t remaining);

 protected:
  explicit BezierCylinder(int32_t own_indices = -1) : BezierPatch(own_indices) {}
  BezierCylinder(int32_t degree, int32_t index_quantity, std::unique_ptr<int32_t[]> indices)
      : BezierPatch(degree, index_quantity, std::move(indices)) {}
  ~BezierCylinder() override = default;

  // The opening of a tessellation of degree d: the outputs set up, the
  // triangles written and the four corners' positions, colours, texture
  // coordinates and tangents set; false, with nothing written, where the
  // patch or the mesh cannot take it.
  bool BeginCylinder(int32_t d, int32_t level, const Vector3f* controls, const ColorRGB* colors,
                     const Vector2f* textures, TriMesh* mesh, int32_t vertex_start, int32_t& triangle_start,
                     PatchOutput& out) const;
  // The rows across, the normals, and the vertex start advanced.
  void FinishCylinder(int32_t level, PatchOutput& out, int32_t& vertex_start) const;

 private:
  static constexpr auto Fields();

  int32_t cylinderLevel_ = 0;
};

// Two quadratic curves, indices A0, A1, A2, B0, B1, B2.
class BezierCylinder2 : public BezierCylinder {
  QB_OBJECT_TYPE(BezierCylinder2)
  DumpTree* BuildDumpTree(bool expand) override;

  BezierCylinder2();
  explicit BezierCylinder2(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // Each curve's second difference, constant along it; [0] curve A, [1] B.
  struct Strip {
    Vector3f position[2];
    ColorRGB color[2];
    Vector2f texture[2];
  };
  // The middles of the interval {a0, b0, a1, b1} (its ends on rows 0 and
  // 2^C), then, with remaining levels, its two halves with f / 4.
  static void SubdivideStrip(const int32_t (&block)[4], float f, int32_t remaining, PatchOutput& out,
                             const Strip& strip);

 protected:
  ~BezierCylinder2() override = default;
};

// Two cubic curves, indices A0 to A3, B0 to B3.
class BezierCylinder3 : public BezierCylinder {
  QB_OBJECT_TYPE(BezierCylinder3)
  DumpTree* BuildDumpTree(bool expand) override;

  BezierCylinder3();
  explicit BezierCylinder3(std::unique_ptr<int32_t[]> indices);

  void TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors, const Vector2f* textures,
                          TriMesh* mesh, int32_t& vertex_start, int32_t& triangle_start) override;

  // Each curve's second difference at the interval's start and end.
  template <class T>
  struct Ends {
    T start[2];
    T end[2];
  };
  struct Strip {
    Ends<Vector3f> position;
    Ends<ColorRGB> color;
    Ends<Vector2f> texture;
  };
  // The constant third differences of the two curves, for Tu.
  struct Third {
    Vector3f curve[2];
  };
  static void SubdivideStrip(const int32_t (&block)[4], float f, int32_t remaining, PatchOutput& out,
                             const Strip& strip, const Third& third);

 protected:
  ~BezierCylinder3() override = default;
};
