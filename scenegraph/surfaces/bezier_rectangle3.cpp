/*
 * Tessellates a bicubic patch by recursive halving of the vertex grid, starting from its four
 * corners. Unlike a quadratic, a cubic has a second derivative that changes along an edge, so each
 * block corner carries its own derivatives and each step computes those of the midpoints before
 * the values that depend on them. The control net is read once to seed the first block; later
 * steps use the output arrays and the carried derivatives. The recursion keeps its working data in
 * a fixed stack of frames, one per depth, with a child block built in the frame after its
 * parent's.
 */
#include "scenegraph/surfaces/bezier_rectangle3.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/tri_mesh.h"

QB_OBJECT_ENROLL(BezierRectangle3)

namespace {

constexpr int32_t kControls = 16;
template <class T>
using Corner = BezierRectangle3::Corner<T>;
using TangentCorner = BezierRectangle3::TangentCorner;
using RowEdge = BezierRectangle3::RowEdge;
using ColumnEdge = BezierRectangle3::ColumnEdge;

// The step helpers are inlined so that the corner data stay in registers;
// called out of line they cost more than the arithmetic.

// The midpoint of an edge along t (a row): the second derivative in t is
// linear there, the one in s cubic.
template <class T>
[[gnu::always_inline]] inline void AlongRow(T* x, const int32_t (&p)[kBlockPoints], Corner<T> (&d)[kBlockPoints],
                                            int32_t from, int32_t to, int32_t mid, float f) {
  // The order matters: sstt at the midpoint corrects ss, and tt at the midpoint corrects the
  // value.
  d[mid].tt = MeanOf(d[from].tt, d[to].tt);
  d[mid].sstt = MeanOf(d[from].sstt, d[to].sstt);
  d[mid].ss = MidpointOf(d[from].ss, d[to].ss, f, d[mid].sstt);
  // For a cubic, the mean of the ends less an eighth of the second derivative at the midpoint is
  // exact over a unit span. Controls 0, 0, 0, 8 have second derivatives 0 and 48 at the ends, so
  // 24 in the middle, and the midpoint is 4 - 3 = 1.
  x[p[mid]] = MidpointOf(x[p[from]], x[p[to]], f, d[mid].tt);
}

// The midpoint of an edge along s (a column).
template <class T>
[[gnu::always_inline]] inline void AlongColumn(T* x, const int32_t (&p)[kBlockPoints], Corner<T> (&d)[kBlockPoints],
                                               int32_t from, int32_t to, int32_t mid, float f) {
  // Here ss is the linear one and tt the cubic one, so the two swap places compared with a row.
  d[mid].ss = MeanOf(d[from].ss, d[to].ss);
  d[mid].sstt = MeanOf(d[from].sstt, d[to].sstt);
  d[mid].tt = MidpointOf(d[from].tt, d[to].tt, f, d[mid].sstt);
  x[p[mid]] = MidpointOf(x[p[from]], x[p[to]], f, d[mid].ss);
}

// One attribute through one step; d holds the corner data and receives
// that of the five midpoints.
template <class T>
[[gnu::always_inline]] inline void Step(T* x, const int32_t (&p)[kBlockPoints], Corner<T> (&d)[kBlockPoints], float f) {
  AlongRow(x, p, d, kC0, kC2, kTop, f);
  AlongRow(x, p, d, kC1, kC3, kBottom, f);
  AlongColumn(x, p, d, kC0, kC1, kLeft, f);
  AlongColumn(x, p, d, kC2, kC3, kRight, f);
  // The centre lies on the middle row, where tt is linear between the left and right midpoints;
  // both columns must be finished first.
  d[kCentre].tt = MeanOf(d[kLeft].tt, d[kRight].tt);
  x[p[kCentre]] = MidpointOf(x[p[kLeft]], x[p[kRight]], f, d[kCentre].tt);
  // The value at the centre does not need ss and sstt; they are kept because the centre becomes a
  // corner of all four quarters.
  d[kCentre].ss = MeanOf(d[kTop].ss, d[kBottom].ss);
  d[kCentre].sstt = MeanOf(d[kLeft].sstt, d[kRight].sstt);
}

// Tc is quadratic along t and cubic along s, Tr the other way round.
[[gnu::always_inline]] inline void TangentAlongRow(Vector3f* tc, Vector3f* tr, const int32_t (&p)[kBlockPoints],
                                                   TangentCorner (&d)[kBlockPoints], const RowEdge& edge, int32_t from,
                                                   int32_t to, int32_t mid, float f) {
  // trtt is linear along t, so its mean is exact and serves as the midpoint curvature of the cubic
  // tr.
  d[mid].trtt = MeanOf(d[from].trtt, d[to].trtt);
  // tc is quadratic along the row, so one curvature, constant over the edge, is enough and is kept
  // per edge instead of per corner.
  tc[p[mid]] = MidpointOf(tc[p[from]], tc[p[to]], f, edge.tctt);
  tr[p[mid]] = MidpointOf(tr[p[from]], tr[p[to]], f, d[mid].trtt);
  // tcss is quadratic along t too, with tcttss as its constant curvature.
  d[mid].tcss = MidpointOf(d[from].tcss, d[to].tcss, f, edge.tcttss);
}

[[gnu::always_inline]] inline void TangentAlongColumn(Vector3f* tc, Vector3f* tr, const int32_t (&p)[kBlockPoints],
                                                      TangentCorner (&d)[kBlockPoints], const ColumnEdge& edge,
                                                      int32_t from, int32_t to, int32_t mid, float f) {
  // The mirror of the row case: tcss is linear along s and corrects the cubic tc, while tr and
  // trtt are quadratic and take their curvature from the edge.
  d[mid].tcss = MeanOf(d[from].tcss, d[to].tcss);
  tc[p[mid]] = MidpointOf(tc[p[from]], tc[p[to]], f, d[mid].tcss);
  tr[p[mid]] = MidpointOf(tr[p[from]], tr[p[to]], f, edge.trss);
  d[mid].trtt = MidpointOf(d[from].trtt, d[to].trtt, f, edge.trsstt);
}

[[gnu::always_inline]] inline void TangentStep(Vector3f* tc, Vector3f* tr, const int32_t (&p)[kBlockPoints],
                                               TangentCorner (&d)[kBlockPoints],
                                               const BlockEdges<RowEdge, ColumnEdge>& e, float f, RowEdge& row,
                                               ColumnEdge& column) {
  TangentAlongRow(tc, tr, p, d, e.top, kC0, kC2, kTop, f);
  TangentAlongRow(tc, tr, p, d, e.bottom, kC1, kC3, kBottom, f);
  // Data for the new middle column, which the quarters share as an edge. trsstt is linear in t,
  // while trss is cubic in t and needs the midpoint trsstt, so it comes second.
  column.trsstt = MeanOf(e.left.trsstt, e.right.trsstt);
  column.trss = MidpointOf(e.left.trss, e.right.trss, f, column.trsstt);
  TangentAlongColumn(tc, tr, p, d, e.left, kC0, kC1, kLeft, f);
  TangentAlongColumn(tc, tr, p, d, e.right, kC2, kC3, kRight, f);
  // The same for the middle row, with the directions exchanged.
  row.tcttss = MeanOf(e.top.tcttss, e.bottom.tcttss);
  row.tctt = MidpointOf(e.top.tctt, e.bottom.tctt, f, row.tcttss);
  d[kCentre].trtt = MeanOf(d[kLeft].trtt, d[kRight].trtt);
  d[kCentre].tcss = MeanOf(d[kTop].tcss, d[kBottom].tcss);
  // tc is reached across the middle row and tr down the middle column, since along those
  // directions each is quadratic and the fresh edge curvature applies.
  tc[p[kCentre]] = MidpointOf(tc[p[kLeft]], tc[p[kRight]], f, row.tctt);
  tr[p[kCentre]] = MidpointOf(tr[p[kTop]], tr[p[kBottom]], f, column.trss);
}

// The 4 x 4 control values of one attribute and their differences.
template <class T>
struct Net {
  // Stored row by row, so row 3 starts at P[12].
  T P[kControls];

