// Immediate-mode drawing of the plasma grid: 30 triangle strips of 82
// vertices over the quad of four corners. The caller has set projection,
// texture and blending.
#pragma once
#include "engine/model/value_types.h"
#include "plugins/plasma/plasma_grid.h"

namespace plasma {

// corners[0] takes grid point (0, 0), corners[1] (40, 0), corners[2] (40, 30).
void draw_grid(const Vector2C corners[4], const GridS& grid);

}  // namespace plasma
