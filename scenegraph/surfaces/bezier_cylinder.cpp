/*
 * Tessellates ruled patches, two Bezier curves joined by straight lines, into a triangle mesh that
 * several patches can share, and streams the level that sets how finely the straight direction is
 * cut. Both degrees take the same path: BeginCylinder writes the triangles and the four corners,
 * SubdivideStrip fills the first and last rows by recursive halving, and FinishCylinder fills the
 * rows between. The order matters, because the later steps read vertices that the earlier ones
 * wrote. Within a patch the vertices are numbered row by row from 0.
 */
#include "scenegraph/surfaces/bezier_cylinder.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/tri_mesh.h"

QB_OBJECT_ENROLL_ABSTRACT(BezierCylinder)
QB_OBJECT_ENROLL(BezierCylinder2)
QB_OBJECT_ENROLL(BezierCylinder3)

namespace {

// The control values of the two curves of degree d: A at indices 0..d, B
// at d + 1..2d + 1.
template <class T>
struct Curves {
  // Four slots hold a cubic's controls; a quadratic fills only the first three.
  T a[4];
  T b[4];
};

// The index list holds all of curve A, then all of curve B: for degree 2, b[0] comes from
// indices[3]. No index is checked here; BezierMesh tests them with PatchesFitControls before it
// tessellates.
template <class T>
Curves<T> Gather(const T* source, const int32_t* indices, int32_t d) {
  Curves<T> curves{};
  for (int32_t k = 0; k <= d; ++k) {
    curves.a[k] = source[indices[k]];
    curves.b[k] = source[indices[d + 1 + k]];
  }
  return curves;
}

// Vertices 0, N, t and t + N: the curves' end points.
template <class T>
void CopyCorners(T* x, const Curves<T>& c, int32_t d, int32_t n, int32_t t) {
  // With level 1 and cylinder level 1, n is 2 and a row has 3 vertices, so t is 6 and the corners
  // are vertices 0, 2, 6 and 8.
  x[0] = c.a[0];
  x[n] = c.a[d];
  x[t] = c.b[0];
  x[t + n] = c.b[d];
}

// The middles of an interval on both curves, from its ends and the curves'
// second differences there.
template <class T>
void CurveMidpoints(T* x, const int32_t (&block)[4], int32_t ma, int32_t mb, float f, const T& da, const T& db) {
  // The block's entries 0 and 2 lie on curve A, 1 and 3 on curve B, so each curve is halved on its
  // own.
  x[ma] = MidpointOf(x[block[0]], x[block[2]], f, da);
  x[mb] = MidpointOf(x[block[1]], x[block[3]], f, db);
}

// Across, a ruled surface is straight: its tangent there is the chord.
void ChordTangents(PatchOutput& out, int32_t ma, int32_t mb) {
  // Reads the positions at ma and mb, so CurveMidpoints must have written them first.
  out.tr[static_cast<size_t>(ma)] = out.positions[mb] - out.positions[ma];
  out.tr[static_cast<size_t>(mb)] = out.tr[static_cast<size_t>(ma)];
}

// Rows are given by the index of their first vertex, not by row number.
template <class T>
void MeanRow(T* x, int32_t m, int32_t r0, int32_t r1, int32_t columns) {
  for (int32_t c = 0; c < columns; ++c) x[m + c] = MeanOf(x[r0 + c], x[r1 + c]);
}

}  // namespace

// The cylinder level is the only field of this part. Reading, writing and the byte count all go
// through this list, so they stay in step.
constexpr auto BezierCylinder::Fields() { return StreamFields(&BezierCylinder::cylinderLevel_); }

void BezierCylinder::StreamIn(ObjectStream& stream, LinkRecord& record) {
  BezierPatch::StreamIn(stream, record);
  if (!Fields().Read(stream, *this)) return;
  // 2^C sizes the grid: a wider one would overflow the counts.
  if (cylinderLevel_ < 0 || cylinderLevel_ > kMaxTessellationLevel) stream.Fail();
}

void BezierCylinder::StreamOut(ObjectStream& stream) const {
  BezierPatch::StreamOut(stream);
  Fields().Write(stream, *this);
}

int32_t BezierCylinder::StreamBytes() const { return BezierPatch::StreamBytes() + Fields().kBytes; }

// Adds the control indices at 4 bytes each: 24 for a quadratic patch, 32 for a cubic one.
int32_t BezierCylinder::MemoryBytes() const {
  return ObjectMemoryBytes<BezierCylinder>(*this) + 4 * GetIndexQuantity();
}

DumpTree* BezierCylinder::BuildDumpTree(bool expand) {
  return DumpPart<BezierCylinder, BezierPatch>(
      this, expand, [this] { return DumpLines{FormatInt("cyln level =", cylinderLevel_)}; });
}