  const T& at(int32_t row, int32_t column) const { return P[4 * row + column]; }
  // Second difference along row i from column j, and down column j from row i.
  T AlongRow2(int32_t i, int32_t j) const { return at(i, j) - at(i, j + 1) * 2.0f + at(i, j + 2); }
  // Valid for i of 0 or 1, as three consecutive rows are read; AlongRow2 limits j in the same way.
  T DownColumn2(int32_t i, int32_t j) const { return at(i, j) - at(i + 1, j) * 2.0f + at(i + 2, j); }
  // Third difference of row i, and of column j; grouped so that equal
  // points give exactly zero.
  T AlongRow3(int32_t i) const { return (at(i, 3) - at(i, 0)) + (at(i, 1) - at(i, 2)) * 3.0f; }
  T DownColumn3(int32_t j) const { return (at(3, j) - at(0, j)) + (at(1, j) - at(2, j)) * 3.0f; }
};

template <class T>
Net<T> Gather(const T* source, const int32_t* indices) {
  Net<T> net;
  for (int32_t k = 0; k < kControls; ++k) net.P[k] = source[indices[k]];
  return net;
}

// Block corners c0, c1, c2, c3 lie at control row 0, 3, 0, 3 and column 0,
// 0, 3, 3; their 3 x 3 neighbourhoods start at these rows and columns.
constexpr int32_t kNearRow[4] = {0, 1, 0, 1};
// A second difference spans three controls, so the far side of a four-wide net starts at 1 and
// covers 1 to 3, while its edge itself is row or column 3.
constexpr int32_t kNearColumn[4] = {0, 0, 1, 1};
constexpr int32_t kEdgeRow[4] = {0, 3, 0, 3};
constexpr int32_t kEdgeColumn[4] = {0, 0, 3, 3};

template <class T>
void CornersOf(const Net<T>& net, Corner<T> (&d)[4]) {
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t i = kNearRow[c], j = kNearColumn[c];
    // The second derivative at the end of a cubic is 3 times 2 times the second difference of the
    // three controls nearest that end.
    d[c].tt = net.AlongRow2(kEdgeRow[c], j) * 6.0f;
    d[c].ss = net.DownColumn2(i, kEdgeColumn[c]) * 6.0f;
    // Second difference down the rows of the second differences along them, with 6 from each
    // direction.
    d[c].sstt = (net.AlongRow2(i, j) - net.AlongRow2(i + 1, j) * 2.0f + net.AlongRow2(i + 2, j)) * 36.0f;
  }
}

