// The Blur gizmo's passes: counts, indices, stepping, alphas, random draws
// in their order, and the cap on the pass count.
#include <cmath>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "tests/plugins/image/extended/extended_support.h"

using namespace xi_test;

namespace {

// These are group numbers, not parameter ids; BlurGizmoC::group_id turns one into the id of the
// group's on/off switch, and the other members are reached by offsets from that.
constexpr int kTime = BlurGizmoC::TIME, kRotation = BlurGizmoC::ROTATION, kMoveX = BlurGizmoC::MOVE_X,
              kMoveY = BlurGizmoC::MOVE_Y, kScaleX = BlurGizmoC::SCALE_X, kScaleY = BlurGizmoC::SCALE_Y;

// Holds what one setup_pass call reports: its return value, the matrix it filled in, the alpha
// left in the colour and the time after stepping. Alpha and time also go in as starting values.
struct Pass {
  bool drawn;
  Matrix2C k;
  float alpha;
  int time;
};

class BlurPasses : public ::testing::Test {
 protected:
  // Looks the gizmo up on each call instead of keeping a pointer, so it still finds the right one
  // after a test swaps a fresh effect into effect_.
  BlurGizmoC* blur() { return static_cast<BlurGizmoC*>(effect_->get_gizmo(4)); }
  void enable() { set_int(blur(), BlurGizmoC::ENABLED, 1); }
  // Switches a group on with its frames and step types; member ids follow the switch.
  void group(int g, int frames, int step_type, float alpha_step, int alpha_type) {
    const int id = BlurGizmoC::group_id(g);
    // The time group has a single step value between its frames and its step type, where the
    // others have a start and an end, so its last three members sit one id lower.
    const int type_offset = g == kTime ? 3 : 4;
    set_int(blur(), id, 1);
    set_int(blur(), id + 1, frames);
    set_int(blur(), id + type_offset, step_type);
    set_float(blur(), id + type_offset + 1, alpha_step);
    set_int(blur(), id + type_offset + 2, alpha_type);
  }
  // Not for kTime: there offset 3 is the step type that group() writes, not a range end.
  void range(int g, float start, float end) {
    set_float(blur(), BlurGizmoC::group_id(g) + 2, start);
    set_float(blur(), BlurGizmoC::group_id(g) + 3, end);
  }
  // The default alpha of 0.5 tells a pass that keeps the fill colour's alpha from one that starts
  // at 1. The red check shows that only alpha is meant to change.
  Pass pass(int p, int time = 1000, float alpha = 0.5f) {
    Pass out{false, Matrix2C(), alpha, time};
    ColorC colour(0.1f, 0.2f, 0.3f, alpha);
    out.drawn = blur()->setup_pass(p, &out.k, &colour, &out.time);
    out.alpha = colour.a;
    EXPECT_EQ(colour.r, 0.1f);
    return out;
  }
  // Takes the point by value because the multiplication changes it in place.
  Vector2C apply(const Matrix2C& k, Vector2C point) {
    point *= k;
    return point;
  }

