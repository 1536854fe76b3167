// The animated lit scene: make_scene's lit quad driven by two timeline
// controllers linked to the player. Its material, named
// kAnimatedMaterialName, has a colour track named kDiffuseTrackName with
// linear keys kDiffuseKeys on its diffuse colour; the quad (the lit quad's
// name, "Lit quad") has a hold track named kShownTrackName in boolean style
// on its visible flag: shown from 0 s, hidden from kHiddenFrom seconds. The
// key times sit on the player's tick quantum at 120 beats per minute.
#pragma once
#include <cstdint>
#include <memory>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

class Node;

namespace make_scene {

// The material's parameter ID of its diffuse colour.
inline constexpr int32_t kDiffuseId = 1074;

// A timeline controller of that kind on the member under the parameter ID,
// exposed and linked to the player, so that its keys become a parameter's
// track in the composition.
template <class C>
C* TimelineTrack(const char* name, int32_t param_id, int32_t key_type, std::unique_ptr<RawKeys> keys) {
  auto* controller = new C;
  controller->SetName(name);
  controller->SetParamID(param_id);
  controller->SetKeyType(key_type);
  controller->SetExposed(1);
  controller->SetPlayerLink(1);
  controller->SetRawKeys(std::move(keys));
  return controller;
}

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

// The rolled target camera: a TARGET camera (field of view 60, clip 1 to
// 100, view axis 2 with the view flip) at kRollCameraAt whose target node
// stands at kRollTargetAt, so that it looks away from the target, at +y;
// a hold track named kRollTrackName keeps its roll at kRollDegrees. Three
// quads of edge kRollMarkerSize in the y = 0 plane face the camera, one per
// entry of kRollMarkers.
inline constexpr const char* kRollTrackName = "Roll";
inline constexpr float kRollDegrees = 30.0f;
inline constexpr Vector3f kRollCameraAt{0.0f, -5.0f, 0.0f};
inline constexpr Vector3f kRollTargetAt{0.0f, -10.0f, 0.0f};
inline constexpr float kRollMarkerSize = 0.6f;
struct RollMarkerS {
  Vector3f at;
  ColorRGB color;
};
inline constexpr RollMarkerS kRollMarkers[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                                               {{1.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                                               {{0.0f, 0.0f, 1.2f}, {0.0f, 1.0f, 0.0f}}};
CountedRef<Node> RolledTargetCameraScene();

}  // namespace make_scene
