// What every patch kind shares when it writes itself into a mesh: the
// output arrays it produces (the mesh's array where the mesh has it, and for
// colours and texture coordinates only when the source was passed too), the
// two tangent arrays it carries for the normals, the normal pass, and the
// midpoint rules of the recursive subdivision, written once over the three
// attribute types (Vector3f, ColorRGB, Vector2f).
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

class TriMesh;

// The exact midpoint of a quadratic over an interval whose ends are a and b
// and whose second derivative there is d: (a + b − f·d) / 2, f being the
// square of the interval's parameter width over 4.
template <class T>
inline T MidpointOf(const T& a, const T& b, float f, const T& d) {
  return (a + b - d * f) * 0.5f;
}
// A quantity linear along the interval.
template <class T>
inline T MeanOf(const T& a, const T& b) {
  return (a + b) * 0.5f;
}

// One patch's outputs, each pointing at the patch's first vertex in the
// mesh; null where the attribute is not produced. The sources are the
// mesh's control arrays (null with their output).
struct PatchOutput {
  Vector3f* positions = nullptr;
  Vector3f* normals = nullptr;
  ColorRGB* colors = nullptr;
  Vector2f* textures = nullptr;
  const Vector3f* controlPoints = nullptr;
  const ColorRGB* controlColors = nullptr;
  const Vector2f* controlTextures = nullptr;
  // ∂P/∂t along a row and ∂P/∂s down a column, per local vertex; empty
  // unless normals are produced.
  std::vector<Vector3f> tc;
  std::vector<Vector3f> tr;
};

// Sets up the outputs of a patch of vertex_count vertices and
// triangle_count triangles starting at the counters: false, and nothing
// set, when the mesh lacks vertices or indices for it.
bool BeginPatchOutput(TriMesh& mesh, int32_t vertex_start, int32_t vertex_count, int32_t triangle_start,
                      int32_t triangle_count, const Vector3f* controls, const ColorRGB* colors,
                      const Vector2f* textures, PatchOutput& out);

// The normal of every local vertex: Tc × Tr made unit length, (0, 0, 0)
// when it is no longer than 2^-23. Frees the tangent arrays.
void WriteUnitNormals(PatchOutput& out, int32_t vertex_count);

// The nine points of one subdivision step, by position: the block's corners
// c0 (top left), c1 (below c0), c2 (right of c0), c3 (opposite), then the
// midpoints a (top), b (bottom), l (left), r (right) and m (centre).
enum BlockPoint : int32_t { kC0, kC1, kC2, kC3, kTop, kBottom, kLeft, kRight, kCentre, kBlockPoints };

// The corners of the four quarter blocks, in the order they are visited:
// {c0, l, a, m}, {l, c1, m, b}, {a, m, c2, r}, {m, b, r, c3}.
inline constexpr int32_t kQuarterCorners[4][4] = {{kC0, kLeft, kTop, kCentre},
                                                  {kLeft, kC1, kCentre, kBottom},
                                                  {kTop, kCentre, kC2, kRight},
                                                  {kCentre, kBottom, kRight, kC3}};

// The local numbers of the five midpoints from the four corners (integer
// halving: the block's sides hold an even number of cells).
inline void NumberMidpoints(int32_t (&p)[kBlockPoints]) {
  p[kTop] = (p[kC0] + p[kC2]) / 2;
  p[kBottom] = (p[kC1] + p[kC3]) / 2;
  p[kLeft] = (p[kC0] + p[kC1]) / 2;
  p[kRight] = (p[kC2] + p[kC3]) / 2;
  p[kCentre] = (p[kLeft] + p[kRight]) / 2;
}

// Data carried on a block's edges: horizontal ones (top, bottom) of type H,
// vertical ones (left, right) of type V. A quarter block keeps the parent's
// edge where it lies on it and takes the middle row or column elsewhere.
template <class H, class V>
struct BlockEdges {
  H top;
  H bottom;
  V left;
  V right;

  BlockEdges Quarter(int32_t quarter, const H& row, const V& column) const {
    const bool upper = quarter == 0 || quarter == 2;
    const bool left_side = quarter < 2;
    return {upper ? top : row, upper ? row : bottom, left_side ? left : column, left_side ? column : right};
  }
};
