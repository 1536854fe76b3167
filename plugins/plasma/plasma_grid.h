// The plasma's distortion: texture coordinates of a 41 x 31 point grid over
// the unit square, rotated, warped and rippled over time. Pure arithmetic,
// so the table is checked without a GL context.
#pragma once

namespace plasma {

inline constexpr int kGridColumns = 41;  // points along x: 40 cells
inline constexpr int kGridRows = 31;     // points along y: 30 cells

// The distortion values as the effect uses them (already scaled), centres
// in texture units.
struct DistortionS {
  float tile_x = 1, tile_y = 1;
  float ripple_amount = 0, ripple_cx = 0.5f, ripple_cy = 0.5f, ripple_frequency = 0, ripple_speed = 0;
  float warp_ax = 0, warp_ay = 0, warp_cx = 0.5f, warp_cy = 0.5f;
  float warp_fx = 0, warp_fy = 0, warp_sx = 0, warp_sy = 0;
  float rotation_amount = 0, rotation_cx = 0.5f, rotation_cy = 0.5f, rotation_sx = 0, rotation_sy = 0;
};

// One texture coordinate pair per grid point, row j, column i.
struct GridS {
  float uv[kGridRows][kGridColumns][2];
};

// Fills the grid for the time t (effect-local ticks; 128 ticks make one
// unit of the sines' phase).
void compute_grid(const DistortionS& d, int t, GridS* grid);

}  // namespace plasma