template <class T>
void CopyCorners(T* x, const Net<T>& net, int32_t n, int32_t q) {
  // These four vertices seed the recursion; the other grid vertices are derived from them and the
  // carried derivatives.
  x[0] = net.P[0];
  x[n] = net.P[3];
  x[q] = net.P[12];
  x[q + n] = net.P[15];
}

template <class T>
void TakeCorners(Corner<T> (&to)[kBlockPoints], const Corner<T> (&from)[4]) {
  // Entries 4 to 8 are left as they were, because the step overwrites the midpoints before reading
  // them.
  for (int32_t c = 0; c < 4; ++c) to[c] = from[c];
}

template <class T>
void QuarterCorners(Corner<T> (&to)[4], const Corner<T> (&from)[kBlockPoints], int32_t quarter) {
  for (int32_t c = 0; c < 4; ++c) to[c] = from[kQuarterCorners[quarter][c]];
}

}  // namespace

BezierRectangle3::BezierRectangle3() : BezierRectangle(kControls) {}

BezierRectangle3::BezierRectangle3(std::unique_ptr<int32_t[]> indices)
    : BezierRectangle(3, kControls, std::move(indices)) {}

DumpTree* BezierRectangle3::BuildDumpTree(bool expand) {
  return DumpPart<BezierRectangle3, BezierRectangle>(this, expand);
}

