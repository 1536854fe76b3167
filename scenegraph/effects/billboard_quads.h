// What the effects that put textured quads on mesh points share: the
// interleaved vertex layout (texture s, t, normal, position: 8 floats), the
// camera-facing frame read from the model-view matrix, the turn about an
// axis, and the draw of such a buffer that leaves the client arrays as the
// mesh draw set them.
#pragma once
#include <cstdint>

#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/vector3f.h"

class DrawingSeam;

namespace billboard_quads {

constexpr int32_t kFloatsPerVertex = 8;
constexpr int32_t kFloatsPerQuad = 4 * kFloatsPerVertex;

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
// (1, 0) at + w − h, (1, 1) at + w + h, (0, 1) at − w + h.
float* PutQuad(float* at, const Vector3f& centre, const Vector3f& w, const Vector3f& h, const Vector3f& normal);

// Draws the buffer's vertices as quads; the client arrays are put back
// after, so the mesh's indices never meet the buffer. Nothing for none.
void DrawQuads(DrawingSeam& seam, const float* buffer, int32_t vertices);

}  // namespace billboard_quads
