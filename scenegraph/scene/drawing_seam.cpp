/*
 * Defines the current seam pointer and the default point loop, which draws nothing for a zero
 * count.
 */
#include "scenegraph/scene/drawing_seam.h"

DrawingSeam* DrawingSeam::current_ = nullptr;

void DrawingSeam::NormalsAndVertices(const float* list, int64_t count) {
  for (const float* end = list + 6 * count; list < end; list += 6) {
    Normal(list[0], list[1], list[2]);
    Vertex(list[3], list[4], list[5]);
  }
}
