#include <gtest/gtest.h>

#include <vector>

#include "engine/model/controller.h"
#include "scenegraph/animation/bezier.h"

namespace {

constexpr float kThird = 1.0f / 3.0f;

TEST(BezierTest, SolverEndsAndNearEnd) {
  // The straight cubic: t equals the value.
  const struct {
    float x, expected, tolerance;
  } cases[] = {
      {1.0f, 1.0f, 0.0f},   {1.5f, 1.0f, 0.0f},      {0.0f, 0.0f, 0.0f},  {-0.5f, 0.0f, 0.0f},
      {0.99995f, 1.0f, 2e-4f}, {0.25f, 0.25f, 1e-4f}, {0.7f, 0.7f, 1e-4f},
  };
  for (const auto& c : cases) {
    const float t = EaseBezierParameter(0.0f, kThird, 2.0f * kThird, 1.0f, c.x);
    if (c.tolerance == 0.0f) {
      EXPECT_EQ(t, c.expected) << c.x;
    } else {
      EXPECT_NEAR(t, c.expected, c.tolerance) << c.x;
    }
  }
  // The solver itself always halves at least once and at most 50 times.
  EXPECT_EQ(SolveBezierParameter(0.0f, kThird, 2.0f * kThird, 1.0f, 0.5f), 0.5f);
  const float far = SolveBezierParameter(0.0f, kThird, 2.0f * kThird, 1.0f, 7.0f);
  EXPECT_GT(far, 0.999f);
  EXPECT_LE(far, 1.0f);
  EXPECT_FLOAT_EQ(CubicBezierValue(0.0f, 1.0f, 1.0f, 0.0f, 0.5f), 0.75f);
}

TEST(BezierTest, SegmentValues) {
  const BezierHandle flat_out{0, kThird, 0.0f}, flat_in{0, kThird, 0.0f};
  EXPECT_FLOAT_EQ(EvaluateBezierSegment(0.25f, 0.0f, flat_out, 1.0f, flat_in), 0.15625f);
  const BezierHandle rising_out{0, kThird, kThird}, rising_in{0, kThird, -kThird};
  EXPECT_NEAR(EvaluateBezierSegment(0.25f, 0.0f, rising_out, 1.0f, rising_in), 0.25f, 1e-5f);
  // The ends give the key values.
  EXPECT_FLOAT_EQ(EvaluateBezierSegment(0.0f, 2.0f, rising_out, 5.0f, rising_in), 2.0f);
  EXPECT_FLOAT_EQ(EvaluateBezierSegment(1.0f, 2.0f, rising_out, 5.0f, rising_in), 5.0f);
}

// A float track with keys at ticks 0, 100 and 200 holding 0, 1 and 4.
class BezierTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    track = new_controller(CONTROLLER_FLOAT);
    const float values[] = {0.0f, 1.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
      auto* key = static_cast<FloatKeyC*>(track->add_key(100 * i));
      key->set_values(&values[i]);
    }
    handles.assign(3, BezierKeyHandles{});
    for (BezierKeyHandles& h : handles) {
      h.in[0] = BezierHandle{0, kThird, 0.0f};
      h.out[0] = BezierHandle{0, kThird, 0.0f};
    }
  }
  void TearDown() override { track->release(); }

  bool At(int32_t ticks, float* out, int32_t raw_count = 3) {
    return EvaluateBezierTrack(track, raw_count, [this](int32_t i) { return handles[size_t(i)]; }, ticks, 1, out);
  }

  ControllerC* track = nullptr;
  std::vector<BezierKeyHandles> handles;
};

TEST_F(BezierTrackTest, EndsStepsAndSegments) {
  const struct {
    uint32_t flags1, flags2;
    int32_t ticks;
    float expected;
  } cases[] = {
      {0, 0, -50, 0.0f},     // before the first key
      {0, 0, 500, 4.0f},     // after the last
      {0, 0, 200, 4.0f},     // on the last
      {0, 0, 100, 1.0f},     // on a key: the segment it starts
      {0, 0, 125, 1.46875f},  // a quarter into 1 -> 4 with flat handles
      {kBezierStepOut, 0, 150, 1.0f},  // the segment from key 1 is a step
      {0, kBezierStepIn, 150, 1.0f},   // the segment into key 2 is a step
      {kBezierStepIn, 0, 150, 2.5f},   // into key 1 only: this segment stays a curve
      {0, kBezierStepOut, 150, 2.5f},
  };
  for (const auto& c : cases) {
    handles[1].flags = c.flags1;
    handles[2].flags = c.flags2;
    float value = -99.0f;
    ASSERT_TRUE(At(c.ticks, &value)) << c.ticks;
    EXPECT_NEAR(value, c.expected, 1e-4f) << c.ticks << " " << c.flags1 << " " << c.flags2;
  }
}

TEST_F(BezierTrackTest, FailsWithoutAMatchingTrack) {
  float value = -99.0f;
  EXPECT_FALSE(At(50, &value, 2));
  EXPECT_FALSE(At(50, &value, 0));
  EXPECT_FALSE(EvaluateBezierTrack(nullptr, 3, [this](int32_t i) { return handles[size_t(i)]; }, 50, 1, &value));
  ControllerC* empty = new_controller(CONTROLLER_FLOAT);
  EXPECT_FALSE(EvaluateBezierTrack(empty, 0, [this](int32_t i) { return handles[size_t(i)]; }, 50, 1, &value));
  empty->release();
  EXPECT_EQ(value, -99.0f);
}

}  // namespace
