// Draws the owner mesh's triangles once more with a transformed texture
// matrix on one or every texture unit (translate, rotate, scale in one of
// six orders), so that the mesh's texture coordinates scroll, spin or
// stretch. Its parameters are not stored: controllers drive them.
#pragma once
#include <cstdint>

#include "scenegraph/scene/effect_state.h"

class DrawingSeam;

class EffectTexTransformer : public EffectState {
  QB_OBJECT_STREAMED(EffectTexTransformer)

  // The most units it transforms.
  static constexpr int32_t kMaxUnits = 8;

  // The defaults and the twelve parameters; one unit until counted.
  EffectTexTransformer();
  // Not called by the system; what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return TEX_TRANSFORMER; }
  // Counts the texture units the seam in force offers (1 without
  // multitexturing, at most kMaxUnits); without a seam the first draw
  // counts. True.
  bool IsSupported() override;
  // The owner's triangles under the transformed texture matrices, with the
  // other units untextured when a solo unit is set; afterwards the
  // model-view matrix mode and unit 0. True.
  bool Draw() override;
  // On the active unit: the texture matrix mode, a push, the identity and
  // the three transforms in the chosen order (none for an unknown order).
  void ApplyTextureMatrix(DrawingSeam& seam) const;

  int32_t GetUnitCount() const { return unitCount_; }

  // The order of translate (T), rotate (R) and scale (S) calls.
  static constexpr int32_t TRS = 0, RTS = 1, TSR = 2, RST = 3, STR = 4, SRT = 5;
  int32_t order = TRS;
  // 0: every unit; k: unit k - 1 only.
  int32_t unit = 0;
  // 0: texturing as it is; k: only unit k - 1 textured while drawing.
  int32_t soloUnit = 0;
  float translateX = 0.0f, translateY = 0.0f, translateZ = 0.0f;
  // Degrees about the x, y and z axes, applied in that order.
  float rotateX = 0.0f, rotateY = 0.0f, rotateZ = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;

 protected:
  ~EffectTexTransformer() override = default;

 private:
  void CountUnits(const DrawingSeam& seam);

  int32_t unitCount_ = 1;
  bool unitsCounted_ = false;
};
