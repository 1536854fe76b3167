/*
 * Checks tension-continuity-bias curves, the sampling, length and variation built on them, Romberg
 * integration and polynomial arithmetic. Each curve test fills a set of keys, hands copies of it
 * to a new curve and compares the results with the keys it kept. References are exact where the
 * geometry is simple, as with evenly spaced collinear keys; random curves are measured against
 * finite differences, dense polylines or midpoint sums. Further cases pin down what happens with
 * times outside the keys, NaN, equal or unordered key times and null arrays.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "tests/scenegraph/math/math_test_support.h"

namespace {

using mathtest::ExpectVectorNear;

// Parallel arrays in which index i describes one key, so all five must have the same length.
struct Keys {
  std::vector<float> times;
  std::vector<Vector3f> points;
  std::vector<float> tension, continuity, bias;
};

// The curve takes ownership of its arrays. Handing it copies leaves the test with its own keys to
// compare against.
template <typename T>
std::unique_ptr<T[]> Copy(const std::vector<T>& v) {
  auto r = std::make_unique<T[]>(v.size());
  for (size_t i = 0; i < v.size(); ++i) r[i] = v[i];
  return r;
}

std::unique_ptr<TCBCurve> MakeCurve(const Keys& k) {
  // A curve is sized by its segments, one fewer than its keys, so the key list must not be empty.
  return std::make_unique<TCBCurve>(static_cast<int>(k.times.size()) - 1, Copy(k.times), Copy(k.points),
                                    Copy(k.tension), Copy(k.continuity), Copy(k.bias));
}

// Points one unit apart at equal time steps, with all shape parameters zero, describe uniform
// motion along x at speed 3. Position and length therefore have exact answers: x = 3t.
Keys Collinear() {
  return {{0, 1.0f / 3, 2.0f / 3, 1},
          {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0}};
}

Keys RandomKeys(mathtest::Random& rng, int segments) {
  Keys k;
  float t = rng.Uniform(-2, 2);
  for (int i = 0; i <= segments; ++i) {
    k.times.push_back(t);
    // The step of at least 0.1 keeps the times strictly increasing and each segment long enough to
    // divide by.
    t += rng.Uniform(0.1f, 2);
    k.points.push_back(rng.InBox(5));
    k.tension.push_back(rng.Uniform(-1, 1));
    k.continuity.push_back(rng.Uniform(-1, 1));
    k.bias.push_back(rng.Uniform(-1, 1));
  }
  return k;
}

TEST(TCBCurve, PassesThroughEveryKey) {
  mathtest::Random rng(41);
  for (int trial = 0; trial < 50; ++trial) {
    const Keys k = RandomKeys(rng, 2 + trial % 6);
    const auto curve = MakeCurve(k);
    EXPECT_EQ(curve->MinTime(), k.times.front());
    EXPECT_EQ(curve->MaxTime(), k.times.back());
    // The last key is reached at the end of the final segment, where the four coefficients are
    // summed, so a small rounding error must be allowed.
    for (size_t i = 0; i < k.times.size(); ++i) ExpectVectorNear(curve->Position(k.times[i]), k.points[i], 2e-5f);
  }
}

TEST(TCBCurve, CollinearKeysGiveLinearSegments) {
  const auto curve = MakeCurve(Collinear());
  for (int i = 0; i < 3; ++i) {
    // The coefficients belong to the local parameter u, which runs from 0 to 1 in each segment.
    // The linear one is therefore the full step between two keys, not the speed of 3 in time.
    ExpectVectorNear(curve->B()[i], {1, 0, 0}, 1e-6f);
    ExpectVectorNear(curve->C()[i], {0, 0, 0}, 1e-6f);
    ExpectVectorNear(curve->D()[i], {0, 0, 0}, 1e-6f);
  }
  for (int k = 0; k <= 9; ++k) ExpectVectorNear(curve->Position(k / 9.0f), {k / 3.0f, 0, 0}, 1e-6f);
}

TEST(TCBCurve, FullTensionGivesTheSmoothStep) {
  Keys k = Collinear();
  k.points = {{0, 0, 0}, {1, 2, 0}, {-1, 0, 3}, {0, 0, 0}};
  k.tension = {1, 1, 1, 1};
  const auto curve = MakeCurve(k);
  for (int seg = 0; seg < 3; ++seg) {
    const Vector3f delta = k.points[seg + 1] - k.points[seg];
    for (float u : {0.0f, 0.2f, 0.5f, 0.9f}) {
      const float t = k.times[seg] + u * (k.times[seg + 1] - k.times[seg]);
      // Tension 1 makes the tangents at both ends vanish, which leaves the blend 3u² - 2u³. At u =
      // 0.2 it is 0.12 - 0.016 = 0.104 of the way to the next key, whatever the neighbouring keys
      // are.
      const Vector3f expected = k.points[seg] + delta * (3 * u * u - 2 * u * u * u);
      ExpectVectorNear(curve->Position(t), expected, 2e-6f);
    }
  }
}

TEST(TCBCurve, DerivativesFollowTheCubicInU) {
  mathtest::Random rng(42);
  const Keys k = RandomKeys(rng, 4);
  const auto curve = MakeCurve(k);
  // This lies 70 percent into the second segment, far enough from its ends that the difference
  // steps below do not cross into another cubic.
  const float t = 0.3f * k.times[1] + 0.7f * k.times[2];
  const float u = (t - k.times[1]) / (k.times[2] - k.times[1]);
  const float h = 1e-3f;
  const float span = k.times[2] - k.times[1];
  // Central differences in u as the oracle.
  const Vector3f d1 = (curve->Position(t + h * span) - curve->Position(t - h * span)) * (0.5f / h);
  ExpectVectorNear(curve->FirstDerivative(t), d1, 2e-3f);
  const Vector3f d2 = (curve->FirstDerivative(t + h * span) - curve->FirstDerivative(t - h * span)) * (0.5f / h);
  ExpectVectorNear(curve->SecondDerivative(t), d2, 2e-2f);
  ExpectVectorNear(curve->ThirdDerivative(t), curve->D()[1] * 6.0f, 0.0f);
  ExpectVectorNear(curve->SecondDerivative(t), curve->C()[1] * 2.0f + curve->D()[1] * (6.0f * u), 1e-5f);
}

TEST(TCBCurve, TimesOutsideTheKeysClampAndNaNIsSafe) {
  mathtest::Random rng(43);
  const Keys k = RandomKeys(rng, 3);
  const auto curve = MakeCurve(k);
  const float inf = std::numeric_limits<float>::infinity();
  // Before the first key, and for NaN, the curve is evaluated at u = 0 and returns the key without
  // rounding, hence the zero tolerance. Past the last key u is 1 and the sum of coefficients may
  // round.
  ExpectVectorNear(curve->Position(k.times.front() - 5), k.points.front(), 0.0f);
  ExpectVectorNear(curve->Position(-inf), k.points.front(), 0.0f);
  ExpectVectorNear(curve->Position(std::nanf("")), k.points.front(), 0.0f);
  ExpectVectorNear(curve->Position(k.times.back() + 5), k.points.back(), 2e-5f);
  ExpectVectorNear(curve->Position(inf), k.points.back(), 2e-5f);
  const Vector3f d = curve->FirstDerivative(std::nanf(""));
  EXPECT_TRUE(std::isfinite(d.x));
}

// The segment found for a time is the first whose end lies beyond it, in
// ascending and in unordered key times alike: at a key time the curve sits
// exactly on that key's segment start.
TEST(TCBCurve, EachTimeFindsTheFirstSegmentEndingBeyondIt) {
  mathtest::Random rng(47);
  for (int segments : {1, 2, 7, 64, 1000}) {
    SCOPED_TRACE(segments);
    const Keys k = RandomKeys(rng, segments);
    const auto curve = MakeCurve(k);
    // The last key is left out because no segment starts there.
    for (int i = 0; i < segments; ++i) {
      ASSERT_EQ(curve->Position(k.times[i]), curve->A()[i]) << i;
      const float u = 0.375f;
      const float t = k.times[i] + u * (k.times[i + 1] - k.times[i]);
      // The parameter is recomputed from the rounded time, since it may no longer be exactly
      // 0.375. With the same nested evaluation order as in the expected value, the results can be
      // compared for exact equality.
      const float local = (t - k.times[i]) / (k.times[i + 1] - k.times[i]);
      const Vector3f expected =
          curve->A()[i] + (curve->B()[i] + (curve->C()[i] + curve->D()[i] * local) * local) * local;
      ASSERT_EQ(curve->Position(t), expected) << i;
    }
  }
  // Unordered times: 1.5 lies before the first end that exceeds it (2), so
  // in segment 0; 2.5 in segment 2, whose end 3 is the first beyond it.
  Keys k = Collinear();
  // The segment ends are now 2, 1 and 3, which is not a sorted list, so a plain binary search over
  // them could settle on a different segment. Both sample times give u = 0.75 in their segments:
  // 1.5 / 2 and (2.5 - 1) / (3 - 1).
  k.times = {0, 2, 1, 3};
  const auto unordered = MakeCurve(k);
  const auto in_segment = [&](int i, float t) {
    const float u = (t - k.times[i]) / (k.times[i + 1] - k.times[i]);
    return unordered->A()[i] + (unordered->B()[i] + (unordered->C()[i] + unordered->D()[i] * u) * u) * u;
  };
  EXPECT_EQ(unordered->Position(1.5f), in_segment(0, 1.5f));
  EXPECT_EQ(unordered->Position(2.5f), in_segment(2, 2.5f));
}

TEST(TCBCurve, DegenerateKeysStayInBounds) {
  // Equal key times divide by zero; the results may be NaN but every index stays inside.
  Keys k = Collinear();
  k.times = {0, 0, 0, 0};
  const auto flat = MakeCurve(k);
  // Only the call matters here; the value may be NaN and is dropped.
  for (float t : {-1.0f, 0.0f, 1.0f, std::nanf("")}) (void)flat->Position(t);
  // With two keys there are no inner neighbours to shape the tangents, and the single segment must
  // become a straight line. Time 1 is halfway, so x is 2.
  Keys one{{0, 2}, {{0, 0, 0}, {4, 0, 0}}, {0, 0}, {0, 0}, {0, 0}};
  const auto single = MakeCurve(one);
  ExpectVectorNear(single->Position(1), {2, 0, 0}, 1e-6f);
  // A curve without segments, and one whose arrays are null despite its three segments, both
  // answer with the zero vector.
  const TCBCurve empty(0, std::make_unique<float[]>(1), std::make_unique<Vector3f[]>(1),
                       std::make_unique<float[]>(1), std::make_unique<float[]>(1), std::make_unique<float[]>(1));
  ExpectVectorNear(empty.Position(0.5f), Vector3f::ZERO, 0.0f);
  const TCBCurve missing(3, nullptr, nullptr, nullptr, nullptr, nullptr);
  ExpectVectorNear(missing.Position(0.5f), Vector3f::ZERO, 0.0f);
}

TEST(Curve, SamplePositions) {
  const auto curve = MakeCurve(Collinear());
  Vector3f out[10];
  // Both ends are included, so ten samples are 1/9 apart in time and 1/3 apart in x.
  curve->SamplePositions(0, 1, 10, out);
  for (int i = 0; i < 10; ++i) ExpectVectorNear(out[i], {i / 3.0f, 0, 0}, 1e-6f);
  Vector3f two[2];
  curve->SamplePositions(0.25f, 0.75f, 2, two);
  ExpectVectorNear(two[0], curve->Position(0.25f), 0.0f);
  ExpectVectorNear(two[1], curve->Position(0.75f), 0.0f);
  Vector3f untouched[1] = {{7, 7, 7}};
  // A count of zero or less must write nothing, which the marker value shows. A single sample is
  // placed at the start time, a case where the spacing cannot be found by dividing by count - 1.
  curve->SamplePositions(0, 1, 0, untouched);
  curve->SamplePositions(0, 1, -3, untouched);
  ExpectVectorNear(untouched[0], {7, 7, 7}, 0.0f);
  curve->SamplePositions(0.5f, 1, 1, untouched);
  ExpectVectorNear(untouched[0], curve->Position(0.5f), 0.0f);
}

TEST(SegmentedCurve, LengthsAreArcLengths) {
  const auto line = MakeCurve(Collinear());
  EXPECT_NEAR(line->Length(0, 1), 3.0f, 1e-5f);
  // The interval covers parts of the outer segments and the whole middle one: 0.8 time units at
  // speed 3 give 2.4. The next check stays within one segment.
  EXPECT_NEAR(line->Length(0.1f, 0.9f), 2.4f, 1e-5f);
  EXPECT_NEAR(line->Length(0.4f, 0.5f), 0.3f, 1e-5f);
  // Lengths at or beyond either end return the end time directly. Between them the time is
  // searched for within the given number of iterations and tolerance, and length 1.5 of 3 is
  // reached at time 0.5.
  EXPECT_EQ(line->TimeForLength(0, 10, 1e-5f), 0.0f);
  EXPECT_EQ(line->TimeForLength(3.5f, 10, 1e-5f), 1.0f);
  EXPECT_EQ(line->TimeForLength(line->Length(0, 1), 10, 1e-5f), 1.0f);
  EXPECT_NEAR(line->TimeForLength(1.5f, 10, 1e-5f), 0.5f, 1e-5f);

  // A curved spline against a dense polyline.
  mathtest::Random rng(44);
  const Keys k = RandomKeys(rng, 4);
  const auto curve = MakeCurve(k);
  const float t0 = k.times[0] + 0.3f, t1 = k.times[3] + 0.1f;
  // Summed in double, because adding 20000 tiny float lengths would lose more precision than the
  // comparison allows.
  double polyline = 0.0;
  const int steps = 20000;
  for (int i = 0; i < steps; ++i) {
    const float a = t0 + (t1 - t0) * i / steps, b = t0 + (t1 - t0) * (i + 1) / steps;
    polyline += (curve->Position(b) - curve->Position(a)).Length();
  }
  EXPECT_NEAR(curve->Length(t0, t1), polyline, 2e-3 * polyline);
  const float half = curve->TimeForLength(0.5f * curve->Length(k.times.front(), k.times.back()), 20, 1e-4f);
  // MAX_FLOAT reports that the search did not converge, so it must be ruled out before the result
  // is used as a time.
  ASSERT_NE(half, MAX_FLOAT);
  EXPECT_NEAR(curve->Length(k.times.front(), half), 0.5f * curve->Length(k.times.front(), k.times.back()), 1e-3f);
  EXPECT_EQ(curve->TimeForLength(1.0f, 0, 1e-4f), MAX_FLOAT);  // no iterations, no answer
  EXPECT_EQ(curve->TimeForLength(std::nanf(""), 10, 1e-4f), k.times.back());
}

TEST(SegmentedCurve, VariationMeasuresDistanceFromTheChord) {
  const auto line = MakeCurve(Collinear());
  // With null end points the chord joins the curve's own positions at the two times, and a
  // straight uniform curve never leaves it.
  EXPECT_NEAR(line->Variation(0, 1, nullptr, nullptr), 0.0f, 1e-6f);
  // The line from (0, 1, 0) to (3, 1, 0) is one unit off everywhere: the integral over time is 1.
  const Vector3f p0(0, 1, 0), p1(3, 1, 0);
  EXPECT_NEAR(line->Variation(0, 1, &p0, &p1), 1.0f, 1e-5f);

  mathtest::Random rng(45);
  const Keys k = RandomKeys(rng, 3);
  const auto curve = MakeCurve(k);
  const float t0 = k.times[0] + 0.2f, t1 = k.times[2] + 0.3f;
  const Vector3f a = curve->Position(t0), b = curve->Position(t1);
  double sum = 0.0;
  const int steps = 20000;
  for (int i = 0; i < steps; ++i) {
    const float t = t0 + (t1 - t0) * (i + 0.5f) / steps;
    // The point on the chord moves evenly with time, so the measure compares positions at equal
    // times and not the shortest distance to the line. Squared distances are added up, evaluated
    // at the middle of each step.
    const Vector3f chord = a + (b - a) * ((t - t0) / (t1 - t0));
    sum += (curve->Position(t) - chord).SquaredLength() * (t1 - t0) / steps;
  }
  EXPECT_NEAR(curve->Variation(t0, t1, nullptr, nullptr), sum, 1e-3 * sum + 1e-4);
}

// Integrands for the Romberg tests. The second argument is the caller's data pointer, passed
// through unchanged; those that ignore it can be given null.
float One(float, void*) { return 1.0f; }
float Square(float x, void*) { return x * x; }
float Sine(float x, void*) { return std::sin(x); }
// Reads its factor through the pointer, so the data must be a valid float for the whole
// integration.
float Scaled(float x, void* data) { return *static_cast<float*>(data) * x; }

TEST(IntegrateRomberg, KnownIntegrals) {
  EXPECT_FLOAT_EQ(IntegrateRomberg(0, 2, One, nullptr), 2.0f);
  EXPECT_NEAR(IntegrateRomberg(0, 1, Square, nullptr), 1.0f / 3.0f, 1e-7f);
  EXPECT_NEAR(IntegrateRomberg(0, PI, Sine, nullptr), 2.0f, 1e-5f);
  EXPECT_NEAR(IntegrateRomberg(0.5f, 1.5f, Sine, nullptr), std::cos(0.5) - std::cos(1.5), 1e-6);
  float k = 3.0f;
  EXPECT_NEAR(IntegrateRomberg(0, 2, Scaled, &k), 6.0f, 1e-6f);
  // Swapping the limits must flip the sign: the integral of x² from 0 to 1 is 1/3, and from 1 to 0
  // it is -1/3.
  EXPECT_NEAR(IntegrateRomberg(1, 0, Square, nullptr), -1.0f / 3.0f, 1e-7f);
}

TEST(Polynomial, Arithmetic) {
  // The constructor takes the degree, so degree 1 holds two coefficients, indexed by the power of
  // x they belong to.
  Polynomial a(1), b(1);
  a[0] = 1;
  a[1] = 1;
  b[0] = 1;
  b[1] = -1;
  // (1 + x)(1 - x) = 1 - x²: the middle terms cancel, and at x = 3 the value is 1 - 9 = -8.
  const Polynomial p = a * b;
  ASSERT_EQ(p.Degree(), 2);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], -1.0f);
  EXPECT_EQ(p.Evaluate(3), -8.0f);

  Polynomial c(3);
  // Only the top coefficient is set; the sums below rely on the others starting at zero.
  c[3] = 2;
  // The operands differ in degree and the result takes the larger one. Subtraction is tried both
  // ways because the surplus terms must be negated when the longer polynomial is on the right, and
  // kept as they are when it is on the left.
  const Polynomial sum = a + c, diff = a - c, back = c - a;
  ASSERT_EQ(sum.Degree(), 3);
  EXPECT_EQ(sum[0], 1.0f);
  EXPECT_EQ(sum[3], 2.0f);
  EXPECT_EQ(diff[3], -2.0f);
  EXPECT_EQ(diff[1], 1.0f);
  EXPECT_EQ(back[0], -1.0f);
  EXPECT_EQ(back[3], 2.0f);
  // The integral is x - x³/3 with a constant term of zero, so it gives 2/3 at x = 1.
  const Polynomial integral = p.Integral();
  ASSERT_EQ(integral.Degree(), 3);
  EXPECT_EQ(integral[0], 0.0f);
  EXPECT_FLOAT_EQ(integral.Evaluate(1), 1.0f - 1.0f / 3.0f);
  EXPECT_EQ(Polynomial(-4).Degree(), 0);
}

}  // namespace
