/*
 * Builds textured quads as interleaved vertices and draws them. An effect refreshes its points,
 * takes a facing frame from the model-view matrix, writes quads through the moving pointer and
 * then draws the buffer.
 */
#include "scenegraph/effects/billboard_quads.h"

#include <cmath>

#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/drawing_seam.h"

namespace billboard_quads {

FacingFrame FacingFrameOf(const float* m, float roll_degrees) {
  FacingFrame frame;
  frame.right = Vector3f(m[0], m[4], m[8]);
  frame.up = Vector3f(m[1], m[5], m[9]);
  // Taken before the roll, which turns about this axis and so leaves it unchanged. An identity
  // matrix gives (0, 0, 1).
  frame.facing = Vector3f::NormalizedCross(frame.right, frame.up);
  if (roll_degrees != 0.0f) {
    const Matrix3f turn = TurnAbout(frame.facing, roll_degrees);
    frame.right = turn.MultiplyVector(frame.right);
    frame.up = turn.MultiplyVector(frame.up);
  }
  return frame;
}

Matrix3f TurnAbout(const Vector3f& axis, float degrees) {
  const float half = degrees * 0.01745329252f * 0.5f;
  return Quaternion(std::cos(half), axis * std::sin(half)).ToMatrix3();
}

float* PutVertex(float* at, float s, float t, const Vector3f& normal, const Vector3f& position) {
  at[0] = s;
  at[1] = t;
  at[2] = normal.x;
  at[3] = normal.y;
  at[4] = normal.z;
  at[5] = position.x;
  at[6] = position.y;
  at[7] = position.z;
  return at + kFloatsPerVertex;
}

float* PutQuad(float* at, const Vector3f& centre, const Vector3f& w, const Vector3f& h, const Vector3f& normal,
               bool flip_s, bool flip_t) {
  // With flip_s, s0 is 1 and s1 is 0; the positions stay as they are.
  const float s0 = flip_s ? 1.0f : 0.0f, s1 = 1.0f - s0, t0 = flip_t ? 1.0f : 0.0f, t1 = 1.0f - t0;
  at = PutVertex(at, s0, t0, normal, centre - w - h);
  at = PutVertex(at, s1, t0, normal, centre + w - h);
  at = PutVertex(at, s1, t1, normal, centre + w + h);
  return PutVertex(at, s0, t1, normal, centre - w + h);
}

void DrawQuads(DrawingSeam& seam, const float* buffer, int32_t vertices) {
  if (buffer == nullptr || vertices <= 0) return;
  // Saved first, because InterleavedArrays changes both the array pointers and which arrays are
  // enabled.
  seam.PushClientAttributes(DrawingSeam::kClientVertexArrayBit);
  seam.InterleavedArrays(DrawingSeam::kT2F_N3F_V3F, 0, buffer);
  seam.DrawArrays(DrawingSeam::kQuads, 0, vertices);
  seam.PopClientAttributes();
}

bool PointQuads::Refresh(const Geometry& mesh) {
  const bool built = points_.Refresh(mesh);
  // The first call allocates even when the points report no rebuild.
  if (built || !allocated_) Allocate();
  return built;
}

void PointQuads::Allocate() {
  // Two quads on each of 3 points make 24 vertices, or 192 floats. Reassigning may move the
  // buffer, so pointers from Data() must be fetched again.
  vertexCount_ = 4 * quadsPerPoint_ * points_.Size();
  buffer_.assign(static_cast<size_t>(vertexCount_) * kFloatsPerVertex, 0.0f);
  allocated_ = true;
}

}  // namespace billboard_quads
