// The turning-morph scene: make_scene's tracks that keep a player-side track
// of their own. A bar (a quad of edge 1 stretched by kBarScale) at kBarAt
// turns about z by a linked quaternion track on its rotation; a square of
// edge kSquareSize at kSquareAt morphs between its own corners and a
// diamond by a linked morph track weighing the two targets. Camera at
// (0, 0, kTurningCameraZ), field of view 60. The key times sit on the
// player's tick quantum at 120 beats per minute.
#pragma once
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

class Node;
class TriMesh;

namespace make_scene {

inline constexpr const char* kBarName = "Bar";
inline constexpr const char* kSquareName = "Morphing square";
inline constexpr float kTurningCameraZ = 5.0f;
inline constexpr Vector3f kBarAt{-1.1f, 0.0f, 0.0f};
inline constexpr Vector3f kBarScale{1.6f, 0.3f, 1.0f};
inline const ColorRGB kBarColor{1.0f, 0.55f, 0.1f};
inline constexpr Vector3f kSquareAt{1.2f, 0.0f, 0.0f};
inline constexpr float kSquareSize = 1.0f;
inline constexpr float kDiamondReach = 0.75f;
inline const ColorRGB kSquareColor{0.2f, 0.9f, 0.8f};
// Key times in seconds: the bar turns a quarter by the second key and a
// half by the third; the square is all square, all diamond, then half way.
inline constexpr float kTurningKeyTimes[3] = {0.0f, 2.0f, 4.0f};

// The bar and the square with their tracks, where the scene puts them.
CountedRef<TriMesh> TurningBar();
CountedRef<TriMesh> MorphingSquare();
CountedRef<Node> TurningMorphScene();

}  // namespace make_scene