// Gives 0 for a level out of range, which CountTriangles uses as its own range test; a valid grid
// has at least 4 vertices. Cylinder level 1 and level 2 give 3 · 5 = 15 vertices and 2 << 3 = 16
// triangles.
int32_t BezierCylinder::CountVertices(int32_t level) const {
  if (level < 0 || level > kMaxTessellationLevel || cylinderLevel_ < 0 || cylinderLevel_ > kMaxTessellationLevel) {
    return 0;
  }
  return ((1 << cylinderLevel_) + 1) * ((1 << level) + 1);
}

int32_t BezierCylinder::CountTriangles(int32_t level) const {
  if (CountVertices(level) == 0) return 0;
  return 2 << (cylinderLevel_ + level);
}

void BezierCylinder::WriteGridIndices(int32_t level, TriMesh* mesh, int32_t vertex_start,
                                      int32_t& triangle_start) const {
  const int32_t n = 1 << level, rows = 1 << cylinderLevel_, w = n + 1;
  // The offset is formed in 64 bits, since three times a large triangle start could pass the int32
  // range.
  int32_t* out = mesh->indices->GetArray() + 3 * int64_t{triangle_start};
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      const int32_t v = vertex_start + r * w + c;
      // Both triangles of a cell wind the same way, so the grid has one consistent front side. At
      // level 1 with a vertex start of 0 a row has 3 vertices, and the first cell writes 0, 1, 3
      // and 1, 4, 3.
      out[0] = v;
      out[1] = v + 1;
      out[2] = v + w;
      out[3] = v + 1;
      out[4] = v + w + 1;
      out[5] = v + w;
      out += 6;
    }
  }
  triangle_start += 2 * rows * n;
}

