// The "Blur" gizmo of the Extended Image effect: an echo of image copies.
// Six groups (time, rotation, move x, move y, scale x, scale y) each step a
// value over their frames; every combination of frame indices is one pass
// with its own matrix, time and alpha. Random stepping draws from the
// process-wide generator, which the effect seeds with its local time. The
// order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>

#include "plugins/image/extended_image_gizmo.h"

class BlurGizmoC : public TableGizmoC {
 public:
  static constexpr int kParamCount = 42;
  // The pass count never exceeds this: the pass index is a 16-bit value.
  static constexpr int kMaxPasses = 32767;
  enum StepTypeE : int { RANDOM = 0, LINEAR = 1, QUADRATIC = 2, KUBIC = 3, EXPONENTIAL = 4 };
  enum GroupE : int { TIME = 0, ROTATION = 1, MOVE_X = 2, MOVE_Y = 3, SCALE_X = 4, SCALE_Y = 5, kGroupCount = 6 };
  // Id of "Enabled". Each group's switch is followed by its members: the
  // time group has five (ids 2 to 6), the others six.
  static constexpr int ENABLED = 0;
  static constexpr int group_id(int group) { return group == TIME ? 1 : 7 * group; }

  BlurGizmoC();
  explicit BlurGizmoC(EditableC* source);
  explicit BlurGizmoC(EffectC* parent);

  BlurGizmoC* create() override;
  BlurGizmoC* create_from(EditableC* source) override;

  // Evaluates all parameters at t into the cached values.
  virtual void update(int t);
  // 1 when not enabled; otherwise the product of the groups' frame counts:
  // 0 when it is negative, at most kMaxPasses.
  virtual int get_pass_count();
  // The matrix applied to the image before the effect's transform, the
  // copy's alpha and its time; false when the pass is not drawn.
  virtual bool setup_pass(int pass, Matrix2C* matrix, ColorC* color, int* time);

  struct GroupS {
    uint8_t on;
    int16_t frames;  // 1 while off
    float start, end;
    int step_type;
    float alpha_step;
    int alpha_type;
  };
  bool enabled() const { return enabled_ != 0; }
  const GroupS& group(int g) const { return groups_[g]; }

 protected:
  ~BlurGizmoC() override;

 private:
  // A fresh random number in 0 .. 1.
  static float random_unit();
  float stepped(const GroupS& g, int index) const;
  float alpha_term(const GroupS& g, int index) const;
  int stepped_time(int time, int index) const;

  uint8_t enabled_ = 0;
  int16_t time_step_ = 0;
  GroupS groups_[kGroupCount] = {};
};
