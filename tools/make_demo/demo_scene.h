// Where the demo's nested composition shows, shared with the end-to-end test
// that checks the captured frames against it.
#pragma once

namespace demo_scene {

// Active from kStart to kEnd seconds; its layout of kNestedWidth x
// kNestedHeight in kNestedColor, shown centred on (kCentreX, kCentreY)
// (layout units, y up), its scale growing evenly from kScaleFrom to kScaleTo.
inline constexpr double kStart = 2.0;
inline constexpr double kEnd = 14.0;
inline constexpr int kNestedWidth = 640;
inline constexpr int kNestedHeight = 480;
inline constexpr float kNestedColor[3] = {0.0f, 0.1f, 0.3f};
inline constexpr float kCentreX = 680, kCentreY = 110;
inline constexpr float kScaleFrom = 0.25f, kScaleTo = 0.3f;
// Drawn as lines from kLinesFrom to kLinesTo seconds.
inline constexpr double kLinesFrom = 6.0, kLinesTo = 12.0;

}  // namespace demo_scene
