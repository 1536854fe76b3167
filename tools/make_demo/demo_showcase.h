// What the demo's showcase act stores, shared with the end-to-end test that
// checks the captured frames against it.
#pragma once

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

}  // namespace demo_showcase
