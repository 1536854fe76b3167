/*
 * Builds small keyframe tracks and compares what the controller answers at chosen times with
 * numbers worked out by hand or by a plain reference computation. Most float tracks go through one
 * helper that adds keys, fills them in and then computes tangents, an order that matters because
 * tangents depend on neighbouring values. The cases cover out-of-range modes, easing, tangents,
 * integer conversion, the key search and key ownership. File tracks use other keys, which answer a
 * file handle and a file-local time instead of floats, and have their own fixture. Output
 * variables mostly start at values no answer should give, so an output left unwritten shows up as
 * a failure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/file_handle.h"
#include "engine/model/value_types.h"
#include "tests/engine/composition_support.h"

namespace {

using namespace test_support;

// One row of a track. Fields left out of a braced row keep their defaults: a smooth key without
// easing and with zero tension, continuity and bias.
struct KeySpec {
  int time;
  std::vector<float> values;
  uint32_t flags = kKeySmooth;
  float ease_in = 0, ease_out = 0, tension = 0, continuity = 0, bias = 0;
};

// A track of float keys set up as an editor would: add_key, then the key's
// fields, then one compute_tangents.
Released<ControllerC> track(int type, const std::vector<KeySpec>& keys, int before = 1, int after = 1) {
  Released<ControllerC> c(new_controller(type));
  // The modes go in before compute_tangents because the end keys of a looping track are expected
  // to get tangents that join across the seam.
  c->set_before_mode(before);
  c->set_after_mode(after);
  for (const KeySpec& spec : keys) {
    FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(spec.time));
    std::vector<float> values = spec.values;
    // set_values receives a bare pointer with no length, so short rows are padded with zeros to
    // four floats, enough for the widest type.
    values.resize(4, 0.0f);
    key->set_values(values.data());
    // add_key picks flags of its own, a hold key on an integer track for example, so the row's
    // flags are written over them.
    key->set_flags(spec.flags);
    key->set_ease_in(spec.ease_in);
    key->set_ease_out(spec.ease_out);
    key->set_tension(spec.tension);
    key->set_continuity(spec.continuity);
    key->set_bias(spec.bias);
  }
  c->compute_tangents();
  return c;
}

float value_at(ControllerC* c, int time) {
  // A sentinel far from the expected values, so an evaluation that writes nothing cannot pass by
  // chance.
  float v = -999;
  c->evaluate_float(&v, time);
  return v;
}

FloatKeyC* float_key(ControllerC* c, int index) { return static_cast<FloatKeyC*>(c->get_key(index)); }

// With both keys smooth and no others, the curve is expected to be the straight line time / 10,
// which makes wrapped times easy to read off: 30 gives 3 and 80 gives 8.
std::vector<KeySpec> two_keys() { return {{0, {0}}, {100, {10}}}; }

TEST(ControllerEvaluation, Table) {
  // Repeating wraps the time into the key range: with keys at 0 and 100, 130 becomes 30 and -20
  // becomes 80, while 100 itself wraps to 0 and gives the first key's value. When all keys share
  // one time there is no length to wrap by, so earlier times give the first key and later ones the
  // last, whatever the mode.
  struct Case {
    const char* what;
    std::vector<KeySpec> keys;
    // Mode 1 holds the end value, 2 repeats and 3 loops. Values outside these, such as 7 and 0,
    // are expected to act like hold.
    int before, after, time;
    // In the ease rows 0.6 + 0.6 exceeds 1, so both are scaled to 0.5; the eased position at u =
    // 0.25 is then 2 * 0.25 * 0.25 = 0.125. In the seam rows the tangents are -5 and 10, so the
    // middle is (0 + 10) / 2 + (-5 - 10) / 8 = 3.125, and 650 wraps by 300 twice to the same 50.
    // The last row spans more than an int can hold, so the key distance needs a wider type.
    float expected;
  } cases[] = {
      {"smooth pair, middle", two_keys(), 1, 1, 50, 5.0f},
      {"hold before", two_keys(), 1, 1, -20, 0.0f},
      {"hold after", two_keys(), 1, 1, 130, 10.0f},
      {"repeat after gives 30", two_keys(), 1, 2, 130, 3.0f},
      {"repeat before gives 80", two_keys(), 2, 1, -20, 8.0f},
      {"loop mode repeats too", two_keys(), 3, 3, 250, 5.0f},
      {"unknown mode holds", two_keys(), 7, 0, 250, 10.0f},
      {"repeat lands on the first key at the end", two_keys(), 1, 2, 100, 0.0f},
      {"at the first key", two_keys(), 1, 1, 0, 0.0f},
      {"one key", {{40, {7.5f}}}, 2, 2, -1000, 7.5f},
      {"empty", {}, 1, 1, 5, 0.0f},
      {"hold key steps", {{0, {1}, kKeyHold}, {100, {2}, kKeyHold}}, 1, 1, 99, 1.0f},
      {"hold key reached", {{0, {1}, kKeyHold}, {100, {2}, kKeyHold}}, 1, 1, 100, 2.0f},
      {"ease scaled to 0.5, u 0.25",
       {{0, {0}, kKeyLinear, 0, 0.6f}, {100, {1}, kKeyLinear, 0.6f}}, 1, 1, 25, 0.125f},
      {"ease scaled to 0.5, u 0.5",
       {{0, {0}, kKeyLinear, 0, 0.6f}, {100, {1}, kKeyLinear, 0.6f}}, 1, 1, 50, 0.5f},
      {"linear into hold is linear", {{0, {0}, kKeyLinear}, {100, {4}, kKeyHold}}, 1, 1, 25, 1.0f},
      {"zero-length range, mode 1 before", {{50, {1}}, {50, {2}}, {50, {3}}}, 1, 1, 0, 1.0f},
      {"zero-length range, mode 2 before", {{50, {1}}, {50, {2}}, {50, {3}}}, 2, 2, 0, 1.0f},
      {"zero-length range, mode 3 before", {{50, {1}}, {50, {2}}, {50, {3}}}, 3, 3, 0, 1.0f},
      {"zero-length range, mode 2 at", {{50, {1}}, {50, {2}}, {50, {3}}}, 2, 2, 50, 3.0f},
      {"zero-length range, mode 3 after", {{50, {1}}, {50, {2}}, {50, {3}}}, 3, 3, 90, 3.0f},
      {"seam of a closed loop at 50",
       {{0, {0}}, {100, {10}}, {200, {20}}, {300, {0}}}, 3, 3, 50, 3.125f},
      {"seam of a closed loop, wrapped",
       {{0, {0}}, {100, {10}}, {200, {20}}, {300, {0}}}, 3, 3, 650, 3.125f},
      {"ends of the int range",
       {{INT_MIN, {0}, kKeyLinear}, {INT_MAX, {1}, kKeyLinear}}, 1, 1, 0, 0.5f},
  };
  for (const Case& c : cases) {
    Released<ControllerC> controller = track(CONTROLLER_FLOAT, c.keys, c.before, c.after);
    EXPECT_NEAR(value_at(controller.get(), c.time), c.expected, 1e-5f) << c.what;
  }
}

// Integer tracks store float keys, but add_key gives them the hold flag, so the value steps at a
// key instead of blending. No tangents are computed because held keys need none: 99 still answers
// 5 and 100 answers 9.
TEST(ControllerEvaluation, IntegerTrackOfAddedKeysSteps) {
  Released<ControllerC> c(new_controller(CONTROLLER_INT));
  const float five = 5, nine = 9;
  c->add_key(0);
  float_key(c.get(), 0)->set_values(&five);
  c->add_key(100);
  EXPECT_EQ(c->get_key(1)->get_flags(), kKeyHold);
  float_key(c.get(), 1)->set_values(&nine);
  const int times[] = {-5, 0, 50, 99, 100, 500};
  const int expected[] = {5, 5, 5, 5, 9, 9};
  for (int i = 0; i < 6; ++i) {
    int v = -1;
    c->evaluate_int(&v, times[i]);
    EXPECT_EQ(v, expected[i]) << times[i];
  }
}

// Conversion truncates toward zero, maps NaN to 0 and clamps to the int limits. The checks must
// come before the cast, since casting NaN or an out-of-range float such as 3e9 to int is undefined
// in C++.
TEST(ControllerEvaluation, IntegerConversion) {
  struct Case {
    float value;
    int expected;
  } cases[] = {{-2.7f, -2},
               {2.7f, 2},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {3e9f, INT_MAX},
               {-3e9f, INT_MIN},
               {std::numeric_limits<float>::infinity(), INT_MAX}};
  for (const Case& c : cases) {
    // A single key holds its value at any time, so only the conversion can affect the answer.
    Released<ControllerC> controller = track(CONTROLLER_INT, {{0, {c.value}}});
    int v = 12345;
    controller->evaluate_int(&v, 10);
    EXPECT_EQ(v, c.expected) << c.value;
  }
}

TEST(ControllerEvaluation, TypedEvaluationsAndFourChannels) {
  Released<ControllerC> colour = track(CONTROLLER_COLOR, {{0, {0.1f, 0.2f, 0.3f, 0.4f}}});
  ColorC rgba(0, 0, 0, 0);
  colour->evaluate_color(&rgba, 0);
  EXPECT_FLOAT_EQ(rgba.r, 0.1f);
  EXPECT_FLOAT_EQ(rgba.a, 0.4f);

  Released<ControllerC> v3 = track(CONTROLLER_VECTOR3, {{0, {1, 2, 3}}});
  Vector3C p(0, 0, 0);
  v3->evaluate_vector3(&p, 0);
  EXPECT_EQ(p, Vector3C(1, 2, 3));

  // Four values are supplied, but a two-channel key keeps the first two; the 6 and 7 must not leak
  // into the four-float result below.
  Released<ControllerC> v2 = track(CONTROLLER_VECTOR2, {{0, {4, 5, 6, 7}}});
  Vector2C q;
  v2->evaluate_vector2(&q, 0);
  EXPECT_EQ(q, Vector2C(4, 5));
  // evaluate always writes four floats: zeros past the two channels.
  float all[4] = {-1, -1, -1, -1};
  v2->evaluate(all, 0);
  EXPECT_EQ(std::vector<float>(all, all + 4), (std::vector<float>{4, 5, 0, 0}));

  // A track without keys still writes all four floats, as zeros, even for a type with four
  // channels.
  Released<ControllerC> empty(new_controller(CONTROLLER_COLOR));
  float none[4] = {-1, -1, -1, -1};
  empty->evaluate(none, 3);
  EXPECT_EQ(std::vector<float>(none, none + 4), (std::vector<float>(4, 0.0f)));
}

// File keys carry no float channels, so a float evaluation must write zeros and neither read the
// key as a float key nor leave the buffer untouched.
TEST(ControllerEvaluation, FileTrackAnswersNoFloats) {
  Released<ControllerC> files(new_controller(CONTROLLER_FILE));
  files->add_key(0);
  float v[4] = {-1, -1, -1, -1};
  files->evaluate(v, 0);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>(4, 0.0f)));
}

TEST(ControllerTangents, MixedSmoothLinearHoldTrack) {
  // Worked by hand from the tangent rules: inner keys first, then the start
  // rule after a rough key, then the end rule before one.
  Released<ControllerC> c = track(CONTROLLER_FLOAT, {{0, {0}, kKeyLinear},
                                                  {100, {10}, kKeySmooth},
                                                  {200, {0}, kKeySmooth},
                                                  {300, {5}, kKeyHold},
                                                  {400, {5}, kKeyLinear}});
  struct Tangent {
    int key;
    // An inner key averages the two value steps around it: key 2 gets ((0 - 10) + (5 - 0)) / 2 =
    // -2.5. The start rule gives key 0 (3 * 10 - 0) / 2 = 15 from its step and the next key's in
    // tangent; the end rule gives key 3 (3 * 5 + 2.5) / 2 = 8.75.
    float in, out;
  } expected[] = {{0, 0, 15}, {1, 0, 0}, {2, -2.5f, -2.5f}, {3, 8.75f, 0}, {4, 0, 0}};
  for (const Tangent& t : expected) {
    float in = -1, out = -1;
    float_key(c.get(), t.key)->get_in_tangent(&in);
    float_key(c.get(), t.key)->get_out_tangent(&out);
    EXPECT_FLOAT_EQ(in, t.in) << "key " << t.key;
    EXPECT_FLOAT_EQ(out, t.out) << "key " << t.key;
  }
  // Halfway along a segment the curve is the mean of the values plus (out - in) / 8: 5 + 15 / 8 =
  // 6.875 here, and 2.5 + (-2.5 - 8.75) / 8 = 1.09375 at 250. At 350 key 3 holds its 5.
  EXPECT_FLOAT_EQ(value_at(c.get(), 50), 6.875f);
  EXPECT_FLOAT_EQ(value_at(c.get(), 250), 1.09375f);
  EXPECT_FLOAT_EQ(value_at(c.get(), 350), 5.0f);
}

// The value steps are 10 and 30. Tension, continuity and bias weigh them to 0.0625 * 10 + 0.5625 *
// 30 = 17.5 going in and 0.1875 * 10 + 0.1875 * 30 = 7.5 going out. Spacing of 100 and 200 ticks
// gives factors 2/3 and 4/3, which continuity 0.5 moves halfway to 1, so 5/6 and 7/6: 175/12 and
// 8.75.
TEST(ControllerTangents, TensionContinuityBiasAndUnevenSpacing) {
  Released<ControllerC> c =
      track(CONTROLLER_FLOAT, {{0, {0}, kKeyLinear},
                               {100, {10}, kKeySmooth, 0, 0, 0.5f, 0.5f, -0.5f},
                               {300, {40}, kKeyLinear}});
  float in = 0, out = 0;
  float_key(c.get(), 1)->get_in_tangent(&in);
  float_key(c.get(), 1)->get_out_tangent(&out);
  EXPECT_NEAR(in, 175.0f / 12.0f, 1e-4f);
  EXPECT_NEAR(out, 8.75f, 1e-4f);
}

TEST(ControllerTangents, ClosedLoopSeamHasNoKink) {
  Released<ControllerC> c =
      track(CONTROLLER_FLOAT, {{0, {0}}, {100, {10}}, {200, {20}}, {300, {0}}}, 3, 3);
  // The first and last keys have equal values and act as one point of the loop. Its neighbours are
  // key 2 and key 1, so both ends get ((0 - 20) + (10 - 0)) / 2 = -5 on each side.
  for (int key : {0, 3}) {
    float in = 0, out = 0;
    float_key(c.get(), key)->get_in_tangent(&in);
    float_key(c.get(), key)->get_out_tangent(&out);
    EXPECT_FLOAT_EQ(in, -5.0f) << key;
    EXPECT_FLOAT_EQ(out, -5.0f) << key;
  }
  // Inner keys do not wrap.
  float in = 0;
  float_key(c.get(), 1)->get_in_tangent(&in);
  EXPECT_FLOAT_EQ(in, 10.0f);
}

// Each tangent is scaled by its side's share of the time between the neighbours. Key 1 averages
// steps of 10 and 10, then doubles the in side (200 / 100) and zeroes the out side (0 / 100),
// giving 20 and 0. Key 2 has no time on either side, where the same division would be 0 / 0, so
// both must be zero.
TEST(ControllerTangents, DuplicateTimesStayFinite) {
  Released<ControllerC> c =
      track(CONTROLLER_FLOAT, {{0, {0}}, {100, {10}}, {100, {20}}, {100, {25}}, {200, {30}}});
  struct Tangent {
    int key;
    float in, out;
  } expected[] = {{1, 20, 0}, {2, 0, 0}, {3, 0, 10}};
  for (const Tangent& t : expected) {
    float in = -1, out = -1;
    float_key(c.get(), t.key)->get_in_tangent(&in);
    float_key(c.get(), t.key)->get_out_tangent(&out);
    EXPECT_FLOAT_EQ(in, t.in) << t.key;
    EXPECT_FLOAT_EQ(out, t.out) << t.key;
  }
  // Steps of 5 from -10 land exactly on 100, the time shared by three keys, where a division by
  // segment length would give infinity or NaN.
  for (int time = -10; time <= 210; time += 5) EXPECT_TRUE(std::isfinite(value_at(c.get(), time)));
  // Equal times keep their insertion order.
  float v = 0;
  float_key(c.get(), 2)->get_values(&v);
  EXPECT_FLOAT_EQ(v, 20.0f);
}

// Every distance is zero here, also the one across the loop's seam, so no tangent can be scaled by
// time and zero is the only usable answer.
TEST(ControllerTangents, ZeroLengthLoopGivesZeroTangents) {
  Released<ControllerC> c = track(CONTROLLER_FLOAT, {{50, {1}}, {50, {2}}, {50, {3}}}, 3, 3);
  for (int key = 0; key < 3; ++key) {
    float in = -1, out = -1;
    float_key(c.get(), key)->get_in_tangent(&in);
    float_key(c.get(), key)->get_out_tangent(&out);
    EXPECT_EQ(in, 0.0f) << key;
    EXPECT_EQ(out, 0.0f) << key;
  }
}

TEST(ControllerKeys, AddKeyTakesTheTrackValueAndSorts) {
  Released<ControllerC> c = track(CONTROLLER_FLOAT, two_keys());
  // The new key starts with the value the track had at its time, 5 at 50, so inserting it does not
  // bend the curve. The returned pointer is the stored key itself, already in its sorted place.
  KeyC* key = c->add_key(50);
  ASSERT_EQ(c->get_key_count(), 3);
  EXPECT_EQ(c->get_key(1), key);
  float v = 0;
  static_cast<FloatKeyC*>(key)->get_values(&v);
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_EQ(key->get_flags(), kKeySmooth);
  EXPECT_EQ(c->find_key(50), key);
  EXPECT_EQ(c->find_key(51), nullptr);
  EXPECT_EQ(c->get_first_key_time(), 0);
  EXPECT_EQ(c->get_last_key_time(), 100);
}

TEST(ControllerKeys, KeyMovedInPlaceIsFoundWithoutASort) {
  Released<ControllerC> c = track(CONTROLLER_FLOAT, {{0, {0}, kKeyLinear},
                                                  {100, {10}, kKeyLinear},
                                                  {200, {20}, kKeyLinear}});
  // Neither sort_keys nor compute_tangents follows the move, so evaluation must read the key times
  // afresh; linear keys keep stale tangents out of the result. At 120 the answer is 10 * 120 / 150
  // = 8, and 175 is halfway from 150 to 200.
  c->get_key(1)->set_time(150);
  EXPECT_FLOAT_EQ(value_at(c.get(), 120), 8.0f);
  EXPECT_FLOAT_EQ(value_at(c.get(), 175), 15.0f);
  // The first key moved past the last: a time between them lies before the
  // first key and holds its value; a time past both holds the last key's.
  c->get_key(0)->set_time(300);
  EXPECT_FLOAT_EQ(value_at(c.get(), 250), 0.0f);
  EXPECT_FLOAT_EQ(value_at(c.get(), 400), 20.0f);
}

// Playback's rising times start the segment search where the last one ended.
// Its answers must be the binary search's: the cold track is first asked for a
// time at the far end, so its next search cannot start near the answer.
TEST(ControllerKeys, SegmentSearchFromTheLastAnswerMatchesThePlainSearch) {
  std::vector<KeySpec> keys;
  // A fixed seed makes every run use the same keys and times, so a failure can be repeated.
  uint32_t seed = 7;
  // A linear congruential generator relying on unsigned wraparound. The low eight bits are dropped
  // because they repeat after short periods.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int i = 0, time = -500; i < 64; ++i) {
    keys.push_back({time, {float(next() % 100), float(next() % 7)}, i % 5 == 3 ? kKeyLinear : kKeySmooth});
    // Uneven steps, and now and then two keys at one time.
    time += i % 9 == 4 ? 0 : int(1 + next() % 300);
  }
  for (int mode : {OUT_OF_RANGE_HOLD, OUT_OF_RANGE_REPEAT, OUT_OF_RANGE_LOOP}) {
    Released<ControllerC> warm = track(CONTROLLER_VECTOR2, keys, mode, mode);
    Released<ControllerC> cold = track(CONTROLLER_VECTOR2, keys, mode, mode);
    const int first = warm->get_first_key_time(), last = warm->get_last_key_time();
    std::vector<int> times;
    // Rising sweeps imitate playback at several speeds. Step 1 stays in a segment for many calls,
    // while 1000 can skip several keys, and each sweep starts and ends outside the key range.
    for (int step : {1, 34, 97, 1000})
      for (int t = first - 2 * step; t <= last + 2 * step; t += step) times.push_back(t);
    // Random jumps in both directions follow, reaching about 3000 ticks past either end, so a
    // remembered segment is often the wrong place to start.
    for (int i = 0; i < 20000; ++i) times.push_back(first - 3000 + int(next() % uint32_t(last - first + 6000)));
    for (const KeySpec& k : keys) times.insert(times.end(), {k.time - 1, k.time, k.time + 1});
    for (int t : times) {
      float hinted[4], plain[4];
      warm->evaluate(hinted, t);
      float ignored[4];
      cold->evaluate(ignored, t < (first + last) / 2 ? last - 1 : first + 1);
      cold->evaluate(plain, t);
      // Comparing bytes demands identical results, not merely close ones: both searches must pick
      // the same segment and do the same arithmetic.
      ASSERT_EQ(std::memcmp(hinted, plain, sizeof hinted), 0) << "mode " << mode << " time " << t;
    }
  }
}

// Held keys valued by their index show which key is in effect: the first at
// or before the first key time, the last at or after the last, otherwise the
// last key not later than the time. Track lengths run across the widths the
// search counts at once and the steps that narrow it, with runs of keys at
// one time and tracks that end at the ends of the int range; every key time
// is asked, and its neighbours.
TEST(ControllerKeys, KeyInEffectForEveryTrackLength) {
  std::vector<int> lengths;
  for (int m = 1; m <= 40; ++m) lengths.push_back(m);
  for (int m : {63, 64, 65, 99, 100, 257, 1000}) lengths.push_back(m);
  uint32_t seed = 11;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int m : lengths) {
    for (int shape = 0; shape < 3; ++shape) {
      std::vector<int> key_times;
      for (int i = 0, time = -1000; i < m; ++i) {
        key_times.push_back(time);
        // About one step in four is zero, which creates runs of keys at one time, also at the
        // start or end of a track.
        time += next() % 4 == 0 ? 0 : int(1 + next() % 50);
      }
      // Shape 1 ends at the int range's top, shape 2 also starts at its bottom.
      if (shape >= 1) {
        // The shift can exceed an int: a single key at -1000 needs 2147484647 to reach INT_MAX.
        const int64_t shift = int64_t{INT_MAX} - key_times.back();
        for (int& t : key_times) t = int(t + shift);
      }
      if (shape == 2) key_times.front() = INT_MIN;
      std::vector<KeySpec> keys;
      for (int i = 0; i < m; ++i) keys.push_back({key_times[i], {float(i)}, kKeyHold});
      Released<ControllerC> c = track(CONTROLLER_FLOAT, keys);
      // A plain linear scan serves as the reference. The order of the tests matters when all keys
      // share one time: that time is at or before the first key, so key 0 wins over the last.
      auto in_effect = [&](int64_t t) {
        if (t <= key_times.front()) return 0;
        if (t >= key_times.back()) return m - 1;
        int i = 0;
        while (i + 1 < m && key_times[i + 1] <= t) ++i;
        return i;
      };
      std::vector<int64_t> times;
      for (int t : key_times) times.insert(times.end(), {int64_t(t) - 1, int64_t(t), int64_t(t) + 1});
      const int64_t first = key_times.front(), last = key_times.back();
      // The product is taken in 64 bits, since the span between the keys can be nearly 2^32 and is
      // multiplied by up to 65535.
      for (int i = 0; i < 200; ++i) times.push_back(first + int64_t(next()) * (last - first) / 0xFFFF);
      for (int64_t t : times) {
        // Neighbours of keys at the ends of the int range fall outside it and cannot be asked for.
        if (t < INT_MIN || t > INT_MAX) continue;
        // A far answer first, so that the search cannot start next to this one.
        value_at(c.get(), t < (first + last) / 2 ? int(last - 1) : int(first + 1));
        ASSERT_EQ(value_at(c.get(), int(t)), float(in_effect(t))) << m << " keys, shape " << shape << ", time " << t;
      }
    }
  }
}

// Bad indices give a null key or no change at all.
TEST(ControllerKeys, IndicesOutOfRange) {
  Released<ControllerC> c = track(CONTROLLER_FLOAT, two_keys());
  EXPECT_EQ(c->get_key(-1), nullptr);
  EXPECT_EQ(c->get_key(2), nullptr);
  c->remove_key(-1);
  c->remove_key(2);
  EXPECT_EQ(c->get_key_count(), 2);
  // A removed key belongs to the caller.
  Released<KeyC> removed(c->get_key(0));
  c->remove_key(0);
  EXPECT_EQ(c->get_key_count(), 1);
  EXPECT_EQ(removed->get_time(), 0);
  Released<ControllerC> empty(new_controller(CONTROLLER_FLOAT));
  EXPECT_EQ(empty->get_first_key_time(), 0);
  EXPECT_EQ(empty->get_last_key_time(), 0);
}

TEST(ControllerKeys, TypeSetsChannelCount) {
  const int expected[] = {0, 1, 1, 2, 3, 4, 0};
  Released<ControllerC> c(new_controller(CONTROLLER_NONE));
  // One controller is switched through the types in turn and compared with fresh ones, so no
  // channel count may linger from the type before. Having no keys, it is free to change to any of
  // them.
  for (int type = 0; type <= 6; ++type) {
    c->set_type(type);
    EXPECT_EQ(c->get_channel_count(), expected[type]) << type;
    EXPECT_EQ(Released<ControllerC>(new_controller(type))->get_channel_count(), expected[type]);
  }
  c->set_type(CONTROLLER_VECTOR3);
  // An unknown type is stored as given but leaves the channel count alone, so the 3 of the
  // previous type remains.
  c->set_type(9);
  EXPECT_EQ(c->get_type(), 9);
  EXPECT_EQ(c->get_channel_count(), 3);
  // create makes a blank controller with type 0 and both modes at hold; it does not copy this
  // one's settings.
  Released<ControllerC> created(c->create());
  EXPECT_EQ(created->get_type(), 0);
  EXPECT_EQ(created->get_before_mode(), 1);
  EXPECT_EQ(created->get_after_mode(), 1);
}

TEST(ControllerKeys, KeyKindCannotChangeUnderExistingKeys) {
  Released<ControllerC> c = track(CONTROLLER_FLOAT, two_keys());
  // Float keys and file keys are different classes, and callers cast them by the track's type, so
  // the change is refused while float keys exist. Switching to another float-valued type, as
  // below, is allowed.
  c->set_type(CONTROLLER_FILE);
  EXPECT_EQ(c->get_type(), CONTROLLER_FLOAT);
  // An invalid non-null pointer that is only compared, never dereferenced; it proves that
  // evaluate_file writes null on a float track.
  FileHandleC* file = reinterpret_cast<FileHandleC*>(1);
  int local = 7;
  c->evaluate_file(&file, &local, 10);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(local, 0);
  c->set_type(CONTROLLER_VECTOR2);
  EXPECT_EQ(c->get_type(), CONTROLLER_VECTOR2);
}

// Supplies three distinct handles that tests compare by address. Controllers local to a test body
// are destroyed before TearDown drops the fixture's own references.
class FileTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    for (FileHandleC*& h : handles) h = new FileHandleC;
  }
  void TearDown() override {
    for (FileHandleC* h : handles) h->release();
  }
  FileKeyC* add(ControllerC* c, int time, FileHandleC* file, int offset, float scale) {
    FileKeyC* key = static_cast<FileKeyC*>(c->add_key(time));
    key->set_file(file);
    key->set_time_offset(offset);
    key->set_time_scale(scale);
    return key;
  }
  FileHandleC* handles[3];
};

TEST_F(FileTrack, Table) {
  Released<ControllerC> c(new_controller(CONTROLLER_FILE));
  FileHandleC* file = handles[0];
  int local = 1;
  c->evaluate_file(&file, &local, 10);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(local, 0);

  add(c.get(), 50, handles[0], 10, 2.0f);
  add(c.get(), 200, handles[1], 0, 1.0f);
  // Local time is (time - key time + offset) * scale and may be negative: (20 - 50 + 10) * 2 =
  // -40. The range is 150 long, so 260 wraps to 110 and gives 140, and 230 wraps to 80. From
  // before the range, -100 lands on the last key at 200, not on the first.
  struct Case {
    int before, after, time;
    FileHandleC* file;
    int local;
  } cases[] = {
      {1, 1, 70, handles[0], 60},    {1, 1, 20, handles[0], -40},   {1, 1, 200, handles[1], 0},
      {1, 1, 260, handles[1], 60},   {1, 2, 260, handles[0], 140},  {2, 1, -100, handles[1], 0},
      {3, 3, 230, handles[0], 80},
  };
  for (const Case& k : cases) {
    c->set_before_mode(k.before);
    c->set_after_mode(k.after);
    c->evaluate_file(&file, &local, k.time);
    EXPECT_EQ(file, k.file) << k.time;
    EXPECT_EQ(local, k.local) << k.time;
  }
}

// The file-local time as written for file keys: (time - key time + offset)
// times the scale as a float product, truncated toward zero.
int float_product(int64_t ticks, float scale) {
  // Storing the product in a float rounds it before the cast. 0.7f is slightly below 0.7, so 10 *
  // 0.7f rounds to 7 as a float but stays just under 7 as a double and would truncate to 6.
  const float product = static_cast<float>(ticks) * scale;
  return static_cast<int>(product);
}

TEST_F(FileTrack, LocalTimeIsTheFloatProduct) {
  // Scales whose float products and double products truncate apart.
  struct Case {
    float scale;
    int time, local;
  } cases[] = {
      {0.7f, 10, 7}, {0.7f, 20, 14}, {0.7f, 1000, 700}, {0.7f, 13, 9},
      {0.3f, 10, 3}, {1.0f / 3, 300, 100}, {0.1f, 90, 9},
  };
  for (const Case& k : cases) {
    Released<ControllerC> c(new_controller(CONTROLLER_FILE));
    add(c.get(), 0, handles[0], 0, k.scale);
    FileHandleC* file = nullptr;
    int local = -1;
    c->evaluate_file(&file, &local, k.time);
    EXPECT_EQ(local, k.local) << k.scale << " at " << k.time;
  }
  // Every time of the first thousand ticks, past a key at 50 with offset 10.
  for (float scale : {0.7f, 0.3f, 1.0f / 3, 0.1f}) {
    Released<ControllerC> c(new_controller(CONTROLLER_FILE));
    add(c.get(), 50, handles[0], 10, scale);
    // A distant second key keeps all the times asked inside the first segment, so the range modes
    // play no part.
    add(c.get(), 5000, handles[1], 0, 1.0f);
    int mismatches = 0;
    for (int time = 50; time <= 1050; ++time) {
      int local = -1;
      // The file output is optional: null is passed when only the local time is wanted.
      c->evaluate_file(nullptr, &local, time);
      if (local != float_product(time - 50 + 10, scale)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << scale;
  }
}

TEST_F(FileTrack, AddKeyTakesTheFileInEffect) {
  Released<ControllerC> c(new_controller(CONTROLLER_FILE));
  FileKeyC* first = static_cast<FileKeyC*>(c->add_key(0));
  EXPECT_EQ(first->get_file(), nullptr);
  EXPECT_EQ(first->get_time_scale(), 1.0f);
  EXPECT_EQ(first->get_flags(), kKeyFile);
  // The key is added at 0 beside the first and then moved to 10, so it is the one in effect at 40.
  // The new key there copies its file and scale but starts with offset 0, not 5.
  add(c.get(), 0, handles[0], 5, 0.5f)->set_time(10);
  c->sort_keys();
  FileKeyC* later = static_cast<FileKeyC*>(c->add_key(40));
  EXPECT_EQ(later->get_file(), handles[0]);
  EXPECT_EQ(later->get_time_scale(), 0.5f);
  EXPECT_EQ(later->get_time_offset(), 0);
}

TEST_F(FileTrack, ZeroLengthRangeAndExtremeTimes) {
  Released<ControllerC> c(new_controller(CONTROLLER_FILE));
  add(c.get(), 50, handles[0], 0, 1.0f);
  add(c.get(), 50, handles[1], 0, 1.0f);
  FileHandleC* file = nullptr;
  int local = 0;
  // With both keys at 50 every mode must avoid wrapping by a zero length: earlier times give the
  // first file, later ones the last, and 80 - 50 = 30 is the local time.
  for (int mode = 1; mode <= 3; ++mode) {
    c->set_before_mode(mode);
    c->set_after_mode(mode);
    c->evaluate_file(&file, &local, 0);
    EXPECT_EQ(file, handles[0]) << mode;
    c->evaluate_file(&file, &local, 80);
    EXPECT_EQ(file, handles[1]) << mode;
    EXPECT_EQ(local, 30);
  }
  Released<ControllerC> wide(new_controller(CONTROLLER_FILE));
  // INT_MAX - INT_MIN + INT_MAX is 6442450942, so the sum needs 64 bits and the result must be
  // clamped to INT_MAX.
  add(wide.get(), INT_MIN, handles[2], INT_MAX, 1.0f);
  wide->evaluate_file(&file, &local, INT_MAX);
  EXPECT_EQ(local, INT_MAX);
}

}  // namespace
