// One copy of the Extended Image effect's image as drawn: the image quad
// and the border quad behind it, in layout units, each in the corner order
// lower-left, lower-right, upper-right, upper-left, and the copy's colour.
#pragma once
#include "engine/model/value_types.h"

class ImageQuadC {
 public:
  static constexpr int kImage = 0;   // corners 0 .. 3
  static constexpr int kBorder = 4;  // corners 4 .. 7

  Vector2C corners[8];
  ColorC color{0, 0, 0, 1};
};
