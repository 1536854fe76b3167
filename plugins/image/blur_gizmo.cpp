/*
 * Renders a blur as many passes, each with its own transform, alpha and time. A compile-time table
 * describes the parameters: a main switch and six groups, one for time and five for geometry.
 * update() evaluates them at a time and caches the results; get_pass_count() and setup_pass() read
 * only that cache, so update() must come first. The pass count is the product of the groups' frame
 * counts, and setup_pass() splits a pass number back into one index per group.
 */
#include "plugins/image/blur_gizmo.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/random.h"

using extended_image::LabelSetS;
using extended_image::ParamSpecS;
using extended_image::SpecKindE;

namespace {

constexpr const char* kTrueNames[] = {"False", "True"};
constexpr LabelSetS kTrue{0, kTrueNames, 2};
constexpr const char* kSwitchNames[] = {"Disabled", "Enabled"};
constexpr LabelSetS kSwitch{0, kSwitchNames, 2};
constexpr const char* kStepNames[] = {"RANDOM", "LINEAR", "QUADRATIC", "KUBIC", "EXPONENTIAL"};
constexpr LabelSetS kStepTypes{0, kStepNames, 5};

// Holds what differs between the groups; start and end become the defaults of the two range
// parameters.
struct GroupSpecS {
  const char* name;
  const char* start_name;
  const char* end_name;
  float start, end, increment;
  int style;
};

// The time group's range members are "  Step" (an int) and unused here.
constexpr GroupSpecS kGroups[BlurGizmoC::kGroupCount] = {
    {"Time", nullptr, nullptr, 0, 0, 0, 0},
    {"Rotation", "  Start Angle", "  End Angle", -30, 30, 5.0f, 0x41},
    {"Move X", "  Start Range", "  End Range", -50, 50, 5.0f, 1},
    {"Move Y", "  Start Range", "  End Range", -50, 50, 5.0f, 1},
    {"Scale X", "  Start Scale", "  End Scale", 1.0f, 1.2f, 0.01f, 0x21},
    {"Scale Y", "  Start Scale", "  End Scale", 1.0f, 1.2f, 5.0f, 0x21},
};

// The second field is derived from the ID: ID 3 gives 0x2003. Integer defaults and limits are
// stored as floats, like those of float_spec.
constexpr ParamSpecS int_spec(int id, const char* name, int value, int min, int max, int style,
                              const LabelSetS* labels) {
  return {id, 0x2000u + static_cast<uint32_t>(id), SpecKindE::kInt, name, {float(value)}, float(min), float(max),
          1, style, labels};
}
constexpr ParamSpecS float_spec(int id, const char* name, float value, float min, float max, float increment,
                                int style) {
  return {id, 0x2000u + static_cast<uint32_t>(id), SpecKindE::kFloat, name, {value}, min, max, increment, style,
          nullptr};
}

// Each entry sits at the index equal to its ID. TIME fills six entries from its group_id, the
// other groups seven, so update() must use the same offsets.
constexpr std::array<ParamSpecS, BlurGizmoC::kParamCount> make_blur_table() {
  std::array<ParamSpecS, BlurGizmoC::kParamCount> table{};
  table[0] = int_spec(0, "Enabled", 0, 0, 1, 2, &kTrue);
  for (int g = 0; g < BlurGizmoC::kGroupCount; ++g) {
    const GroupSpecS& s = kGroups[g];
    const int id = BlurGizmoC::group_id(g);
    table[id] = int_spec(id, s.name, 0, 0, 1, 2, &kSwitch);
    table[id + 1] = int_spec(id + 1, "  Frames", 2, 0, 0, 1, nullptr);
    if (g == BlurGizmoC::TIME) {
      table[id + 2] = int_spec(id + 2, "  Step", 160, 0, 0, 1, nullptr);
      table[id + 3] = int_spec(id + 3, "  Step Type", 0, 0, 4, 2, &kStepTypes);
      table[id + 4] = float_spec(id + 4, "  Alpha Step", 0.1f, 0, 1.0f, 0.01f, 1);
      // Its range stops at 2 although it carries all five labels.
      table[id + 5] = int_spec(id + 5, "  AlphaStep Type", 0, 0, 2, 2, &kStepTypes);
    } else {
      table[id + 2] = float_spec(id + 2, s.start_name, s.start, 0, 0, s.increment, s.style);
      table[id + 3] = float_spec(id + 3, s.end_name, s.end, 0, 0, s.increment, s.style);
      table[id + 4] = int_spec(id + 4, "  Step Type", 0, 0, 4, 2, &kStepTypes);
      table[id + 5] = float_spec(id + 5, "  Alpha Step", 0.1f, 0, 1.0f, 0.01f, 1);
      table[id + 6] = int_spec(id + 6, "  AlphaStep Type", 0, 0, 4, 2, &kStepTypes);
    }
  }
  return table;
}

constexpr std::array<ParamSpecS, BlurGizmoC::kParamCount> kBlurParams = make_blur_table();
static_assert(extended_image::ids_form_a_permutation(kBlurParams.data(), BlurGizmoC::kParamCount));

// Keeps the low 16 bits as a signed value: 65535 becomes -1 and 65536 becomes 0.
int16_t low16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

// Large powers of two leave the float range; they saturate instead.
float narrow(double value) {
  // Clamping comes first because converting a double outside the float range is undefined. NaN
  // fails both tests and stays NaN.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// Truncates toward zero, so -2.7 gives -2; NaN gives 0. The limit itself must fit in int64_t.
int64_t saturate(double value, double limit) {
  if (std::isnan(value)) return 0;
  if (value > limit) return static_cast<int64_t>(limit);
  if (value < -limit) return -static_cast<int64_t>(limit);
  return static_cast<int64_t>(value);
}

}  // namespace

// The cast selects the EffectC overload; a bare nullptr would fit the EditableC one equally well.
BlurGizmoC::BlurGizmoC() : BlurGizmoC(static_cast<EffectC*>(nullptr)) {}
BlurGizmoC::BlurGizmoC(EditableC* source) : TableGizmoC(source, kBlurParams.data(), kParamCount) {}
BlurGizmoC::BlurGizmoC(EffectC* parent) : TableGizmoC(parent, "Blur", kBlurParams.data(), kParamCount) {}
BlurGizmoC::~BlurGizmoC() {}

// Gives null instead of throwing when the object's memory cannot be allocated.
BlurGizmoC* BlurGizmoC::create() { return new (std::nothrow) BlurGizmoC; }
BlurGizmoC* BlurGizmoC::create_from(EditableC* source) { return new (std::nothrow) BlurGizmoC(source); }

void BlurGizmoC::update(int t) {
  enabled_ = static_cast<uint8_t>(int_at(ENABLED, t));
  for (int g = 0; g < kGroupCount; ++g) {
    const int id = group_id(g);
    GroupS& group = groups_[g];
    group.on = static_cast<uint8_t>(int_at(id, t));
    // An off group counts as one frame: it leaves the product unchanged and its index is 0.
    group.frames = group.on ? low16(int_at(id + 1, t)) : 1;
    if (g == TIME) {
      time_step_ = low16(int_at(id + 2, t));
      group.step_type = int_at(id + 3, t);
      group.alpha_step = float_at(id + 4, t);
      // TIME has one range parameter fewer, so its step type and alpha parameters sit one ID lower
      // than in the other groups.
      group.alpha_type = int_at(id + 5, t);
    } else {
      group.start = float_at(id + 2, t);
      group.end = float_at(id + 3, t);
      group.step_type = int_at(id + 4, t);
      group.alpha_step = float_at(id + 5, t);
      group.alpha_type = int_at(id + 6, t);
    }
  }
}

// Disabled means one plain pass. Otherwise frame counts of 3 and 4, with the rest at 1, give 12
// passes. Any zero count or a negative product gives none, while -2 and -3 together give 6.
int BlurGizmoC::get_pass_count() {
  if (!enabled_) return 1;
  // Six 16-bit factors overflow any integer: the magnitude stops just above the cap.
  int64_t magnitude = 1;
  bool negative = false;
  for (const GroupS& group : groups_) {
    if (group.frames == 0) return 0;
    if (group.frames < 0) negative = !negative;
    // Remaining factors are at least 1 in magnitude, so a product once above the cap stays above
    // it. The sign is tracked apart and the loop goes on, because a later zero or negative count
    // still changes the answer.
    magnitude = std::min<int64_t>(magnitude * std::abs(int64_t{group.frames}), int64_t{kMaxPasses} + 1);
  }
  if (negative) return 0;
  return static_cast<int>(std::min<int64_t>(magnitude, kMaxPasses));
}

float BlurGizmoC::random_unit() { return static_cast<float>(platform::draw()) * 3.0518509e-05f; }

// Interpolates from start towards end. For -30 to 30 in 4 frames, index 3 gives 15 for LINEAR,
// 3.75 for QUADRATIC, -4.6875 for KUBIC and 0 for EXPONENTIAL. The end is not reached because the
// index stops one below the frame count, and EXPONENTIAL does not begin at the start: index 0
// gives -26.25. frames must not be 0, which setup_pass() checks beforehand.
float BlurGizmoC::stepped(const GroupS& g, int index) const {
  const float range = g.end - g.start;
  const float i = static_cast<float>(index), f = static_cast<float>(g.frames);
  switch (g.step_type) {
    case RANDOM:
      return g.start + random_unit() * range;
    case LINEAR:
      return range / f * i + g.start;
    case QUADRATIC:
      return i * i * range / (f * f) + g.start;
    case KUBIC:
      return i * i * i * range / (f * f * f) + g.start;
    case EXPONENTIAL:
      // 2^i x range / 2^F, without the infinities of large frame counts.
      return narrow(std::ldexp(double{range}, index - g.frames) + g.start);
  }
  // An unknown type leaves the value at its start.
  return g.start;
}

// The amount a group takes off the pass's alpha, not scaled by its frame count. With a step of
// 0.1, index 3 gives 0.3, 0.9, 2.7 and 0.8 for LINEAR, QUADRATIC, KUBIC and EXPONENTIAL. At index
// 0 EXPONENTIAL already takes the full step, where those other three take nothing.
float BlurGizmoC::alpha_term(const GroupS& g, int index) const {
  const float i = static_cast<float>(index);
  switch (g.alpha_type) {
    case RANDOM:
      return random_unit() * g.alpha_step;
    case LINEAR:
      return i * g.alpha_step;
    case QUADRATIC:
      return i * i * g.alpha_step;
    case KUBIC:
      return i * i * i * g.alpha_step;
    case EXPONENTIAL:
      return narrow(std::ldexp(double{g.alpha_step}, index));
  }
  return 0;
}

// Moves back in time for a positive step. From time 1000 with step 160, index 2 gives 680 for
// LINEAR, 360 for QUADRATIC, -280 for KUBIC and 360 for EXPONENTIAL. An unknown type leaves the
// time as it is.
int BlurGizmoC::stepped_time(int time, int index) const {
  const int64_t step = time_step_, i = index;
  int64_t back = 0;
  switch (groups_[TIME].step_type) {
    case RANDOM:
      back = platform::draw() * step / platform::random_max;
      break;
    case LINEAR:
      back = step * i;
      break;
    case QUADRATIC:
      back = step * i * i;
      break;
    case KUBIC:
      // Four 16-bit factors stay within 2^60, so this fits in int64_t.
      back = step * i * i * i;
      break;
    case EXPONENTIAL:
      // The limit also leaves room for the subtraction from time below without overflow.
      back = saturate(std::ldexp(double(step), index), 4.0e18);
      break;
  }
  return static_cast<int>(saturate(double(int64_t{time} - back), 2147483647.0));
}

// False means the pass has nothing to show: a group has no frames or alpha is not above 0. In the
// latter case the outputs have already been written. When disabled, the matrix is identity and
// color and time stay untouched.
bool BlurGizmoC::setup_pass(int pass, Matrix2C* matrix, ColorC* color, int* time) {
  matrix->set_identity();
  if (!enabled_) return true;
  for (const GroupS& group : groups_)
    if (group.frames == 0) return false;

  // Mixed radix, time most significant, carried as 16-bit values.
  int16_t index[kGroupCount];
  int16_t rest = static_cast<int16_t>(pass);
  // With 2 time, 3 rotation and 4 Move X frames and the rest at 1, pass 17 gives Move X 17 % 4 =
  // 1, leaving 4, then rotation 4 % 3 = 1, leaving 1 for time.
  for (int g = kGroupCount - 1; g > TIME; --g) {
    index[g] = static_cast<int16_t>(rest % groups_[g].frames);
    rest = static_cast<int16_t>(rest / groups_[g].frames);
  }
  index[TIME] = rest;

  // Starts opaque and each active group subtracts its term: 0.2 and 0.3 leave 0.5.
  float alpha = 1;
  if (groups_[TIME].on) {
    *time = stepped_time(*time, index[TIME]);
    alpha = 1 - alpha_term(groups_[TIME], index[TIME]);
  }
  const GroupS& rotation = groups_[ROTATION];
  if (rotation.on) {
    const float angle = stepped(rotation, index[ROTATION]);
    alpha -= alpha_term(rotation, index[ROTATION]);
    // Degrees to radians: 90 becomes about 1.5708.
    matrix->set_rotation(angle * 0.0055555557f * 3.1415926536f);
  }
  // Value then alpha per group: the order in which random numbers are drawn.
  float values[kGroupCount] = {0, 0, 0, 0, 1, 1};
  for (int g = MOVE_X; g <= SCALE_Y; ++g) {
    if (!groups_[g].on) continue;
    values[g] = stepped(groups_[g], index[g]);
    alpha -= alpha_term(groups_[g], index[g]);
  }
  Matrix2C step;
  // One active axis is enough; the other keeps its neutral value, 0 for moves and 1 for scales.
  // The product's order, rotation, move, scale, matters because matrix multiplication does not
  // commute.
  if (groups_[MOVE_X].on || groups_[MOVE_Y].on) {
    step.set_translation(Vector2C(values[MOVE_X], values[MOVE_Y]));
    *matrix = *matrix * step;
  }
  if (groups_[SCALE_X].on || groups_[SCALE_Y].on) {
    step.set_scale(Vector2C(values[SCALE_X], values[SCALE_Y]));
    *matrix = *matrix * step;
  }
  color->a = alpha;
  return alpha > 0;
}
