// What the demo's showcase act stores, shared with the end-to-end test that
// checks the captured frames against it.
#pragma once
#include "tools/make_scene/showcase_scene.h"

namespace demo_showcase {

// "Camera" holds each camera from its time (seconds into the act) to the
// next one's: the first row near, then far, so that the level of detail
// switches; the second row straight on, then its billboard from the side.
struct CutS {
  double seconds;
  int camera;
};
inline constexpr int kNearCamera = 0, kFarCamera = 1, kLitCamera = 2, kSideCamera = 3;
inline constexpr CutS kCuts[] = {{0, kNearCamera}, {3, kFarCamera}, {6, kLitCamera}, {9, kSideCamera}};
// Each camera moves through its hold on the scene's own tracks.
constexpr bool HoldsMatch() {
  for (int i = 0; i < 4; ++i)
    if (kCuts[i].seconds != i * make_scene::kShowcaseHoldSeconds) return false;
  return true;
}
static_assert(HoldsMatch(), "each cut where the scene's camera holds start");

}  // namespace demo_showcase
