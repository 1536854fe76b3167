// The moving quads: two quads of edge kMovingQuadSize in front of a camera
// at (0, 0, kMovingCameraZ) (field of view 60, clip 1 to 100), wound to face
// the scene player's camera. The first follows a Vector3 track on its local
// translation and an Euler compound (order 0, its Z sub-track keyed) on its
// local rotation, all linear; the second follows a keyframe controller over
// [kMovingKeyTimes[0], kMovingKeyTimes[1]] with one shared time array. Each
// is keyed at the two times to the poses of its table; both turn about z.
#pragma once
#include <initializer_list>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/vector3f.h"

class Node;
class TriMesh;

namespace make_scene {

struct MovingPoseS {
  Vector3f translate;
  // Radians about z.
  float angle;
  float scale;
};

inline constexpr float kMovingCameraZ = 6.0f;
inline constexpr float kMovingQuadSize = 1.5f;
inline constexpr float kMovingKeyTimes[2] = {0.0f, 2.0f};
inline constexpr ColorRGB kVindQuadColor{1.0f, 0.5f, 0.0f};
inline constexpr ColorRGB kKeyframeQuadColor{0.0f, 0.75f, 1.0f};
inline constexpr MovingPoseS kVindPoses[2] = {{{-2.0f, -0.75f, 0.0f}, 0.0f, 1.0f}, {{-1.75f, 0.75f, 0.0f}, HALF_PI, 1.0f}};
inline constexpr MovingPoseS kKeyframePoses[2] = {{{2.0f, 0.75f, 0.0f}, 0.0f, 1.0f},
                                                  {{1.75f, -0.5f, 0.0f}, -HALF_PI, 1.5f}};

// The pose between the two keys at seconds, clamped to the keys: the
// translation and scale lerped, the angle too (as the slerp between the two
// turns about z goes).
MovingPoseS MovingPoseAt(const MovingPoseS (&poses)[2], float seconds);

// One quad driven to the poses by the Vind pair (scale stays 1), or by a
// keyframe controller.
CountedRef<TriMesh> VindPairQuad(const char* name, const MovingPoseS (&poses)[2], const ColorRGB& color);
CountedRef<TriMesh> KeyframeQuad(const char* name, const MovingPoseS (&poses)[2], const ColorRGB& color);
// A quad standing still at the pose.
CountedRef<TriMesh> PosedQuad(const char* name, const MovingPoseS& pose, const ColorRGB& color);

// The camera and the quads.
CountedRef<Node> MovingQuadsAround(std::initializer_list<TriMesh*> quads);
CountedRef<Node> MovingQuadsScene();

}  // namespace make_scene
