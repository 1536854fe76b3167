// Scenes of the skin, IK and point controllers, each in the surfaces' frame
// (make_scene::SurfacesAround: the camera "Camera" on +z, the content in the
// node "Surfaces" at kSurfacesNodeAt, faces drawn from both sides).
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/vector3f.h"

class Node;

namespace make_scene {

// The skinned grid: GridQuad's white square of edge kSkinGridSize in
// kSkinGridCells x kSkinGridCells cells, skinned to the bone "Root bone" at
// kRootBoneAt and its child "Tip bone" at kTipBoneAt (content frame). Columns
// left of x = 0 follow the root bone, the column on x = 0 both at 0.5, those
// right of it the tip bone; each offset is the vertex less its bone's place.
// A keyframe controller turns the tip bone about z from 0 at 0 s to
// kTipTurn radians at kTipTurnSeconds, linearly in angle.
inline constexpr float kSkinGridSize = 2.0f;
inline constexpr int kSkinGridCells = 4;
inline constexpr Vector3f kRootBoneAt{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3f kTipBoneAt{0.0f, 0.0f, 0.0f};
inline constexpr float kTipTurn = HALF_PI;
inline constexpr float kTipTurnSeconds = 2.0f;
// SkinnedGrid is the content alone, in the content frame; so are IKArm and
// MovingPoint below.
CountedRef<Node> SkinnedGrid();
CountedRef<Node> SkinnedGridScene();

// The IK arm: joints "J0" at the content origin, "J1" and the effector "J2"
// each kArmLink further along x, J0 and J1 turning about z, solved end to
// root (one iteration) toward the node "Target" at kArmTarget. J2 holds a
// square marker of edge kArmMarkerSize in kArmMarkerColor. J0 and J1 each
// hold their link, a bar of kArmLinkWidth in kArmLinkColor from the joint
// to the next one (reaching kArmLinkWidth / 2 past both), drawn before what
// the joint carries on, so that it follows its joint's turn and the marker
// lies over it; the target holds a square of edge kArmTargetSize in
// kArmTargetColor, which the marker covers but its rim once the arm reaches it.
inline constexpr float kArmLink = 1.0f;
inline constexpr Vector3f kArmTarget{1.0f, 1.0f, 0.0f};
inline constexpr float kArmMarkerSize = 0.3f;
inline constexpr ColorRGB kArmMarkerColor{1.0f, 0.8f, 0.1f};
inline constexpr float kArmLinkWidth = 0.12f;
inline constexpr ColorRGB kArmLinkColor{0.9f, 0.9f, 0.95f};
inline constexpr float kArmTargetSize = 0.45f;
inline constexpr ColorRGB kArmTargetColor{0.9f, 0.1f, 0.2f};
// The arm alone solves with that many iterations a frame.
CountedRef<Node> IKArm(int32_t iterations = 1);
CountedRef<Node> IKArmScene();

// The moving point: a square of edge kPointQuadSize in kPointQuadColor and a
// point set sharing its vertex container; the point controller (times
// clamped to 0 .. kPointSeconds) moves vertex kMovedVertex, the square's
// upper right corner, along +x at kPointSpeed per second.
inline constexpr float kPointQuadSize = 2.0f;
inline constexpr ColorRGB kPointQuadColor{0.2f, 0.9f, 0.3f};
inline constexpr int kMovedVertex = 2;
inline constexpr float kPointSpeed = 0.5f;
inline constexpr float kPointSeconds = 10.0f;
CountedRef<Node> MovingPoint();
CountedRef<Node> MovingPointScene();

}  // namespace make_scene
