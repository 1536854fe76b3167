// What keeps the demo's camera holds alive: key tracks that move a node
// along a path or turn it about an axis, and a chequered backdrop behind a
// row, so that a camera's move reads across the whole frame.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

class Spatial;
class TriMesh;

namespace make_scene {

// Where a node stands (its local translation) at seconds of the scene.
struct PathKeyS {
  float seconds;
  Vector3f at;
};
// A linear track of the keys on the node's local translation, linked to the
// player and exposed, so that the composition carries it; the node starts
// at the first key.
void FollowPath(Spatial* node, const char* track, const std::vector<PathKeyS>& keys);

// How far a node is turned about its axis (degrees) at seconds of the scene.
struct TurnKeyS {
  float seconds;
  float degrees;
};
// A linear rotation track of the keys on the node's local rotation, about
// the axis, linked and exposed as FollowPath's; the node starts at the
// first key.
void TurnOnTrack(Spatial* node, const char* track, const Vector3f& axis, const std::vector<TurnKeyS>& keys);
// The same for turns given whole.
struct RotationKeyS {
  float seconds;
  Quaternion turn;
};
void RotateOnTrack(Spatial* node, const char* track, const std::vector<RotationKeyS>& keys);

// A wall in the plane z = at.z facing +z, drawn from both sides, x within
// at.x +- half_width, y from at.y - height to at.y (its top edge), in
// square cells of edge cell alternating kBackdropColors.
inline const ColorRGB kBackdropColors[2] = {{0.16f, 0.19f, 0.25f}, {0.23f, 0.27f, 0.34f}};
CountedRef<TriMesh> Backdrop(const char* name, const Vector3f& at, float half_width, float height, float cell);
// The backdrop's colour at a point of its plane.
const ColorRGB& BackdropColorAt(const Vector3f& at, float half_width, float cell, const Vector3f& point);

}  // namespace make_scene
