/*
 * Linear search over a caller's list: among 800x600, 1024x768 and 1280x1024 at the asked depth,
 * 1000x700 answers index 1.
 */
#include "platform/display_modes.h"

#include <cstddef>

namespace platform {

int find_display_mode(const std::vector<DisplayMode>& modes, int width, int height, int bits_per_pixel) {
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const DisplayMode& m = modes[i];
    if (m.bits_per_pixel == bits_per_pixel && m.width >= width && m.height >= height) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform
