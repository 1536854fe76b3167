// The animated scene: three rows of moving objects, row k in the plane
// y = -k·kAnimationRowSpacing before a camera node of its own (cameras
// first, in row order, so that the scene player's "Camera" k shows row k).
// Every track's keys lie in seconds of the scene's time; each row moves
// within its own span, kAnimationRowSeconds long, from row k·kAnimationRowSeconds.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_scene/moving_scene.h"

class Node;
class Spatial;

namespace make_scene {

inline constexpr float kAnimationCameraZ = 7.0f;
inline constexpr float kAnimationRowSpacing = 10.0f;
inline constexpr float kAnimationRowSeconds = 4.0f;

// The timeline row: the lit cube, the quaternion bar and the morphing square
// (the turning-morph scene's, where that scene puts them).
inline constexpr const char* kTimelineCubeName = "Timeline cube";
inline constexpr const char* kTimelineMaterialName = "Timeline cube material";
inline constexpr const char* kTimelineColourTrack = "Colour";
inline constexpr const char* kTimelineShownTrack = "Shown";
inline constexpr Vector3f kTimelineCubeAt{-3.0f, 0.0f, 0.0f};
inline constexpr float kTimelineCubeSize = 1.0f;
// The scene's own colour keys (linear); the demo re-keys them.
struct ColourKeyS {
  float seconds;
  ColorRGB color;
};
inline constexpr ColourKeyS kTimelineColours[] = {{0.0f, {0.3f, 0.6f, 0.9f}}, {2.0f, {0.9f, 0.2f, 0.1f}}};
// The cube is hidden within this span (a hold track in boolean style).
inline constexpr float kTimelineHiddenFrom = 3.0f, kTimelineHiddenTo = 3.5f;

// A quad moved by a Vector3 track and turned by an Euler compound between
// the two poses (the moving-quads scene's pair, at its key times).
inline constexpr const char* kTimelineMovingName = "Moving quad";
inline constexpr ColorRGB kTimelineMovingColor{0.6f, 0.3f, 1.0f};
inline constexpr MovingPoseS kTimelineMovingPoses[2] = {{{-0.5f, -2.0f, 0.0f}, 0.0f, 1.0f},
                                                        {{1.0f, -2.0f, 0.0f}, HALF_PI, 1.0f}};

// The deformers row: the skinned grid, the IK arm and the moving point, in
// the content frames of their make_scene scenes, placed at these points.
inline constexpr Vector3f kDeformSkinAt{-2.8f, 0.0f, 0.0f};
inline constexpr Vector3f kDeformArmAt{-1.0f, -1.0f, 0.0f};
inline constexpr Vector3f kDeformPointAt{2.0f, 0.0f, 0.0f};
inline constexpr int32_t kDeformArmIterations = 32;
// The arm's target (relative to the arm's root) moves linearly from the
// first key to the second, in scene seconds, on a Vector3 track.
struct TargetKeyS {
  float seconds;
  Vector3f at;
};
inline constexpr TargetKeyS kDeformTargetKeys[] = {{5.0f, {1.0f, 1.0f, 0.0f}}, {7.0f, {1.5f, -0.5f, 0.0f}}};
// The skin's turn and the point's motion start with the row.
inline constexpr float kDeformStart = 4.0f;
inline constexpr float kDeformPointSpeed = 0.125f;

// The effects row: the point-effects scene's three cubes, billboards on the
// left one's corners (their size on a track), spikes on the middle one's
// (their angle on a track) and a circling billboard with a trail on the
// right one.
inline constexpr const char* kEffectsBillboardsName = "Corner billboards";
inline constexpr const char* kEffectsBillboardSizeTrack = "Billboard width";
inline constexpr const char* kEffectsBillboardHeightTrack = "Billboard height";
inline constexpr const char* kEffectsSpikesName = "Corner spikes";
inline constexpr const char* kEffectsSpikesAngleTrack = "Spike angle";
struct ScalarKeyS {
  float seconds, value;
};
inline constexpr ScalarKeyS kEffectsBillboardSizes[] = {{8.0f, 0.2f}, {10.0f, 0.45f}};
inline constexpr ScalarKeyS kEffectsSpikeAngles[] = {{8.0f, 0.0f}, {12.0f, 90.0f}};

CountedRef<Spatial> TimelineRow();
CountedRef<Spatial> DeformersRow();
CountedRef<Spatial> EffectsRow();
struct AnimationRowS {
  const char* camera;
  CountedRef<Spatial> (*build)();
};
inline constexpr AnimationRowS kAnimationRows[] = {
    {"Timeline", &TimelineRow}, {"Deformers", &DeformersRow}, {"Effects", &EffectsRow}};
inline constexpr int kAnimationRowCount = sizeof kAnimationRows / sizeof kAnimationRows[0];

// The rows under their cameras, with a root depth test and no culling.
CountedRef<Node> AnimationScene();

}  // namespace make_scene
