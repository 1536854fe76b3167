// The animated scene: three rows of moving objects, row k in the plane
// y = -k·kAnimationRowSpacing before a camera node of its own (cameras
// first, in row order, so that the scene player's "Camera" k shows row k).
// Every track's keys lie in seconds of the scene's time; each row moves
// within its own span, kAnimationRowSeconds long, from row k·kAnimationRowSeconds.
#pragma once
#include <cstdint>
#include <string>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_scene/moving_scene.h"
#include "tools/make_scene/scene_builders.h"

class FloatVindController;
class Node;
class Spatial;

namespace make_scene {

inline constexpr float kAnimationCameraZ = 7.0f;
inline constexpr float kAnimationRowSpacing = 10.0f;
inline constexpr float kAnimationRowSeconds = 4.0f;

// Every camera drifts across its row on a key track: it stands at its rest
// (kAnimationCameraZ in front of the row's origin) at each of these times
// (seconds of the scene, ascending; at least one within each row's span),
// and between two rests, and before a row's first and after its last,
// swings out to the rest plus or minus kAnimationDrift, the sign turning at
// each swing, scaled down for rests closer than kAnimationFullSwingSeconds.
inline constexpr float kAnimationRestTimes[] = {0.5f, 2.0f, 2.5f, 3.25f, 3.75f, 4.5f,
                                                6.0f, 7.5f, 8.5f, 9.0f, 11.0f, 11.5f};
inline constexpr Vector3f kAnimationDrift{1.8f, 0.6f, 1.5f};
inline constexpr float kAnimationFullSwingSeconds = 1.5f;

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

// The effects row: along its middle the point-effects scene's three cubes,
// billboards on the left one's corners (their size on a track), spikes on
// the middle one's (their angle on a track) and a circling billboard with a
// trail on the right one.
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

// Above the cubes, left to right: flares fading along their thread and a
// curve morph; below them a relief of the row's picture whose height
// follows a track, metaballs whose centres follow tracks and a quad showing
// the picture scrolled by a translate track. Each stands at its point of
// the row, clear of the others and of the points where the act's capture
// test looks for first-act drawing; the effects without a surface of their
// own sit on holder meshes.
inline constexpr float kEffectsTopY = 2.1f, kEffectsBottomY = -2.0f;

// Two balls, lit from straight in front, move together along x and merge.
inline constexpr const char* kEffectsBlobsName = "Moving blobs";
inline constexpr Vector3f kEffectsBlobsAt{-0.1f, kEffectsBottomY, 0.0f};
inline constexpr float kEffectsBlobRadius = 0.28f;
// The grid: its extent and cells along x, y and z (a twentieth of a unit
// each).
inline constexpr Vector3f kEffectsBlobGrid{1.8f, 1.0f, 1.0f};
inline constexpr int32_t kEffectsBlobCells[3] = {36, 20, 20};
inline constexpr const char* kEffectsBlobTracks[2] = {"Left blob x", "Right blob x"};
inline constexpr ScalarKeyS kEffectsBlobCentres[2][2] = {{{8.0f, -0.5f}, {11.0f, -0.15f}},
                                                         {{8.0f, 0.5f}, {11.0f, 0.15f}}};
// Mostly emissive: the face towards the lamp shows emissive + diffuse x
// intensity, the rest shades a little darker.
inline constexpr LitLookS kEffectsBlobLook{{0.5f, 0.15f, 0.45f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.1f, 0.3f},
                                           {0.0f, 0.0f, 0.0f},   {1.0f, 1.0f, 1.0f}, 0.5f};

// One thread of flares from kEffectsFlaresFrom along +x, blended over what
// lies behind. The alpha track's keys span the thread: a flare's alpha
// falls from the first key's value at the start to the second's at the end.
inline constexpr const char* kEffectsFlaresName = "Fading flares";
inline constexpr const char* kEffectsFlareAlphaTrack = "Flare alpha";
inline constexpr Vector3f kEffectsFlaresFrom{-1.7f, kEffectsTopY, 0.0f};
inline constexpr float kEffectsFlareLength = 2.4f;
inline constexpr float kEffectsFlareSize = 0.3f;
// How far the flares swing off the thread, up or down and in depth.
inline constexpr float kEffectsFlareSpread = 0.25f;
inline constexpr float kEffectsFlareSpeed = 0.6f;
inline constexpr int32_t kEffectsFlareCount = 16;
inline constexpr ColorRGB kEffectsFlareColor{1.0f, 0.85f, 0.3f};
inline constexpr ScalarKeyS kEffectsFlareAlphas[] = {{8.0f, 1.0f}, {12.0f, 0.0f}};

// A strip passing through three random curves of a flat box as its morph
// value runs from 0 to 2.
inline constexpr const char* kEffectsMorphName = "Curve morph";
inline constexpr const char* kEffectsMorphTrack = "Morph";
inline constexpr Vector3f kEffectsMorphAt{2.75f, kEffectsTopY, 0.0f};
inline constexpr Vector3f kEffectsMorphBox{1.6f, 1.0f, 0.2f};
inline constexpr int32_t kEffectsMorphCurves = 3;
inline constexpr int32_t kEffectsMorphSegments = 4;
inline constexpr int32_t kEffectsMorphSeed = 7;
inline constexpr int32_t kEffectsMorphSamples = 48;
inline constexpr float kEffectsMorphLineWidth = 3.0f;
inline constexpr ColorRGB kEffectsMorphColor{0.3f, 1.0f, 0.6f};
inline constexpr ScalarKeyS kEffectsMorphKeys[] = {{8.0f, 0.0f}, {12.0f, 2.0f}};

// The row's picture: four columns of colour, rows top down; its alpha falls
// towards the row's middle, so the relief's taller cells lie outwards and
// hide no lower one's top.
inline constexpr const char* kEffectsPictureFile = "relief.png";
inline constexpr int32_t kEffectsPictureSide = 4;
inline constexpr uint8_t kEffectsColumnColours[4][3] = {{230, 60, 50}, {240, 200, 40}, {60, 190, 90}, {50, 90, 220}};
struct EffectsPictureS {
  uint8_t rgba[kEffectsPictureSide][kEffectsPictureSide][4];
};
constexpr EffectsPictureS MakeEffectsPicture() {
  EffectsPictureS picture{};
  for (int r = 0; r < kEffectsPictureSide; ++r)
    for (int c = 0; c < kEffectsPictureSide; ++c) {
      for (int k = 0; k < 3; ++k) picture.rgba[r][c][k] = kEffectsColumnColours[c][k];
      picture.rgba[r][c][3] = uint8_t(255 - 40 * (r + c));
    }
  return picture;
}
inline constexpr EffectsPictureS kEffectsPicture = MakeEffectsPicture();
inline constexpr PictureTexelsS kEffectsPictureTexels{kEffectsPictureSide, kEffectsPictureSide,
                                                      &kEffectsPicture.rgba[0][0][0], 4};

// The relief: a cell per pixel over kEffectsReliefSize, a full alpha as
// high as the height track says.
inline constexpr const char* kEffectsReliefName = "Picture relief";
inline constexpr const char* kEffectsReliefHeightTrack = "Relief height";
inline constexpr Vector3f kEffectsReliefAt{-1.75f, kEffectsBottomY, 0.0f};
inline constexpr float kEffectsReliefSize = 1.2f;
inline constexpr ScalarKeyS kEffectsReliefHeights[] = {{8.0f, 0.1f}, {11.0f, 0.5f}};
// The cells take their colours as ambient and diffuse: a top, facing the
// lamp, shows its pixel's colour, a side 0.3 of it.
inline constexpr LitLookS kEffectsReliefLook{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                                             {0.3f, 0.3f, 0.3f}, {1.0f, 1.0f, 1.0f}, 0.7f};

// The quad showing the picture wrapped along s, its texture moved along s
// by the translate track.
inline constexpr const char* kEffectsScrollQuadName = "Scrolled picture";
inline constexpr const char* kEffectsScrollName = "Picture scroll";
inline constexpr const char* kEffectsScrollTrack = "Scroll s";
inline constexpr Vector3f kEffectsScrollAt{1.35f, kEffectsBottomY, 0.0f};
inline constexpr float kEffectsScrollSize = 1.2f;
inline constexpr ScalarKeyS kEffectsScrollKeys[] = {{8.0f, 0.0f}, {12.0f, 0.5f}};

// The holder mesh of the effect of that name.
inline std::string EffectsHolderName(const char* effect) { return std::string(effect) + " holder"; }
// A linear float track of the keys, published under the name, on the
// parameter ID of the object it is attached to.
FloatVindController* FloatTrack(const char* name, int32_t param_id, const ScalarKeyS (&keys)[2]);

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
