/*
 * Turns triangular Bezier patches of degree two and three into mesh vertices and triangles. A
 * patch's tessellation call writes the whole index list and its three corner vertices first, then
 * derives tangents and second differences from the control net and starts a recursion that fills
 * in the remaining vertices. Each step computes three edge midpoints from corners already present
 * in the output arrays, then hands four smaller triangles on with a quarter of the correction
 * factor. Vertices are addressed by lattice number throughout, so parents must be written before
 * their children, and the finishing call comes after the recursion.
 */
#include "scenegraph/surfaces/bezier_triangle.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/tri_mesh.h"

QB_OBJECT_ENROLL_ABSTRACT(BezierTriangle)
QB_OBJECT_ENROLL(BezierTriangle2)
QB_OBJECT_ENROLL(BezierTriangle3)

namespace {

// One step works on six points: the triangle's corners p, q, r (0 to 2)
// and its three midpoints (3 to 5).
struct MidEdge {
  // Both ends index the six points of the step, not the lattice. The direction selects the second
  // difference that corrects this edge's midpoint.
  int32_t from;
  int32_t to;
  BezierTriangle::Direction direction;
};
// Upright: mu on (p, q), mv on (p, r), mw on (q, r). Inverted: mqr on
// (q, r), mpq on (p, q), mpr on (p, r).
constexpr MidEdge kUprightEdges[3] = {{0, 1, BezierTriangle::kU}, {0, 2, BezierTriangle::kV},
                                      {1, 2, BezierTriangle::kW}};
constexpr MidEdge kInvertedEdges[3] = {{1, 2, BezierTriangle::kU}, {0, 1, BezierTriangle::kV},
                                       {0, 2, BezierTriangle::kW}};

// The four children in their visiting order, as points of the step.
struct Child {
  // Listed in the child's own p, q, r order, because the child applies the edge and numbering
  // rules to these roles. A permuted triple would describe the same triangle but misnumber its
  // midpoints.
  int32_t point[3];
  bool upright;
};
// The first three children keep the parent's orientation and one of its corners each. The last is
// the middle triangle, with mu below mw and mv to the left of mw, which is exactly the inverted p,
// q, r layout.
constexpr Child kUprightChildren[4] = {{{0, 3, 4}, true}, {{3, 1, 5}, true}, {{4, 5, 2}, true}, {{3, 5, 4}, false}};
constexpr Child kInvertedChildren[4] = {
    {{5, 3, 2}, false}, {{4, 1, 3}, false}, {{0, 4, 5}, false}, {{5, 4, 3}, true}};

// The lattice numbers of the midpoints of a triangle of side s (a power of
// two, at least 2). Along a row the mean; along a column the row between
// adds s²/8; the third edge's midpoint shares the column midpoint's row.
void NumberMidpoints(int32_t (&point)[6], bool upright, int32_t s) {
  // For the whole lattice with s = 4, corners 0, 4, 14 give 2, then (16 + 56) / 8 = 9, then 9 + 2
  // = 11. Its inverted child 2, 11, 9 with s = 2 gives 10, then (4 + 52) / 8 = 7, then 7 - 1 = 6.
  // The divisions leave no remainder as long as s matches the real side of the triangle.
  if (upright) {
    point[3] = (point[0] + point[1]) / 2;
    point[4] = (s * s + 4 * (point[0] + point[2])) / 8;
    point[5] = point[4] + s / 2;
  } else {
    point[3] = (point[1] + point[2]) / 2;
    point[4] = (s * s + 4 * (point[0] + point[1])) / 8;
    point[5] = point[4] - s / 2;
  }
}

// The corners sit at lattice numbers 0, k (the end of row 0) and a (the apex). The net's corner
// positions pass through its index array before they select a control value.
template <class T>
void CopyCorners(T* x, const T* source, const int32_t* indices, const int32_t (&corners)[3], int32_t k, int32_t a) {
  x[0] = source[indices[corners[0]]];
  x[k] = source[indices[corners[1]]];
  x[a] = source[indices[corners[2]]];
}

template <class T, int32_t kCount>
void Gather(const T* source, const int32_t* indices, T (&P)[kCount]) {
  for (int32_t k = 0; k < kCount; ++k) P[k] = source[indices[k]];
}

}  // namespace

// --- the lattice ---

DumpTree* BezierTriangle::BuildDumpTree(bool expand) { return DumpPart<BezierTriangle, BezierPatch>(this, expand); }