void BezierRectangle3::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                          const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                          int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginGrid(level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  const int32_t* indices = GetIndices();
  const int32_t n = 1 << level;
  const int32_t q = n * (n + 1);
  const Net<Vector3f> P = Gather(out.controlPoints, indices);
  CopyCorners(out.positions, P, n, q);
  const bool tangents = out.normals != nullptr;
  if (tangents) {
    Vector3f* tc = out.tc.data();
    Vector3f* tr = out.tr.data();
    // The end derivative of a cubic is three times the difference of its last two controls on that
    // side.
    tc[0] = (P.P[1] - P.P[0]) * 3.0f;
    tc[n] = (P.P[3] - P.P[2]) * 3.0f;
    tc[q] = (P.P[13] - P.P[12]) * 3.0f;
    tc[q + n] = (P.P[15] - P.P[14]) * 3.0f;
    tr[0] = (P.P[4] - P.P[0]) * 3.0f;
    tr[n] = (P.P[7] - P.P[3]) * 3.0f;
    tr[q] = (P.P[12] - P.P[8]) * 3.0f;
    tr[q + n] = (P.P[15] - P.P[11]) * 3.0f;
  }
  Net<ColorRGB> C{};
  if (out.colors) {
    C = Gather(out.controlColors, indices);
    CopyCorners(out.colors, C, n, q);
  }
  Net<Vector2f> X{};
  if (out.textures) {
    X = Gather(out.controlTextures, indices);
    CopyCorners(out.textures, X, n, q);
  }

  if (level > 0) {
    // Value-initialised, so the data of an absent attribute is zero when the block is copied into
    // the first frame.
    Block block{};
    block.corner[0] = 0;
    block.corner[1] = q;
    block.corner[2] = n;
    block.corner[3] = q + n;
    CornersOf(P, block.position);
    if (out.colors) CornersOf(C, block.color);
    if (out.textures) CornersOf(X, block.texture);
    if (tangents) {
      // ∂³P/∂s∂t² from the two control rows nearest each corner, ∂³P/∂s²∂t
      // from the two control columns.
      for (int32_t c = 0; c < 4; ++c) {
        // The derivative across the edge needs the edge and its inner neighbour: rows 0 and 1 at
        // the top, rows 2 and 3 at the bottom. The factor 18 is 6 for the second derivative times
        // 3 for the first.
        const int32_t row = kEdgeRow[c] == 0 ? 0 : 2, column = kNearColumn[c];
        const int32_t near_row = kNearRow[c], first_column = kEdgeColumn[c] == 0 ? 0 : 2;
        block.tangent[c].trtt = (P.AlongRow2(row + 1, column) - P.AlongRow2(row, column)) * 18.0f;
        block.tangent[c].tcss =
            (P.DownColumn2(near_row, first_column + 1) - P.DownColumn2(near_row, first_column)) * 18.0f;
      }
      auto row_edge = [&](int32_t first) {
        // The third derivative of a cubic row is 6 times its third difference and constant along
        // the row. Its second derivative in s adds another 6 and uses rows 0 to 2 for the top
        // edge, 1 to 3 for the bottom.
        return RowEdge{P.AlongRow3(first == 0 ? 0 : 3) * 6.0f,
                       (P.AlongRow3(first) - P.AlongRow3(first + 1) * 2.0f + P.AlongRow3(first + 2)) * 36.0f};
      };
      auto column_edge = [&](int32_t first) {
        return ColumnEdge{P.DownColumn3(first == 0 ? 0 : 3) * 6.0f,
                          (P.DownColumn3(first) - P.DownColumn3(first + 1) * 2.0f + P.DownColumn3(first + 2)) * 36.0f};
      };
      // The order is top, bottom, left, right, so the row lambda has to fill the first two places.
      block.tangentEdges = {row_edge(0), row_edge(1), column_edge(0), column_edge(1)};
    }
    // One step is done at depth 0, so level 12 passes 11 and uses twelve frames.
    SubdivideBlock(level - 1, 0.25f, out, block);
  }

  FinishGrid(level, out, vertex_start);
}

