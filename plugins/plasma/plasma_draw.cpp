/*
 * Places the grid points by stepping along two edges of the quad and sends one triangle strip per
 * row of cells.
 */
#include "plugins/plasma/plasma_draw.h"

#include <GL/gl.h>

namespace plasma {

void draw_grid(const Vector2C corners[4], const GridS& grid) {
  const float cells_x = static_cast<float>(kGridColumns - 1), cells_y = static_cast<float>(kGridRows - 1);
  // corners[3] is never read, so the four corners must form a parallelogram, as a transformed
  // rectangle does.
  const Vector2C across = corners[1] - corners[0], up = corners[2] - corners[1];
  const Vector2C step_x(across.x / cells_x, across.y / cells_x);
  const Vector2C step_y(up.x / cells_y, up.y / cells_y);
  for (int j = 0; j + 1 < kGridRows; ++j) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < kGridColumns; ++i) {
      const Vector2C column = corners[0] + step_x * static_cast<float>(i);
      for (int row = j; row <= j + 1; ++row) {
        const Vector2C point = column + step_y * static_cast<float>(row);
        glTexCoord2f(grid.uv[row][i][0], grid.uv[row][i][1]);
        glVertex2f(point.x, point.y);
      }
    }
    glEnd();
  }
}

}  // namespace plasma
