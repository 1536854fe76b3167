// A relief made from the owner's first texture: a grid of boxes in the
// owner's model space, each as high as its pixel's alpha and coloured by its
// red, green and blue, drawn untextured in place of the texture.
#pragma once
#include <cstdint>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/effect_state.h"

class DrawingSeam;

class EffectTexDisplacement : public EffectState {
  QB_OBJECT_STREAMED(EffectTexDisplacement)

  // Cell heights: side modes.
  static constexpr int32_t BOTH_SIDES = 0, RAISED_ONLY = 1, SUNK_ONLY = 2;
  // More cells than this (columns x rows) draw nothing: five quads a cell
  // at this many stay within 50 ms a frame.
  static constexpr int64_t kMaxCells = int64_t(1) << 14;

  // The defaults and the ten parameters.
  EffectTexDisplacement();
  // Not called by the system; what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return TEX_DISPLACEMENT; }
  // False when columns or rows are below 1; draws only for a mesh owner.
  bool Draw() override;
  // One cell's box of height h over x..x+w, y..y+d, inside the open quad
  // list; the colour is set after the first normal.
  void DrawCell(DrawingSeam& seam, float x, float y, float w, float d, float h, const ColorRGB& color) const;

  float gridWidth = 64.0f;
  float gridHeight = 64.0f;
  int32_t columns = 64;
  int32_t rows = 64;
  float heightOffset = 0.0f;
  // The height of an opaque pixel above the offset.
  float heightScale = 10.0f;
  ColorRGB colorScale{1.0f, 1.0f, 1.0f};
  // Skip cells whose pixel has exactly the key colour.
  uint8_t keyEnabled = 0;
  ColorRGB keyColor{1.0f, 0.0f, 1.0f};
  int32_t sideMode = BOTH_SIDES;

 protected:
  ~EffectTexDisplacement() override = default;
};