// Level 2 has n = 4 and 5 * 6 / 2 = 15 vertices. A level outside the accepted range counts as zero
// instead of reaching the shift.
int32_t BezierTriangle::CountVertices(int32_t level) const {
  if (level < 0 || level > kMaxTessellationLevel) return 0;
  const int32_t n = 1 << level;
  return (n + 1) * (n + 2) / 2;
}

int32_t BezierTriangle::CountTriangles(int32_t level) const {
  if (level < 0 || level > kMaxTessellationLevel) return 0;
  return 1 << (2 * level);
}

// Row r yields n - r upright and n - r - 1 inverted triangles, which add up to n * n over all
// rows. With n = 2 and vertex_start 0 the output is (0, 1, 3), (1, 4, 3), (1, 2, 4), (3, 4, 5).
// Both kinds run the same way round in u and v, so the whole patch has one orientation.
void BezierTriangle::WriteTriangleIndices(TriMesh* mesh, int32_t level, int32_t vertex_start,
                                          int32_t& triangle_start) {
  const int32_t n = 1 << level;
  // The offset is widened before it is multiplied by three, so a large triangle_start does not
  // overflow 32 bits here.
  int32_t* out = mesh->indices->GetArray() + 3 * int64_t{triangle_start};
  for (int32_t r = 0; r < n; ++r) {
    const int32_t row = vertex_start + LatticeNumber(n, r, 0), above = vertex_start + LatticeNumber(n, r + 1, 0);
    for (int32_t c = 0; c < n - r; ++c) {
      const int32_t a = row + c, b = above + c;
      *out++ = a;
      *out++ = a + 1;
      *out++ = b;
      // The last cell of a row touches the slanted side, where b + 1 would already belong to the
      // next row.
      if (c < n - r - 1) {
        *out++ = a + 1;
        *out++ = b + 1;
        *out++ = b;
      }
    }
  }
  triangle_start += n * n;
}

