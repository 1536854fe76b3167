/*
 * Tessellates a biquadratic patch by writing its four corner vertices and then filling the grid
 * between them through recursive halving. The control values are turned once into corner values,
 * corner tangents and second derivatives on the block edges; from there the recursion works from
 * those alone. Each step reads corners that an earlier step, or the initial corner copy, has
 * already written into the output arrays, so those arrays are working storage as well as the
 * result. Colours, texture coordinates and tangents follow the same path where the output has
 * them.
 */
#include "scenegraph/surfaces/bezier_rectangle2.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/tri_mesh.h"

QB_OBJECT_ENROLL(BezierRectangle2)

namespace {

constexpr int32_t kControls = 9;

// One attribute through one step: the five midpoints, and the second
// derivatives of the middle row (in t) and the middle column (in s).
template <class T>
void Step(T* x, const int32_t (&p)[kBlockPoints], const BlockEdges<T, T>& e, const T& mixed, float f, T& row,
          T& column) {
  // The second derivative in s is itself quadratic in t, with the mixed derivative as its
  // curvature, so it is corrected like a position.
  column = MidpointOf(e.left, e.right, f, mixed);
  // Along an edge the curve is quadratic, so its midpoint is the mean of the ends less an eighth
  // of the second derivative over a unit span. Controls 0, 1, 0 give a derivative of -4 and a
  // midpoint of 0.5.
  x[p[kTop]] = MidpointOf(x[p[kC0]], x[p[kC2]], f, e.top);
  x[p[kBottom]] = MidpointOf(x[p[kC1]], x[p[kC3]], f, e.bottom);
  row = MidpointOf(e.top, e.bottom, f, mixed);
  x[p[kLeft]] = MidpointOf(x[p[kC0]], x[p[kC1]], f, e.left);
  x[p[kRight]] = MidpointOf(x[p[kC2]], x[p[kC3]], f, e.right);
  // The centre is taken across the middle row, so the left and right midpoints and the row
  // derivative must be ready.
  x[p[kCentre]] = MidpointOf(x[p[kLeft]], x[p[kRight]], f, row);
}

// A tangent varies linearly along its own direction and is averaged there;
// across, it is corrected like a position.
void TangentStep(Vector3f* tc, Vector3f* tr, const int32_t (&p)[kBlockPoints], const BlockEdges<Vector3f, Vector3f>& g,
                 float f, Vector3f& row, Vector3f& column) {
  // tc is the derivative in t and tr the one in s. Along the top edge tc is therefore linear and
  // tr quadratic; on the left and right edges the roles swap.
  tc[p[kTop]] = MeanOf(tc[p[kC0]], tc[p[kC2]]);
  tr[p[kTop]] = MidpointOf(tr[p[kC0]], tr[p[kC2]], f, g.top);
  tc[p[kBottom]] = MeanOf(tc[p[kC1]], tc[p[kC3]]);
  tr[p[kBottom]] = MidpointOf(tr[p[kC1]], tr[p[kC3]], f, g.bottom);
  column = MeanOf(g.left, g.right);
  tc[p[kLeft]] = MidpointOf(tc[p[kC0]], tc[p[kC1]], f, g.left);
  tr[p[kLeft]] = MeanOf(tr[p[kC0]], tr[p[kC1]]);
  tc[p[kRight]] = MidpointOf(tc[p[kC2]], tc[p[kC3]], f, g.right);
  tr[p[kRight]] = MeanOf(tr[p[kC2]], tr[p[kC3]]);
  // The derivatives carried for the tangents are linear across the block, so a mean is exact here
  // and no mixed term is needed.
  row = MeanOf(g.top, g.bottom);
  tc[p[kCentre]] = MeanOf(tc[p[kLeft]], tc[p[kRight]]);
  tr[p[kCentre]] = MeanOf(tr[p[kTop]], tr[p[kBottom]]);
}

template <class T>
void Gather(const T* source, const int32_t* indices, T (&P)[kControls]) {
  // The indices are not range-checked here; the caller must already know that they fit the source
  // array, as IndicesBelow tests.
  for (int32_t k = 0; k < kControls; ++k) P[k] = source[indices[k]];
}

// The patch's second derivatives along its four edges and its mixed one.
template <class T>
void EdgesOf(const T (&P)[kControls], BlockEdges<T, T>& e, T& mixed) {
  e.top = (P[0] - P[1] * 2.0f + P[2]) * 2.0f;
  e.bottom = (P[6] - P[7] * 2.0f + P[8]) * 2.0f;
  e.left = (P[0] - P[3] * 2.0f + P[6]) * 2.0f;
  e.right = (P[2] - P[5] * 2.0f + P[8]) * 2.0f;
  // Second difference in s of the second differences in t, each direction bringing a factor 2. The
  // weights sum to zero, so equal controls give zero.
  mixed = ((P[0] + P[2] + P[6] + P[8]) - (P[1] + P[3] + P[5] + P[7]) * 2.0f + P[4] * 4.0f) * 4.0f;
}

template <class T>
void CopyCorners(T* x, const T (&P)[kControls], int32_t n, int32_t q) {
  x[0] = P[0];
  x[n] = P[2];
  x[q] = P[6];
  x[q + n] = P[8];
}

}  // namespace

