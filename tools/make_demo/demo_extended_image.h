// Where the demo's echoed square turns, shared with the end-to-end test.
#pragma once

namespace demo_extended_image {

// Its centre in layout units (y up); no copy reaches farther than kReach.
inline constexpr float kCentreX = 150, kCentreY = 150;
inline constexpr float kReach = 80;

}  // namespace demo_extended_image