// Must succeed before anything is read from out; on false the callers return without subdividing
// or finishing. The triangles can be written before their vertices exist because the topology
// depends on the level alone.
bool BezierTriangle::BeginLattice(const int32_t (&corners)[3], int32_t level, const Vector3f* controls,
                                  const ColorRGB* colors, const Vector2f* textures, TriMesh* mesh,
                                  int32_t vertex_start, int32_t& triangle_start, PatchOutput& out) const {
  if (!BeginOutput(level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return false;
  WriteTriangleIndices(mesh, level, vertex_start, triangle_start);
  // The apex is LatticeNumber(n, n, 0) simplified: n = 1 gives 2 and n = 4 gives 14, the last
  // vertex in each case.
  const int32_t n = 1 << level, apex = n * (n + 3) / 2;
  const int32_t* indices = GetIndices();
  CopyCorners(out.positions, out.controlPoints, indices, corners, n, apex);
  if (out.colors) CopyCorners(out.colors, out.controlColors, indices, corners, n, apex);
  if (out.textures) CopyCorners(out.textures, out.controlTextures, indices, corners, n, apex);
  return true;
}

// --- quadratic ---

namespace {

constexpr int32_t kQuadraticControls = 6;

// Du, Dv and Dw of one attribute.
template <class T>
void QuadraticDifferences(const T (&P)[kQuadraticControls], T (&d)[3]) {
  // A quadratic's second derivative along an edge is twice the second difference of that edge's
  // three controls. Controls 0, 1, 0 give -4, and the curve's midpoint is the mean 0 plus 4 / 8,
  // that is 0.5.
  d[BezierTriangle::kU] = (P[0] - P[1] * 2.0f + P[2]) * 2.0f;
  d[BezierTriangle::kV] = (P[0] - P[3] * 2.0f + P[5]) * 2.0f;
  d[BezierTriangle::kW] = (P[2] - P[4] * 2.0f + P[5]) * 2.0f;
}

// Reads the ends from the same array it writes to, so the three corner entries must already hold
// final values.
template <class T>
void QuadraticMidpoints(T* x, const int32_t (&point)[6], const MidEdge (&edges)[3], float f, const T (&d)[3]) {
  for (int32_t e = 0; e < 3; ++e) {
    const MidEdge& edge = edges[e];
    x[point[3 + e]] = MidpointOf(x[point[edge.from]], x[point[edge.to]], f, d[edge.direction]);
  }
}

// Writes the three midpoints of one triangle for each attribute in use, then recurses. The
// differences pass down unchanged because they are constant over the patch; only f shrinks.
void SubdivideQuadratic(const int32_t (&corner)[3], bool upright, float f, int32_t remaining, PatchOutput& out,
                        const BezierTriangle2::Differences& d) {
  int32_t point[6] = {corner[0], corner[1], corner[2]};
  // The side is 2 << remaining: the first call has remaining = level - 1 and so a side of 2^level,
  // and the last has remaining = 0 and a side of 2.
  NumberMidpoints(point, upright, 2 << remaining);
  const MidEdge(&edges)[3] = upright ? kUprightEdges : kInvertedEdges;
  QuadraticMidpoints(out.positions, point, edges, f, d.position);
  if (out.normals) {
    // Su and Sv are linear: their means are exact. The inverted triangles
    // set them too, since the upright neighbour that shares an inner edge
    // is visited after the inverted triangles that read it.
    for (int32_t e = 0; e < 3; ++e) {
      const MidEdge& edge = edges[e];
      const size_t m = static_cast<size_t>(point[3 + e]);
      const size_t a = static_cast<size_t>(point[edge.from]), b = static_cast<size_t>(point[edge.to]);
      out.tc[m] = MeanOf(out.tc[a], out.tc[b]);
      out.tr[m] = MeanOf(out.tr[a], out.tr[b]);
    }
  }
  if (out.colors) QuadraticMidpoints(out.colors, point, edges, f, d.color);
  if (out.textures) QuadraticMidpoints(out.textures, point, edges, f, d.texture);
  // The test follows the writes, so a call with remaining = 0 still places its midpoints. Level L
  // therefore takes L nested steps.
  if (remaining < 1) return;
  for (const Child& child : upright ? kUprightChildren : kInvertedChildren) {
    const int32_t corners[3] = {point[child.point[0]], point[child.point[1]], point[child.point[2]]};
    if (child.upright) {
      // The correction grows with the square of the interval, so halving the side divides the
      // factor by four.
      BezierTriangle2::SubdivideUpright(corners, f * 0.25f, remaining - 1, out, d);
    } else {
      BezierTriangle2::SubdivideInverted(corners, f * 0.25f, remaining - 1, out, d);
    }
  }
}

}  // namespace

BezierTriangle2::BezierTriangle2() : BezierTriangle(kQuadraticControls) {}

BezierTriangle2::BezierTriangle2(std::unique_ptr<int32_t[]> indices)
    : BezierTriangle(2, kQuadraticControls, std::move(indices)) {}

DumpTree* BezierTriangle2::BuildDumpTree(bool expand) { return DumpPart<BezierTriangle2, BezierTriangle>(this, expand); }

void BezierTriangle2::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                         const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                         int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginLattice({0, 2, 5}, level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  const int32_t* indices = GetIndices();
  const int32_t n = 1 << level, apex = n * (n + 3) / 2;
  Vector3f P[kQuadraticControls];
  Gather(out.controlPoints, indices, P);
  // These are the exact derivatives at the three corners, Su in tc and Sv in tr. They have to be
  // in place before the recursion, which averages them. The u derivative at the apex is taken from
  // row 1, since the apex row has a single control.
  if (out.normals) {
    Vector3f* su = out.tc.data();
    Vector3f* sv = out.tr.data();
    su[0] = (P[1] - P[0]) * 2.0f;
    su[n] = (P[2] - P[1]) * 2.0f;
    su[apex] = (P[4] - P[3]) * 2.0f;
    sv[0] = (P[3] - P[0]) * 2.0f;
    sv[n] = (P[4] - P[1]) * 2.0f;
    sv[apex] = (P[5] - P[3]) * 2.0f;
  }
  // At level 0 the three corners are the whole lattice, so there is no midpoint to compute, but
  // the output still has to be finished.
  if (level > 0) {
    Differences d{};
    QuadraticDifferences(P, d.position);
    if (out.colors) {
      ColorRGB C[kQuadraticControls];
      Gather(out.controlColors, indices, C);
      QuadraticDifferences(C, d.color);
    }
    if (out.textures) {
      Vector2f X[kQuadraticControls];
      Gather(out.controlTextures, indices, X);
      QuadraticDifferences(X, d.texture);
    }
    SubdivideUpright({0, n, apex}, 0.25f, level - 1, out, d);
  }
  FinishOutput(level, out, vertex_start);
}

// This and its inverted counterpart close the recursion: the shared step calls back into them for
// its children, and they differ only in the orientation flag.
void BezierTriangle2::SubdivideUpright(const int32_t (&corner)[3], float f, int32_t remaining, PatchOutput& out,
                                       const Differences& d) {
  SubdivideQuadratic(corner, true, f, remaining, out, d);
}

void BezierTriangle2::SubdivideInverted(const int32_t (&corner)[3], float f, int32_t remaining, PatchOutput& out,
                                        const Differences& d) {
  SubdivideQuadratic(corner, false, f, remaining, out, d);
}

// --- cubic ---

namespace {

constexpr int32_t kCubicControls = 10;

// The three control points in a line whose second difference gives each
// direction's value at each corner (P0, P3, P9).
constexpr int32_t kCornerLines[3][3][3] = {
    {{0, 1, 2}, {0, 4, 7}, {2, 5, 7}},
    {{1, 2, 3}, {1, 5, 8}, {3, 6, 8}},
    {{4, 5, 6}, {4, 7, 9}, {6, 8, 9}},
};

// Fills d[corner][direction]; the factor 6 is 3 * 2 from differentiating a cubic twice. The
// control line need not pass through the corner: at P3 the v direction uses P1, P5, P8, the column
// next to the corner that governs the second derivative there.
template <class T>
void CubicDifferences(const T (&P)[kCubicControls], T (&d)[3][3]) {
  for (int32_t corner = 0; corner < 3; ++corner) {
    for (int32_t direction = 0; direction < 3; ++direction) {
      const int32_t(&line)[3] = kCornerLines[corner][direction];
      d[corner][direction] = (P[line[0]] - P[line[1]] * 2.0f + P[line[2]]) * 6.0f;
    }
  }
}

// One attribute at the three midpoints: the second differences there are
// the means of the ends', and the edge's own one corrects the midpoint.
template <class T>
[[gnu::always_inline]] inline void CubicMidpoints(T* x, const int32_t (&point)[6], const MidEdge (&edges)[3], float f,
                                                  const T* const (&corner)[3], T (&mid)[3][3]) {
  // Second derivatives of a cubic are linear, so their means are exact, and the value at the
  // midpoint itself gives the exact correction. For x³ on 0 to 1 the mean is 0.5, the second
  // derivative at the middle is 3, and 0.5 - 3 / 8 = 0.125. All three directions are averaged,
  // since the children have edges along each of them.
  for (int32_t e = 0; e < 3; ++e) {
    const MidEdge& edge = edges[e];
    const T* from = corner[edge.from];
    const T* to = corner[edge.to];
    for (int32_t direction = 0; direction < 3; ++direction) mid[e][direction] = MeanOf(from[direction], to[direction]);
    x[point[3 + e]] = MidpointOf(x[point[edge.from]], x[point[edge.to]], f, mid[e][edge.direction]);
  }
}

// A child's corner values: the parent's own corners' or its midpoints'.
template <class T>
[[gnu::always_inline]] inline void ChildCorners(const T* const (&corner)[3], const T (&mid)[3][3], const Child& child,
                                                const T* (&to)[3]) {
  // Only pointers are passed on. Point numbers 0 to 2 reuse what the parent was given, and 3 to 5
  // select the parent's fresh midpoint rows.
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t p = child.point[k];
    to[k] = p < 3 ? corner[p] : mid[p - 3];
  }
}

// Like the quadratic step, but the second differences vary, so each triangle carries them for its
// own corners.
void SubdivideCubic(const BezierTriangle3::Record& record, bool upright, float f, int32_t remaining, PatchOutput& out,
                    const BezierTriangle3::Third& third) {
  int32_t point[6] = {record.corner[0], record.corner[1], record.corner[2]};
  NumberMidpoints(point, upright, 2 << remaining);
  const MidEdge(&edges)[3] = upright ? kUprightEdges : kInvertedEdges;
  // These arrays must outlive the loop below, because the children's records point into them. The
  // recursion is depth first, so this frame stays alive until its last descendant returns.
  Vector3f position[3][3];
  ColorRGB color[3][3];
  Vector2f texture[3][3];
  CubicMidpoints(out.positions, point, edges, f, record.position, position);
  if (out.normals) {
    // The tangents are quadratic, with constant second differences.
    Vector3f* su = out.tc.data();
    Vector3f* sv = out.tr.data();
    for (int32_t e = 0; e < 3; ++e) {
      const MidEdge& edge = edges[e];
      const int32_t m = point[3 + e], a = point[edge.from], b = point[edge.to];
      su[m] = MidpointOf(su[a], su[b], f, third.su[edge.direction]);
      sv[m] = MidpointOf(sv[a], sv[b], f, third.sv[edge.direction]);
    }
  }
  if (out.colors) CubicMidpoints(out.colors, point, edges, f, record.color, color);
  if (out.textures) CubicMidpoints(out.textures, point, edges, f, record.texture, texture);
  if (remaining < 1) return;
  // One record serves all four children in turn. Pointers for an absent attribute stay null, and
  // the same checks on out keep them from being read.
  BezierTriangle3::Record next{};
  for (const Child& child : upright ? kUprightChildren : kInvertedChildren) {
    for (int32_t k = 0; k < 3; ++k) next.corner[k] = point[child.point[k]];
    ChildCorners(record.position, position, child, next.position);
    if (out.colors) ChildCorners(record.color, color, child, next.color);
    if (out.textures) ChildCorners(record.texture, texture, child, next.texture);
    if (child.upright) {
      BezierTriangle3::SubdivideUpright(next, f * 0.25f, remaining - 1, out, third);
    } else {
      BezierTriangle3::SubdivideInverted(next, f * 0.25f, remaining - 1, out, third);
    }
  }
}

}  // namespace

BezierTriangle3::BezierTriangle3() : BezierTriangle(kCubicControls) {}

BezierTriangle3::BezierTriangle3(std::unique_ptr<int32_t[]> indices)
    : BezierTriangle(3, kCubicControls, std::move(indices)) {}

DumpTree* BezierTriangle3::BuildDumpTree(bool expand) { return DumpPart<BezierTriangle3, BezierTriangle>(this, expand); }

void BezierTriangle3::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                         const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                         int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginLattice({0, 3, 9}, level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  const int32_t* indices = GetIndices();
  const int32_t n = 1 << level, apex = n * (n + 3) / 2;
  Vector3f P[kCubicControls];
  Gather(out.controlPoints, indices, P);
  if (out.normals) {
    Vector3f* su = out.tc.data();
    Vector3f* sv = out.tr.data();
    su[0] = (P[1] - P[0]) * 3.0f;
    su[n] = (P[3] - P[2]) * 3.0f;
    su[apex] = (P[8] - P[7]) * 3.0f;
    sv[0] = (P[4] - P[0]) * 3.0f;
    sv[n] = (P[6] - P[2]) * 3.0f;
    sv[apex] = (P[9] - P[7]) * 3.0f;
  }
  if (level > 0) {
    Record record{{0, n, apex}, {}, {}, {}};
    Vector3f position[3][3];
    ColorRGB color[3][3];
    Vector2f texture[3][3];
    CubicDifferences(P, position);
    // Takes the addresses before the colour and texture arrays are filled further down; the values
    // only have to be there when the recursion starts. Without such an attribute its array stays
    // unfilled and is not read.
    for (int32_t k = 0; k < 3; ++k) {
      record.position[k] = position[k];
      record.color[k] = color[k];
      record.texture[k] = texture[k];
    }
    Third third{};
    if (out.normals) {
      // Each entry differentiates Su or Sv twice along one direction, giving a third derivative of
      // the cubic with the factor 3 * 2 * 1 = 6. Along w the step goes from the corner u = 1 to
      // the apex, so u falls as v rises.
      third.su[kU] = ((P[3] - P[0]) + (P[1] - P[2]) * 3.0f) * 6.0f;
      third.sv[kU] = ((P[4] + P[6]) - (P[0] + P[2]) + (P[1] - P[5]) * 2.0f) * 6.0f;
      third.su[kV] = ((P[1] + P[8]) - (P[0] + P[7]) + (P[4] - P[5]) * 2.0f) * 6.0f;
      third.sv[kV] = ((P[9] - P[0]) + (P[4] - P[7]) * 3.0f) * 6.0f;
      third.su[kW] = ((P[3] + P[8]) - (P[2] + P[7]) + (P[5] - P[6]) * 2.0f) * 6.0f;
      third.sv[kW] = ((P[6] + P[9]) - (P[2] + P[7]) + (P[5] - P[8]) * 2.0f) * 6.0f;
    }
    if (out.colors) {
      ColorRGB C[kCubicControls];
      Gather(out.controlColors, indices, C);
      CubicDifferences(C, color);
    }
    if (out.textures) {
      Vector2f X[kCubicControls];
      Gather(out.controlTextures, indices, X);
      CubicDifferences(X, texture);
    }
    SubdivideUpright(record, 0.25f, level - 1, out, third);
  }
  // Runs at level 0 too, and only once the recursion has filled every lattice entry.
  FinishOutput(level, out, vertex_start);
}

void BezierTriangle3::SubdivideUpright(const Record& record, float f, int32_t remaining, PatchOutput& out,
                                       const Third& third) {
  SubdivideCubic(record, true, f, remaining, out, third);
}

void BezierTriangle3::SubdivideInverted(const Record& record, float f, int32_t remaining, PatchOutput& out,
                                        const Third& third) {
  SubdivideCubic(record, false, f, remaining, out, third);
}