BezierRectangle2::BezierRectangle2() : BezierRectangle(kControls) {}

BezierRectangle2::BezierRectangle2(std::unique_ptr<int32_t[]> indices)
    : BezierRectangle(2, kControls, std::move(indices)) {}

DumpTree* BezierRectangle2::BuildDumpTree(bool expand) {
  return DumpPart<BezierRectangle2, BezierRectangle>(this, expand);
}

void BezierRectangle2::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                          const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                          int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginGrid(level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  const int32_t* indices = GetIndices();
  const int32_t n = 1 << level;
  const int32_t q = n * (n + 1);
  Vector3f P[kControls];
  Gather(out.controlPoints, indices, P);
  CopyCorners(out.positions, P, n, q);
  const bool tangents = out.normals != nullptr;
  if (tangents) {
    Vector3f* tc = out.tc.data();
    Vector3f* tr = out.tr.data();
    // The derivative at the end of a quadratic is twice the difference of the two nearest
    // controls.
    tc[0] = (P[1] - P[0]) * 2.0f;
    tc[n] = (P[2] - P[1]) * 2.0f;
    tc[q] = (P[7] - P[6]) * 2.0f;
    tc[q + n] = (P[8] - P[7]) * 2.0f;
    tr[0] = (P[3] - P[0]) * 2.0f;
    tr[q] = (P[6] - P[3]) * 2.0f;
    tr[n] = (P[5] - P[2]) * 2.0f;
    tr[q + n] = (P[8] - P[5]) * 2.0f;
  }
  ColorRGB C[kControls];
  if (out.colors) {
    Gather(out.controlColors, indices, C);
    CopyCorners(out.colors, C, n, q);
  }
  Vector2f X[kControls];
  if (out.textures) {
    Gather(out.controlTextures, indices, X);
    CopyCorners(out.textures, X, n, q);
  }

  if (level > 0) {
    // Corners run down the left side, then down the right. At level 2, n is 4 and q is 20, giving
    // 0, 20, 4, 24, counted from the patch's own first vertex.
    Block block{{0, q, n, q + n}, {}, {}, {}, {}};
    Mixed mixed;
    EdgesOf(P, block.position, mixed.position);
    if (out.colors) EdgesOf(C, block.color, mixed.color);
    if (out.textures) EdgesOf(X, block.texture, mixed.texture);
    if (tangents) {
      // ∂³P/∂s∂t² along the top and bottom edges, ∂³P/∂s²∂t along the sides.
      const Vector3f row0 = P[0] - P[1] * 2.0f + P[2];
      const Vector3f row1 = P[3] - P[4] * 2.0f + P[5];
      const Vector3f row2 = P[6] - P[7] * 2.0f + P[8];
      const Vector3f column0 = P[0] - P[3] * 2.0f + P[6];
      const Vector3f column1 = P[1] - P[4] * 2.0f + P[7];
      const Vector3f column2 = P[2] - P[5] * 2.0f + P[8];
      // The factor 4 is 2 for the second derivative times 2 for the first derivative across it,
      // taken at the near end for top and left and at the far end for bottom and right.
      block.tangent = {(row1 - row0) * 4.0f, (row2 - row1) * 4.0f, (column1 - column0) * 4.0f,
                       (column2 - column1) * 4.0f};
    }
    // This call already performs one step, hence level - 1. Level 3 runs 1, 4 and 16 steps at
    // factors 1/4, 1/16 and 1/64.
    SubdivideBlock(level - 1, 0.25f, out, block, mixed);
  }

  FinishGrid(level, out, vertex_start);
}

void BezierRectangle2::SubdivideBlock(int32_t remaining, float f, PatchOutput& out, const Block& block,
                                      const Mixed& mixed) {
  int32_t p[kBlockPoints] = {block.corner[0], block.corner[1], block.corner[2], block.corner[3]};
  NumberMidpoints(p);
  Vector3f position_row, position_column, tangent_row, tangent_column;
  ColorRGB color_row, color_column;
  Vector2f texture_row, texture_column;
  Step(out.positions, p, block.position, mixed.position, f, position_row, position_column);
  if (out.normals) TangentStep(out.tc.data(), out.tr.data(), p, block.tangent, f, tangent_row, tangent_column);
  if (out.colors) Step(out.colors, p, block.color, mixed.color, f, color_row, color_column);
  if (out.textures) Step(out.textures, p, block.texture, mixed.texture, f, texture_row, texture_column);
  if (remaining <= 0) return;
  for (int32_t quarter = 0; quarter < 4; ++quarter) {
    const int32_t(&corners)[4] = kQuarterCorners[quarter];
    Block part{{p[corners[0]], p[corners[1]], p[corners[2]], p[corners[3]]},
               block.position.Quarter(quarter, position_row, position_column),
               block.tangent.Quarter(quarter, tangent_row, tangent_column),
               block.color.Quarter(quarter, color_row, color_column),
               block.texture.Quarter(quarter, texture_row, texture_column)};
    // The derivatives stay in whole-patch parameters while the block's side halves, so the
    // correction, which goes with the side squared, shrinks to a quarter.
    SubdivideBlock(remaining - 1, f * 0.25f, out, part, mixed);
  }
}
