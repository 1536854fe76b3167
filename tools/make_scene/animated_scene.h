// The animated lit scene: make_scene's lit quad driven by two timeline
// controllers linked to the player. Its material, named
// kAnimatedMaterialName, has a colour track named kDiffuseTrackName with
// linear keys kDiffuseKeys on its diffuse colour; the quad (the lit quad's
// name, "Lit quad") has a hold track named kShownTrackName in boolean style
// on its visible flag: shown from 0 s, hidden from kHiddenFrom seconds. The
// key times sit on the player's tick quantum at 120 beats per minute.
#pragma once
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"

class Node;

namespace make_scene {

inline constexpr const char* kAnimatedMaterialName = "Quad material";
inline constexpr const char* kDiffuseTrackName = "Diffuse";
inline constexpr const char* kShownTrackName = "Shown";
inline constexpr const char* kAnimatedQuadName = "Lit quad";
struct DiffuseKeyS {
  float seconds;
  ColorRGB color;
};
inline constexpr DiffuseKeyS kDiffuseKeys[] = {{0.0f, {1.0f, 0.0f, 0.0f}}, {2.0f, {0.0f, 0.0f, 1.0f}}};
inline constexpr float kHiddenFrom = 3.0f;

CountedRef<Node> AnimatedLitQuadScene();

}  // namespace make_scene
