// The width a stored line width draws at: the library refuses a width that
// is not above 0 and leaves an error behind, so such a width, and one that
// is not a number or infinite, draws at 1; one above the library's largest
// draws at that.
#pragma once
#include <cmath>

#include "scenegraph/scene/drawing_seam.h"

inline float DrawnLineWidth(const DrawingSeam& seam, float stored) {
  if (!std::isfinite(stored) || !(stored > 0.0f)) return 1.0f;
  float range[2] = {0.0f, 0.0f};
  seam.GetFloats(DrawingSeam::kAliasedLineWidthRange, range);
  // A seam that knows no range (0 or less) keeps the width.
  return range[1] > 0.0f && stored > range[1] ? range[1] : stored;
}