bool BezierCylinder::BeginCylinder(int32_t d, int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                   const Vector2f* textures, TriMesh* mesh, int32_t vertex_start,
                                   int32_t& triangle_start, PatchOutput& out) const {
  // The triangle start advances in this function, but the vertex start only in FinishCylinder. A
  // successful opening must therefore be followed by FinishCylinder, or the next patch would start
  // on this one's vertices.
  if (!BeginOutput(level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return false;
  WriteGridIndices(level, mesh, vertex_start, triangle_start);
  const int32_t* indices = GetIndices();
  const int32_t n = 1 << level, t = (1 << cylinderLevel_) * (n + 1);
  const Curves<Vector3f> p = Gather(out.controlPoints, indices, d);
  CopyCorners(out.positions, p, d, n, t);
  if (out.normals) {
    const float degree = static_cast<float>(d);
    Vector3f* tu = out.tc.data();
    Vector3f* tv = out.tr.data();
    // A Bezier curve's end tangent is the degree times its first or last control edge. The tangent
    // across follows the line from A to B at that end, so both corners on the line share it.
    tu[0] = (p.a[1] - p.a[0]) * degree;
    tu[n] = (p.a[d] - p.a[d - 1]) * degree;
    tu[t] = (p.b[1] - p.b[0]) * degree;
    tu[t + n] = (p.b[d] - p.b[d - 1]) * degree;
    tv[0] = tv[t] = (p.b[0] - p.a[0]) * degree;
    tv[n] = tv[t + n] = (p.b[d] - p.a[d]) * degree;
  }
  if (out.colors) CopyCorners(out.colors, Gather(out.controlColors, indices, d), d, n, t);
  if (out.textures) CopyCorners(out.textures, Gather(out.controlTextures, indices, d), d, n, t);
  return true;
}

void BezierCylinder::FinishCylinder(int32_t level, PatchOutput& out, int32_t& vertex_start) const {
  const int32_t w = (1 << level) + 1;
  // Both curve rows must be complete by now, since the rows between derive from them. At cylinder
  // level 0 they are the only rows and nothing is left to fill.
  if (cylinderLevel_ > 0) SubdivideAcross(out, w, 0, (1 << cylinderLevel_) * w, cylinderLevel_ - 1);
  // Comes last because the normals need the tangents of every row.
  FinishOutput(level, out, vertex_start);
}

// With cylinder level 2, row 2 is made from rows 0 and 4, then row 1 from 0 and 2, and row 3 from
// 2 and 4. Plain means suffice because positions and the tangent along the curves change linearly
// from A to B.
void BezierCylinder::SubdivideAcross(PatchOutput& out, int32_t columns, int32_t r0, int32_t r1, int32_t remaining) {
  // The row starts lie an even number of rows apart.
  const int32_t m = (r0 + r1) / 2;
  MeanRow(out.positions, m, r0, r1, columns);
  if (out.normals) {
    MeanRow(out.tc.data(), m, r0, r1, columns);
    // Every row of a column holds the same tangent across.
    for (int32_t c = 0; c < columns; ++c) out.tr[static_cast<size_t>(m + c)] = out.tr[static_cast<size_t>(r0 + c)];
  }
  if (out.colors) MeanRow(out.colors, m, r0, r1, columns);
  if (out.textures) MeanRow(out.textures, m, r0, r1, columns);
  if (remaining > 0) {
    SubdivideAcross(out, columns, r0, m, remaining - 1);
    SubdivideAcross(out, columns, m, r1, remaining - 1);
  }
}

// --- quadratic ---

BezierCylinder2::BezierCylinder2() : BezierCylinder(6) {}

// Degree 2 and six indices, three for each curve; the patch takes over the array.
BezierCylinder2::BezierCylinder2(std::unique_ptr<int32_t[]> indices) : BezierCylinder(2, 6, std::move(indices)) {}

DumpTree* BezierCylinder2::BuildDumpTree(bool expand) { return DumpPart<BezierCylinder2, BezierCylinder>(this, expand); }

namespace {

// 2·(X0 − 2·X1 + X2) of each curve.
template <class T>
void QuadraticDifferences(const Curves<T>& c, T (&d)[2]) {
  // This is a quadratic's second derivative, the same all along the curve. Control values 0, 1, 0
  // give -4, and the curve's middle lies 4 / 8 = 0.5 above the mean of its ends.
  d[0] = (c.a[0] - c.a[1] * 2.0f + c.a[2]) * 2.0f;
  d[1] = (c.b[0] - c.b[1] * 2.0f + c.b[2]) * 2.0f;
}

}  // namespace

void BezierCylinder2::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                         const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                         int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginCylinder(2, level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  // At level 0 each curve has only its two end points, which BeginCylinder has already set.
  if (level > 0) {
    const int32_t* indices = GetIndices();
    const int32_t n = 1 << level, t = (1 << GetCylinderLevel()) * (n + 1);
    Strip strip{};
    QuadraticDifferences(Gather(out.controlPoints, indices, 2), strip.position);
    if (out.colors) QuadraticDifferences(Gather(out.controlColors, indices, 2), strip.color);
    if (out.textures) QuadraticDifferences(Gather(out.controlTextures, indices, 2), strip.texture);
    // The factor f goes with the square of the interval's length: 0.25 for the whole curve, 0.0625
    // for a half.
    SubdivideStrip({0, t, n, t + n}, 0.25f, level - 1, out, strip);
  }
  FinishCylinder(level, out, vertex_start);
}

void BezierCylinder2::SubdivideStrip(const int32_t (&block)[4], float f, int32_t remaining, PatchOutput& out,
                                     const Strip& strip) {
  // The ends are a power of two apart, so the middle is a whole index: for n = 4 the calls fill
  // vertex 2, then 1 and 3, and the same places on curve B.
  const int32_t ma = (block[0] + block[2]) / 2, mb = (block[1] + block[3]) / 2;
  CurveMidpoints(out.positions, block, ma, mb, f, strip.position[0], strip.position[1]);
  if (out.normals) {
    // Tu of a quadratic is linear along the curve.
    Vector3f* tu = out.tc.data();
    tu[ma] = MeanOf(tu[block[0]], tu[block[2]]);
    tu[mb] = MeanOf(tu[block[1]], tu[block[3]]);
    ChordTangents(out, ma, mb);
  }
  if (out.colors) CurveMidpoints(out.colors, block, ma, mb, f, strip.color[0], strip.color[1]);
  if (out.textures) CurveMidpoints(out.textures, block, ma, mb, f, strip.texture[0], strip.texture[1]);
  // Entered with level - 1, the recursion makes 2^level - 1 middles on each curve: 1 + 2 + 4 = 7
  // at level 3.
  if (remaining < 1) return;
  // The halves use the middles just written as their ends. The second differences are constant, so
  // they pass down unchanged and only f shrinks.
  SubdivideStrip({block[0], block[1], ma, mb}, f * 0.25f, remaining - 1, out, strip);
  SubdivideStrip({ma, mb, block[2], block[3]}, f * 0.25f, remaining - 1, out, strip);
}

// --- cubic ---

BezierCylinder3::BezierCylinder3() : BezierCylinder(8) {}

BezierCylinder3::BezierCylinder3(std::unique_ptr<int32_t[]> indices) : BezierCylinder(3, 8, std::move(indices)) {}

DumpTree* BezierCylinder3::BuildDumpTree(bool expand) { return DumpPart<BezierCylinder3, BezierCylinder>(this, expand); }

namespace {

// 6·(X0 − 2·X1 + X2) at each curve's start and 6·(X1 − 2·X2 + X3) at its end.
template <class T>
void CubicDifferences(const Curves<T>& c, BezierCylinder3::Ends<T>& d) {
  // A cubic's second derivative is linear along the curve, so its two end values describe it
  // fully. Control values 0, 0, 0, 8 give 0 at the start and 48 at the end.
  d.start[0] = (c.a[0] - c.a[1] * 2.0f + c.a[2]) * 6.0f;
  d.end[0] = (c.a[1] - c.a[2] * 2.0f + c.a[3]) * 6.0f;
  d.start[1] = (c.b[0] - c.b[1] * 2.0f + c.b[2]) * 6.0f;
  d.end[1] = (c.b[1] - c.b[2] * 2.0f + c.b[3]) * 6.0f;
}

// The second differences at the interval's middle, and the two halves'.
template <class T>
struct Halves {
  T mid[2];
  BezierCylinder3::Ends<T> first, second;

  explicit Halves(const BezierCylinder3::Ends<T>& d) {
    for (int k = 0; k < 2; ++k) {
      // The mean is exact because the second difference is linear. For control values 0, 0, 0, 8
      // it is 24, and the curve's middle is the mean of its ends less 24 / 8: 4 - 3 = 1.
      mid[k] = MeanOf(d.start[k], d.end[k]);
      first.start[k] = d.start[k];
      first.end[k] = mid[k];
      second.start[k] = mid[k];
      second.end[k] = d.end[k];
    }
  }
};

}  // namespace

void BezierCylinder3::TessellateIntoMesh(int32_t level, const Vector3f* controls, const ColorRGB* colors,
                                         const Vector2f* textures, TriMesh* mesh, int32_t& vertex_start,
                                         int32_t& triangle_start) {
  PatchOutput out;
  if (!BeginCylinder(3, level, controls, colors, textures, mesh, vertex_start, triangle_start, out)) return;
  if (level > 0) {
    const int32_t* indices = GetIndices();
    const int32_t n = 1 << level, t = (1 << GetCylinderLevel()) * (n + 1);
    const Curves<Vector3f> p = Gather(out.controlPoints, indices, 3);
    Strip strip{};
    CubicDifferences(p, strip.position);
    if (out.colors) CubicDifferences(Gather(out.controlColors, indices, 3), strip.color);
    if (out.textures) CubicDifferences(Gather(out.controlTextures, indices, 3), strip.texture);
    Third third{};
    if (out.normals) {
      // This is the third derivative, equal to the second difference at the end minus that at the
      // start: 48 for control values 0, 0, 0, 8. It acts as the second difference of the tangent,
      // so it is needed only with normals.
      third.curve[0] = ((p.a[3] - p.a[0]) + (p.a[1] - p.a[2]) * 3.0f) * 6.0f;
      third.curve[1] = ((p.b[3] - p.b[0]) + (p.b[1] - p.b[2]) * 3.0f) * 6.0f;
    }
    SubdivideStrip({0, t, n, t + n}, 0.25f, level - 1, out, strip, third);
  }
  FinishCylinder(level, out, vertex_start);
}

void BezierCylinder3::SubdivideStrip(const int32_t (&block)[4], float f, int32_t remaining, PatchOutput& out,
                                     const Strip& strip, const Third& third) {
  const int32_t ma = (block[0] + block[2]) / 2, mb = (block[1] + block[3]) / 2;
  // Unlike the quadratic's, these differences vary along the curve, so each interval places its
  // middle with the value found there and splits the rest between its halves.
  const Halves<Vector3f> position(strip.position);
  CurveMidpoints(out.positions, block, ma, mb, f, position.mid[0], position.mid[1]);
  if (out.normals) {
    // Tu of a cubic is quadratic along the curve, with a constant second
    // difference.
    Vector3f* tu = out.tc.data();
    tu[ma] = MidpointOf(tu[block[0]], tu[block[2]], f, third.curve[0]);
    tu[mb] = MidpointOf(tu[block[1]], tu[block[3]], f, third.curve[1]);
    ChordTangents(out, ma, mb);
  }
  // Colour and texture differences stay empty where the mesh has no such output; the recursion
  // tests the same outputs and does not read them then.
  Strip first{position.first, {}, {}}, second{position.second, {}, {}};
  if (out.colors) {
    const Halves<ColorRGB> color(strip.color);
    CurveMidpoints(out.colors, block, ma, mb, f, color.mid[0], color.mid[1]);
    first.color = color.first;
    second.color = color.second;
  }
  if (out.textures) {
    const Halves<Vector2f> texture(strip.texture);
    CurveMidpoints(out.textures, block, ma, mb, f, texture.mid[0], texture.mid[1]);
    first.texture = texture.first;
    second.texture = texture.second;
  }
  if (remaining < 1) return;
  // Each half gets the differences at its own ends, while the constant third difference goes to
  // both as it is.
  SubdivideStrip({block[0], block[1], ma, mb}, f * 0.25f, remaining - 1, out, first, third);
  SubdivideStrip({ma, mb, block[2], block[3]}, f * 0.25f, remaining - 1, out, second, third);
}
