/*
 * Works out each point's texture coordinates from the settings and the time alone, keeping nothing
 * between calls. The rotated position feeds the warp, and the ripple then scales the warped
 * result.
 */
#include "plugins/plasma/plasma_grid.h"

#include <cmath>

namespace plasma {

void compute_grid(const DistortionS& d, int t, GridS* grid) {
  // A float division, so the plasma moves smoothly between beats.
  const float time = static_cast<float>(t) / 128.0f;
  // Cosine and sine swing at separate speeds, so this is a pure rotation only when both angles
  // agree; otherwise the image also shears or stretches.
  const float c = std::cos(d.rotation_amount * std::sin(0.1f * time * d.rotation_sx));
  const float s = std::sin(d.rotation_amount * std::sin(0.1f * time * d.rotation_sy));
  for (int j = 0; j < kGridRows; ++j) {
    const float y = static_cast<float>(j) / static_cast<float>(kGridRows - 1);
    for (int i = 0; i < kGridColumns; ++i) {
      const float x = static_cast<float>(i) / static_cast<float>(kGridColumns - 1);
      const float dx = x - d.rotation_cx, dy = y - d.rotation_cy;
      const float rx = dx * c - dy * s + d.rotation_cx;
      const float ry = dx * s + dy * c + d.rotation_cy;
      const float ux = (rx - d.warp_cx) * (1 + d.warp_ax * std::sin(ry * d.warp_fx + time * d.warp_sx)) + d.warp_cx;
      // Takes the already warped ux, so the x line must come first.
      const float uy = (ry - d.warp_cy) * (1 + d.warp_ay * std::sin(ux * d.warp_fy + time * d.warp_sy)) + d.warp_cy;
      const float px = x - d.ripple_cx, py = y - d.ripple_cy;
      const float k = 1 + d.ripple_amount * std::sin(std::sqrt(px * px + py * py) * d.ripple_frequency +
                                                      time * d.ripple_speed);
      grid->uv[j][i][0] = ux * k * d.tile_x;
      grid->uv[j][i][1] = uy * k * d.tile_y;
    }
  }
}

}  // namespace plasma
