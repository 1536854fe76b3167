// What the effects that put textured quads on mesh points share: the
// interleaved vertex layout (texture s, t, normal, position: 8 floats), the
// camera-facing frame read from the model-view matrix, the turn about an
// axis, and the draw of such a buffer that leaves the client arrays as the
// mesh draw set them.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/effects/distinct_point_list.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/vector3f.h"

class DrawingSeam;
class Geometry;

namespace billboard_quads {

constexpr int32_t kFloatsPerVertex = 8;

// The view's x and y axes in the model space of a model-view matrix (its
// first two rows, column order), and their unit cross product (zero when
// they are parallel).
struct FacingFrame {
  Vector3f right, up, facing;
};
// A non-zero roll (degrees) turns right and up about the facing direction.
FacingFrame FacingFrameOf(const float* modelview, float roll_degrees);

// The turn by degrees about an axis, from the quaternion (cos h, sin h ·
// axis) with h half the angle in radians, not normalised.
Matrix3f TurnAbout(const Vector3f& axis, float degrees);

// Writes one vertex and returns where the next goes.
float* PutVertex(float* at, float s, float t, const Vector3f& normal, const Vector3f& position);
// A quad around centre with half axes w and h: (0, 0) at centre − w − h,
// (1, 0) at + w − h, (1, 1) at + w + h, (0, 1) at − w + h; a flip mirrors
// its texture coordinate (s becomes 1 − s, t 1 − t).
float* PutQuad(float* at, const Vector3f& centre, const Vector3f& w, const Vector3f& h, const Vector3f& normal,
               bool flip_s = false, bool flip_t = false);

// Draws the buffer's vertices as quads; the client arrays are put back
// after, so the mesh's indices never meet the buffer. Nothing for none.
void DrawQuads(DrawingSeam& seam, const float* buffer, int32_t vertices);

// A mesh's distinct points and the buffer of a fixed number of quads per
// point built on them; the buffer is sized again whenever the points are.
class PointQuads {
 public:
  explicit PointQuads(int32_t quads_per_point) : quadsPerPoint_(quads_per_point) {}

  // The points of the mesh, rebuilt when its vertices changed, and a buffer
  // that fits them; true when the points were built.
  bool Refresh(const Geometry& mesh);
  // A buffer for the points as they are.
  void Allocate();
  // Draws what the buffer holds; nothing before the first refresh.
  void Draw(DrawingSeam& seam) const { DrawQuads(seam, buffer_.data(), vertexCount_); }

  DistinctPointList& Points() { return points_; }
  const DistinctPointList& Points() const { return points_; }
  float* Data() { return buffer_.data(); }
  const std::vector<float>& Buffer() const { return buffer_; }
  int32_t VertexCount() const { return vertexCount_; }

 private:
  int32_t quadsPerPoint_;
  DistinctPointList points_;
  std::vector<float> buffer_;
  bool allocated_ = false;
  int32_t vertexCount_ = 0;
};

}  // namespace billboard_quads