namespace {

// What one step works on at one depth of the recursion: its block and the
// data of its nine points. One frame per depth, made once per patch, so
// that no step builds or clears records of its own.
struct StepFrame {
  // Input of the step, written by the parent depth, or by SubdivideBlock for the first frame; the
  // remaining members are results of the step itself.
  BezierRectangle3::Block block;
  int32_t p[kBlockPoints];
  Corner<Vector3f> position[kBlockPoints];
  Corner<ColorRGB> color[kBlockPoints];
  Corner<Vector2f> texture[kBlockPoints];
  TangentCorner tangent[kBlockPoints];
  RowEdge row;
  ColumnEdge column;
};

void Subdivide(StepFrame* frame, int32_t remaining, float f, PatchOutput& out) {
  StepFrame& s = *frame;
  // Stays unchanged through the four recursive calls, which write to later frames, so each quarter
  // can still be cut from the parent's edges.
  const BezierRectangle3::Block& block = s.block;
  for (int32_t c = 0; c < 4; ++c) s.p[c] = block.corner[c];
  NumberMidpoints(s.p);
  TakeCorners(s.position, block.position);
  Step(out.positions, s.p, s.position, f);
  if (out.normals) {
    for (int32_t c = 0; c < 4; ++c) s.tangent[c] = block.tangent[c];
    TangentStep(out.tc.data(), out.tr.data(), s.p, s.tangent, block.tangentEdges, f, s.row, s.column);
  }
  if (out.colors) {
    TakeCorners(s.color, block.color);
    Step(out.colors, s.p, s.color, f);
  }
  if (out.textures) {
    TakeCorners(s.texture, block.texture);
    Step(out.textures, s.p, s.texture, f);
  }
  if (remaining <= 0) return;
  // Taken after the stop test, so the deepest call does not touch a frame beyond its own. All four
  // quarters reuse this one frame in turn, each finishing its whole subtree before the next is
  // loaded.
  BezierRectangle3::Block& part = frame[1].block;
  for (int32_t quarter = 0; quarter < 4; ++quarter) {
    for (int32_t c = 0; c < 4; ++c) part.corner[c] = s.p[kQuarterCorners[quarter][c]];
    QuarterCorners(part.position, s.position, quarter);
    // Absent attributes are not copied down; the steps below make the same tests on out and do not
    // read them.
    if (out.colors) QuarterCorners(part.color, s.color, quarter);
    if (out.textures) QuarterCorners(part.texture, s.texture, quarter);
    if (out.normals) {
      for (int32_t c = 0; c < 4; ++c) part.tangent[c] = s.tangent[kQuarterCorners[quarter][c]];
      // Edge curvatures come from the parent's outer edges and the new middle row and column,
      // whereas the corner data above come from the nine points.
      part.tangentEdges = block.tangentEdges.Quarter(quarter, s.row, s.column);
    }
    Subdivide(frame + 1, remaining - 1, f * 0.25f, out);
  }
}

}  // namespace

void BezierRectangle3::SubdivideBlock(int32_t remaining, float f, PatchOutput& out, const Block& block) {
  // The recursion uses remaining + 1 frames, so kMaxTessellationLevel - 1 is the largest value
  // that fits the array; anything outside the range writes nothing.
  if (remaining < 0 || remaining >= kMaxTessellationLevel) return;
  // A frame per depth on the stack: the recursion allocates nothing.
  StepFrame frames[kMaxTessellationLevel];
  frames[0].block = block;
  Subdivide(frames, remaining, f, out);
}
