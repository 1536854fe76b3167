// The "Border" gizmo of the Extended Image effect: a coloured quad drawn
// behind each image copy, pushed outward by "Size" layout units and shifted
// per corner. The order of the virtual operations is the binary interface
// with plug-in modules; add nothing in between.
#pragma once
#include "plugins/image/extended_image_gizmo.h"

class BorderGizmoC : public TableGizmoC {
 public:
  static constexpr int kParamCount = 7;
  enum ParamIdE : int { BORDER = 0, COLOR = 1, SIZE = 2, UL_SHIFT = 3, UR_SHIFT = 4, BR_SHIFT = 5, BL_SHIFT = 6 };

  BorderGizmoC();
  explicit BorderGizmoC(EditableC* source);
  explicit BorderGizmoC(EffectC* parent);

  BorderGizmoC* create() override;
  BorderGizmoC* create_from(EditableC* source) override;

  // "Border" at t; when on, also the colour, size and shifts.
  virtual void update(int t);

  bool enabled() const { return enabled_; }
  const ColorC& color() const { return color_; }
  int size() const { return size_; }
  // In corner order: lower-left, lower-right, upper-right, upper-left.
  const Vector2C& shift(int corner) const { return shifts_[corner]; }

 protected:
  ~BorderGizmoC() override;

 private:
  bool enabled_ = false;
  ColorC color_{0, 0, 0, 1};
  int size_ = 0;
  Vector2C shifts_[4];
};
