// What the demo's animation act stores, shared with the end-to-end test that
// checks the captured frames against it.
#pragma once
#include "engine/model/value_types.h"
#include "tools/make_scene/animation_scene.h"

namespace demo_animation {

// "Camera" k, the camera of the animation scene's row k, holds from
// k·kRowSeconds into the act to the next row's cut.
inline constexpr double kRowSeconds = make_scene::kAnimationRowSeconds;
inline constexpr int kRows = make_scene::kAnimationRowCount;

// The composition's own keys (seconds into the act), set over those the
// scene published: the timeline cube's diffuse colour, linear between
// them, the billboards' width and height, the relief's height scale and the
// picture's scroll along s. They stand at the scene's own key times: a key
// the composition adds between them would not be linear.
struct ColourKeyS {
  double seconds;
  ColorC color;
};
inline const ColourKeyS kCubeColours[] = {{0.0, {0.2f, 0.8f, 0.4f, 1.0f}}, {2.0, {1.0f, 0.6f, 0.0f, 1.0f}}};
struct FloatKeyS {
  double seconds;
  float value;
};
inline constexpr FloatKeyS kBillboardSizes[] = {{8.0, 0.2f}, {10.0, 0.5f}};
inline constexpr FloatKeyS kReliefHeights[] = {{8.0, 0.15f}, {11.0, 0.6f}};
inline constexpr FloatKeyS kScrollKeys[] = {{8.0, 0.0f}, {12.0, 1.0f}};
constexpr bool AtTheScenesTimes(const FloatKeyS (&ours)[2], const make_scene::ScalarKeyS (&scenes)[2]) {
  return ours[0].seconds == scenes[0].seconds && ours[1].seconds == scenes[1].seconds;
}
static_assert(AtTheScenesTimes(kBillboardSizes, make_scene::kEffectsBillboardSizes) &&
              AtTheScenesTimes(kReliefHeights, make_scene::kEffectsReliefHeights) &&
              AtTheScenesTimes(kScrollKeys, make_scene::kEffectsScrollKeys));

// Times in the act the capture test reads, at least two in each row: the
// cameras' rests, where each camera frames its row straight on.
inline constexpr const auto& kCaptureTimes = make_scene::kAnimationRestTimes;

}  // namespace demo_animation