  Released<ExtendedImageEffectC> effect_ = new_effect();
};

void expect_identity(const Matrix2C& k) {
  EXPECT_EQ(k.rows[0].x, 1);
  EXPECT_EQ(k.rows[0].y, 0);
  EXPECT_EQ(k.rows[1].x, 0);
  EXPECT_EQ(k.rows[1].y, 1);
  EXPECT_EQ(k.rows[2].x, 0);
  EXPECT_EQ(k.rows[2].y, 0);
}

TEST_F(BlurPasses, DisabledIsOnePlainPass) {
  // Three frames would give three passes if the gizmo were enabled, so a count of 1 shows that the
  // main switch overrides the groups.
  group(kTime, 3, BlurGizmoC::LINEAR, 0.1f, BlurGizmoC::LINEAR);
  blur()->update(0);
  EXPECT_EQ(blur()->get_pass_count(), 1);
  const Pass p = pass(0);
  EXPECT_TRUE(p.drawn);
  expect_identity(p.k);
  EXPECT_EQ(p.alpha, 0.5f);  // the fill colour's own
  EXPECT_EQ(p.time, 1000);
}

TEST_F(BlurPasses, EnabledWithEveryGroupOffIsOneOpaquePass) {
  enable();
  blur()->update(0);
  EXPECT_EQ(blur()->get_pass_count(), 1);
  const Pass p = pass(0);
  EXPECT_TRUE(p.drawn);
  expect_identity(p.k);
  EXPECT_EQ(p.alpha, 1.0f);
  EXPECT_EQ(p.time, 1000);
}

TEST_F(BlurPasses, LinearTimeStepsBackAndFades) {
  enable();
  group(kTime, 3, BlurGizmoC::LINEAR, 0.1f, BlurGizmoC::LINEAR);
  blur()->update(0);
  ASSERT_EQ(blur()->get_pass_count(), 3);
  // The test never sets the time step, so these values pin the default of 160: pass 2 is at 1000 -
  // 2 x 160 = 680.
  const int times[] = {1000, 840, 680};
  const float alphas[] = {1.0f, 0.9f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    const Pass p = pass(i);
    EXPECT_TRUE(p.drawn);
    EXPECT_EQ(p.time, times[i]);
    EXPECT_NEAR(p.alpha, alphas[i], 1e-6);
  }
}

TEST_F(BlurPasses, StepTypesOfValuesAlphasAndTimes) {
  struct Case {
    int type;
    int pass;
    int time;       // time group: frames 4, step 10
    float angle;    // rotation group: frames 4, 0 .. 80
    float alpha;    // both alpha steps 0.01 of the same type
  };
  // LINEAR 80/4 i; QUADRATIC i^2 80/16; KUBIC i^3 80/64; EXPONENTIAL 2^i 80/16.
  // The time group's alpha type stops at QUADRATIC.
  const Case cases[] = {
      {BlurGizmoC::LINEAR, 0, 1000, 0, 1.0f},          {BlurGizmoC::LINEAR, 3, 970, 60, 0.94f},
      {BlurGizmoC::QUADRATIC, 2, 960, 20, 0.92f},      {BlurGizmoC::KUBIC, 3, 730, 33.75f, 0.64f},
      {BlurGizmoC::EXPONENTIAL, 0, 990, 5, 0.99f},     {BlurGizmoC::EXPONENTIAL, 3, 920, 40, 0.83f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " pass " << c.pass);
    auto fresh = new_effect();
    // The old effect moves into fresh and goes away at the end of the round, so no setting carries
    // over from one case to the next.
    effect_.swap(fresh);
    enable();
    group(kTime, 4, c.type, 0.01f, c.type);
    // Parameter 3 is the time group's step, which group() leaves alone. With KUBIC at index 3,
    // time is 1000 - 27 x 10 = 730, the angle is 27 x 80/64 = 33.75, and alpha is 1 - 0.09 - 0.27
    // = 0.64, the time group's part being quadratic.
    set_int(blur(), 3, 10);
    group(kRotation, 4, c.type, 0.01f, c.type);
    range(kRotation, 0, 80);
    blur()->update(0);
    ASSERT_EQ(blur()->get_pass_count(), 16);
    // The rotation index varies fastest: pass 5 c.pass gives index c.pass in both.
    const Pass p = pass(c.pass * 4 + c.pass);
    EXPECT_EQ(p.time, c.time);
    const float radians = c.angle * 0.0055555557f * 3.1415926536f;
    EXPECT_NEAR(p.k.rows[0].x, std::cos(radians), 1e-5);
    EXPECT_NEAR(p.k.rows[0].y, std::sin(radians), 1e-5);
    EXPECT_NEAR(p.alpha, c.alpha, 1e-5);
  }
}

TEST_F(BlurPasses, TimeIndexIsMostSignificant) {
  enable();
  group(kTime, 2, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  group(kRotation, 3, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  range(kRotation, 0, 90);
  blur()->update(0);
  ASSERT_EQ(blur()->get_pass_count(), 6);
  for (int p = 0; p < 6; ++p) {
    const Pass out = pass(p);
    // Time takes p / 3 and rotation p % 3. Pass 4 therefore has time index 1, giving 840, and
    // rotation index 1, giving 90/3 = 30 degrees.
    EXPECT_EQ(out.time, 1000 - 160 * (p / 3)) << p;
    const float radians = 30.0f * (p % 3) * 0.0055555557f * 3.1415926536f;
    EXPECT_NEAR(out.k.rows[0].y, std::sin(radians), 1e-5) << p;
  }
}

TEST_F(BlurPasses, RotationFromStartWithIndexOne) {
  enable();
  group(kRotation, 2, BlurGizmoC::LINEAR, 0.1f, BlurGizmoC::LINEAR);
  blur()->update(0);
  // No range is set, so this pins the default one. Index 0 gives the start, -30, and index 1 of 2
  // frames adds half the range, reaching 0, which puts the end at 30.
  const Pass first = pass(0), second = pass(1);
  EXPECT_NEAR(std::atan2(first.k.rows[0].y, first.k.rows[0].x) * 180 / M_PI, -30, 1e-4);
  EXPECT_NEAR(std::atan2(second.k.rows[0].y, second.k.rows[0].x) * 180 / M_PI, 0, 1e-4);
  EXPECT_NEAR(second.alpha, 0.9f, 1e-6);
}

TEST_F(BlurPasses, ExponentialAlphaFadesPassZero) {
  enable();
  group(kMoveX, 2, BlurGizmoC::LINEAR, 0.1f, BlurGizmoC::EXPONENTIAL);
  blur()->update(0);
  // The exponential factor is 2^0 = 1 even for index 0, so pass 0 already loses one alpha step;
  // pass 1 loses 2 x 0.1.
  EXPECT_NEAR(pass(0).alpha, 0.9f, 1e-6);
  EXPECT_NEAR(pass(1).alpha, 0.8f, 1e-6);
}

TEST_F(BlurPasses, PassesFadingToZeroAreSkipped) {
  enable();
  group(kTime, 3, BlurGizmoC::LINEAR, 0.5f, BlurGizmoC::LINEAR);
  blur()->update(0);
  EXPECT_TRUE(pass(1).drawn);
  EXPECT_FALSE(pass(2).drawn);  // alpha 1 - 2 x 0.5
}

TEST_F(BlurPasses, RotateThenMoveThenScale) {
  enable();
  group(kRotation, 1, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  // Equal start and end pin the value whatever the step type or index, leaving only the order of
  // the three transforms to test.
  range(kRotation, 90, 90);
  group(kMoveX, 1, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  range(kMoveX, 10, 10);
  group(kScaleX, 1, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  range(kScaleX, 2, 2);
  blur()->update(0);
  const Pass p = pass(0);
  // (1, 0) turns to (0, 1), moves to (10, 1), scales to (20, 1); y keeps scale 1, move 0.
  const Vector2C moved = apply(p.k, Vector2C(1, 0));
  EXPECT_NEAR(moved.x, 20, 1e-4);
  EXPECT_NEAR(moved.y, 1, 1e-4);
  const Vector2C up = apply(p.k, Vector2C(0, 1));
  // (0, 1) turns to (-1, 0), moves to (9, 0) and scales to (18, 0). Scaling before moving would
  // give 8 instead.
  EXPECT_NEAR(up.x, 2 * (10 - 1), 1e-4);
  EXPECT_NEAR(up.y, 0, 1e-4);
}

TEST_F(BlurPasses, RandomDrawsInTheirOrder) {
  // Seed 1 draws 41, 18467, 6334, 26500, 19169, ...
  platform::seed(1);
  std::vector<int> golden;
  for (int i = 0; i < 8; ++i) golden.push_back(platform::draw());
  ASSERT_EQ(std::vector<int>(golden.begin(), golden.begin() + 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  // Maps a draw from 0..32767 to 0..1, the factor being 1/32767.
  auto r = [&](int i) { return float(golden[size_t(i)]) * 3.0518509e-05f; };

  enable();
  group(kTime, 1, BlurGizmoC::RANDOM, 0.5f, BlurGizmoC::RANDOM);
  // A step equal to the largest draw cancels the division, so the time moves back by exactly the
  // first draw, 41, to 99959.
  set_int(blur(), 3, 32767);
  group(kRotation, 1, BlurGizmoC::RANDOM, 0.25f, BlurGizmoC::LINEAR);  // no alpha draw
  range(kRotation, 0, 90);
  group(kScaleY, 1, BlurGizmoC::LINEAR, 0.125f, BlurGizmoC::RANDOM);  // no value draw
  blur()->update(0);
  // Seeding again right before the pass makes its first draw golden[0]; the loop above has already
  // advanced the generator.
  platform::seed(1);
  const Pass p = pass(0, 100000);
  EXPECT_EQ(p.time, 100000 - golden[0] * 32767 / 32767);
  const float radians = (0 + r(2) * 90) * 0.0055555557f * 3.1415926536f;
  EXPECT_NEAR(p.k.rows[0].y, std::sin(radians), 1e-5);
  // The draws go time value, time alpha, rotation value, scale alpha. Here that is 1 - 0.5636 x
  // 0.5 - 0.8087 x 0.125, about 0.617, with nothing from rotation because its linear alpha has
  // index 0.
  EXPECT_NEAR(p.alpha, 1 - r(1) * 0.5f - 0 - r(3) * 0.125f, 1e-6);
  EXPECT_EQ(platform::draw(), golden[4]);  // four drawn, no more

  // The same seed gives the same pass.
  platform::seed(1);
  const Pass again = pass(0, 100000);
  EXPECT_EQ(again.time, p.time);
  EXPECT_EQ(again.k.rows[0].y, p.k.rows[0].y);
}

TEST_F(BlurPasses, PassCountsWithoutOverflow) {
  struct Case {
    std::vector<int> frames;  // per group, 0 = off
    int count;
  };
  // The count is the product of the frames of the groups that are on, capped at 32767: 181 x 181 =
  // 32761 still fits, 182 x 181 = 32942 does not. A negative product gives 0, while an even number
  // of negatives comes out positive and may reach the cap.
  const Case cases[] = {
      {{3, 0, 0, 0, 0, 0}, 3},
      {{2, 3, 0, 0, 0, 0}, 6},
      {{0, 2, 2, 2, 2, 2}, 32},
      {{-2, 3, 0, 0, 0, 0}, 0},                         // negative product
      {{-2, -3, 0, 0, 0, 0}, 6},                        // two negatives
      {{181, 181, 0, 0, 0, 0}, 32761},
      {{182, 181, 0, 0, 0, 0}, 32767},                  // capped
      {{32767, 32767, 32767, 32767, 32767, 32767}, 32767},
      {{-32767, -32767, -32767, -32767, -32767, -32767}, 32767},
      {{-32767, 32767, 32767, 32767, 32767, 32767}, 0},
      {{65538, 0, 0, 0, 0, 0}, 2},                      // low 16 bits
  };
  for (const Case& c : cases) {
    auto fresh = new_effect();
    effect_.swap(fresh);
    enable();
    for (int g = 0; g < 6; ++g) {
      // A 0 in the table leaves the group off, so it does not enter the product. Switching it on
      // with 0 frames would make the whole count 0, as ZeroFramesDrawNothing shows.
      if (!c.frames[size_t(g)]) continue;
      group(g, 1, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
      // Past the clamp: no range on frames, so loaded values may be anything.
      set_int(blur(), BlurGizmoC::group_id(g) + 1, c.frames[size_t(g)]);
    }
    blur()->update(0);
    EXPECT_EQ(blur()->get_pass_count(), c.count) << testing::PrintToString(c.frames);
  }
}

TEST_F(BlurPasses, ZeroFramesDrawNothing) {
  enable();
  group(kRotation, 0, BlurGizmoC::LINEAR, 0, BlurGizmoC::LINEAR);
  blur()->update(0);
  EXPECT_EQ(blur()->get_pass_count(), 0);
  EXPECT_FALSE(pass(0).drawn);  // a direct call divides by nothing
}

TEST_F(BlurPasses, LargestFramesAndStepsStayDefined) {
  // Runs under UBSan: every power and product here overflows 32-bit arithmetic.
  const int types[] = {BlurGizmoC::RANDOM, BlurGizmoC::LINEAR, BlurGizmoC::QUADRATIC, BlurGizmoC::KUBIC,
                       BlurGizmoC::EXPONENTIAL, 7};
  for (int type : types) {
    auto fresh = new_effect();
    effect_.swap(fresh);
    enable();
    for (int g = 0; g < 6; ++g) group(g, 32767, type, 1.0f, type);
    set_int(blur(), 3, -32768);
    blur()->update(0);
    ASSERT_EQ(blur()->get_pass_count(), 32767);
    // 40000 and -5 lie outside the pass count on purpose: setup_pass has to stay defined for them
    // too.
    for (int p : {0, 1, 32766, 40000, -5}) {
      // The start is only 647 below the largest int, so a single step of 32768 forward already has
      // to saturate.
      const Pass out = pass(p, 2147483000);
      // A negative step moves forward; the sum saturates rather than wrapping.
      EXPECT_GE(out.time, 2147483000) << type << " " << p;
    }
  }
}

}  // namespace
