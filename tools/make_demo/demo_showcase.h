// What the demo's showcase layer stores, shared with the end-to-end test that
// checks the captured frames against it.
#pragma once

namespace demo_showcase {

// The layer's rectangle in layout units (y up): a strip along the top edge,
// right of the free corner, above the plasma's reach and left of the
// picture's; the scene player scissors its drawing to it.
inline constexpr float kCentreX = 258, kCentreY = 560;
inline constexpr float kWidth = 376, kHeight = 72;

// "Camera" holds each camera from its time (seconds) to the next one's.
struct CutS {
  double seconds;
  int camera;
};
inline constexpr int kNearCamera = 0, kFarCamera = 1, kLitCamera = 2;
inline constexpr CutS kCuts[] = {{0, kNearCamera}, {6, kFarCamera}, {11, kLitCamera}};

}  // namespace demo_showcase
