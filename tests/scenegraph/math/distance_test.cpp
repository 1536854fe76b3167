/*
 * Tests the squared-distance queries between points, lines, segments and rectangles. Fixed cases
 * carry results worked out by hand, including shapes shrunk to a segment or a point. Random cases
 * then take shapes from a seeded generator and judge each answer twice: the returned parameters,
 * evaluated in double precision, must reproduce the returned distance, and a dense grid of sampled
 * points must not find a clearly smaller one. The first check shows that the distance is reached,
 * the second that it is the least.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "scenegraph/math/distance.h"
#include "tests/scenegraph/math/geometry_test_support.h"

namespace {

using namespace geometry_test;

constexpr float NONE = -99.0f;  // marks an output the case does not check

// A segment is an origin and a direction, so its far end is their sum. The distance is squared; s
// runs along a and t along b, both from 0 to 1.
struct SegmentCase {
  const char* name;
  Segment a, b;
  float distance, s, t;
};

TEST(Distance, HandComputedSegmentCases) {
  // In "crossing", b runs from (1, -1, 1) to (1, 1, 1); both midpoints, (1, 0, 0) and (1, 0, 1),
  // are closest, at squared distance 1. Overlapping parallel segments have many closest pairs, so
  // their parameters stay unchecked. In "long parallel", b's direction is 1.3 times a's; its
  // squared length is 10.14 and the offset (0, 1, 0) projects on it with dot product 0.2, which
  // leaves 1 - 0.04 / 10.14.
  const SegmentCase cases[] = {
      {"crossing", {{0, 0, 0}, {2, 0, 0}}, {{1, -1, 1}, {0, 2, 0}}, 1.0f, 0.5f, 0.5f},
      {"parallel", {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}}, 1.0f, NONE, NONE},
      {"opposite parallel overlap", {{0, 0, 0}, {2, 0, 0}}, {{3, 1, 0}, {-2, 0, 0}}, 1.0f, NONE, NONE},
      // Rounding leaves the determinant of long parallel segments above the tolerance.
      {"long parallel", {{0, 0, 0}, {3.1f, 0.2f, 0.7f}}, {{0, 1, 0}, {4.03f, 0.26f, 0.91f}},
       1.0f - 0.04f / 10.14f, NONE, NONE},
      {"parallel apart", {{0, 0, 0}, {1, 0, 0}}, {{3, 0, 0}, {1, 0, 0}}, 4.0f, 1.0f, 0.0f},
      {"collinear touching", {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, 0.0f, 1.0f, 0.0f},
      {"end to end corner", {{0, 0, 0}, {1, 0, 0}}, {{2, 1, 0}, {0, 1, 0}}, 2.0f, 1.0f, 0.0f},
      {"zero and zero", {{1, 2, 3}, {0, 0, 0}}, {{1, 2, 5}, {0, 0, 0}}, 4.0f, 0.0f, 0.0f},
      {"zero against segment", {{1, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {2, 0, 0}}, 1.0f, 0.0f, 0.5f},
      {"segment against zero", {{0, 0, 0}, {2, 0, 0}}, {{-1, 1, 0}, {0, 0, 0}}, 2.0f, 0.0f, 0.0f},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    float s = NONE, t = NONE;
    EXPECT_NEAR(DistanceSquaredSegments(c.a, c.b, &s, &t), c.distance, 2e-6f);
    if (c.s != NONE) {
      EXPECT_NEAR(s, c.s, 1e-6f);
    }
    if (c.t != NONE) {
      EXPECT_NEAR(t, c.t, 1e-6f);
    }
    // Where s and t are not prescribed, whichever closest pair the query picked must still lie at
    // the expected distance.
    EXPECT_NEAR(SquaredDistance(PointOn(c.a, s), PointOn(c.b, t)), c.distance, 2e-6);
  }
}

TEST(Distance, HandComputedPointCases) {
  float t = NONE;
  const Segment segment{{0, 0, 0}, {2, 0, 0}};
  // The projection gives t = (1 * 2) / 4 = 0.5. The next point projects to -0.5 and is clamped to
  // the start, for 1 + 1 = 2; the last projects to 2.5 and is clamped to the end (2, 0, 0), for 9
  // + 1 = 10.
  EXPECT_FLOAT_EQ(DistanceSquaredPointSegment({1, 1, 0}, segment, &t), 1.0f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FLOAT_EQ(DistanceSquaredPointSegment({-1, 1, 0}, segment, &t), 2.0f);
  EXPECT_FLOAT_EQ(t, 0.0f);
  EXPECT_FLOAT_EQ(DistanceSquaredPointSegment({5, 0, 1}, segment, &t), 10.0f);
  EXPECT_FLOAT_EQ(t, 1.0f);

  const Line line{{0, 0, 0}, {2, 0, 0}};
  // The line takes the point that the segment clamped to 0, but keeps t = -0.5 and so only the
  // height of 1 counts. The line comes before the point here, the reverse of the segment query.
  EXPECT_FLOAT_EQ(DistanceSquaredPointLine(line, {-1, 1, 0}, &t), 1.0f);
  EXPECT_FLOAT_EQ(t, -0.5f);

  const Rectangle square{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  float s = NONE;
  EXPECT_FLOAT_EQ(DistanceSquaredPointRectangle(square, {0.5f, 0.5f, 2}, &s, &t), 4.0f);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  // Both parameters clamp to 1, so the closest point is the corner (1, 1, 0) and the result is 1 +
  // 1.
  EXPECT_FLOAT_EQ(DistanceSquaredPointRectangle(square, {2, 2, 0}, &s, &t), 2.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_FLOAT_EQ(t, 1.0f);

  const Rectangle above{{0, 0, 3}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FLOAT_EQ(DistanceSquaredRectangles(square, above), 9.0f);
  // The segment starts at height 1 and points away from the square, so its origin is closest. The
  // parameter outputs may be left out.
  EXPECT_FLOAT_EQ(DistanceSquaredSegmentRectangle(Segment{{0.5f, 0.5f, 1}, {0, 0, 1}}, square), 1.0f);
}

// Shapes with zero directions or edges reduce to their points and segments.
TEST(Distance, ZeroLengthShapesGiveFiniteAnswers) {
  const Vector3f p{1, 2, 2};
  const Line zeroLine{{0, 0, 0}, {0, 0, 0}};
  float t = NONE, s = NONE, r = NONE;
  // Dividing by the zero squared length would give NaN. The line counts as its origin instead,
  // with t exactly 0 and distance 1 + 4 + 4 = 9.
  EXPECT_FLOAT_EQ(DistanceSquaredPointLine(zeroLine, p, &t), 9.0f);
  EXPECT_EQ(t, 0.0f);

  const Rectangle flat{{0, 0, 0}, {0, 0, 0}, {2, 0, 0}};  // a segment along x
  // The zero edge must answer with exactly 0, while the other edge still projects normally: x = 1
  // on a length of 2 gives t = 0.5.
  EXPECT_FLOAT_EQ(DistanceSquaredPointRectangle(flat, {1, 1, 0}, &s, &t), 1.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  const Rectangle dot{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_FLOAT_EQ(DistanceSquaredPointRectangle(dot, {1, 1, 3}, &s, &t), 4.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(t, 0.0f);

  const Segment zero{{0.5f, 0.5f, 2}, {0, 0, 0}};
  const Rectangle square{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FLOAT_EQ(DistanceSquaredSegmentRectangle(zero, square, &r, &s, &t), 4.0f);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  // The closest points are the segment's origin (3, 0, 0) and the far end (2, 0, 0) of the flat
  // rectangle.
  EXPECT_FLOAT_EQ(DistanceSquaredSegmentRectangle(Segment{{3, 0, 0}, {0, 0, 1}}, flat, &r, &s, &t), 1.0f);
  // The dot (1, 1, 1) is closest to (1, 0, 0), one unit away in y and one in z.
  EXPECT_FLOAT_EQ(DistanceSquaredRectangles(dot, flat), 1.0f + 1.0f);
  EXPECT_FLOAT_EQ(DistanceSquaredRectangles(dot, dot), 0.0f);
}

// Minimum over a parameter grid, in double precision.
template <class Distance>
double SampledMinimum1(int n, Distance distance) {
  // Starting from the largest double lets the first sample replace it. The grid can step over the
  // true minimum, so the result is an upper bound and callers compare with <=, not for equality.
  double best = std::numeric_limits<double>::max();
  Grid(n, [&](double a) { best = std::min(best, distance(a)); });
  return best;
}

// The same over pairs of parameters, at a cost of n * n distance evaluations.
template <class Distance>
double SampledMinimum2(int n, Distance distance) {
  double best = std::numeric_limits<double>::max();
  Grid(n, [&](double a) { Grid(n, [&](double b) { best = std::min(best, distance(a, b)); }); });
  return best;
}

// Both ends are allowed because clamping returns exactly 0 or 1. A NaN fails both comparisons.
void ExpectInUnitInterval(float p) {
  EXPECT_GE(p, 0.0f);
  EXPECT_LE(p, 1.0f);
}

// A query is the true minimum when it is no larger than any sampled distance
// and its own parameters, inside their ranges, reproduce it.
constexpr double TOLERANCE = 2e-4;
// The allowance is absolute near zero and grows with the value: 2e-4 at 0 and 2e-3 at 9. It
// absorbs the rounding of the float queries.
double Slack(double value) { return TOLERANCE * (1.0 + value); }

TEST(Distance, PointQueriesMatchDenseSampling) {
  // The fixed seed repeats the same shapes on each run with the same library, and the trace names
  // the failing trial.
  Random random(11);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const Vector3f p = random.Vector(4.0f);
    const Segment segment{random.Vector(3.0f), random.Vector(3.0f)};
    float t;
    const double onSegment = DistanceSquaredPointSegment(p, segment, &t);
    ExpectInUnitInterval(t);
    EXPECT_NEAR(SquaredDistance(PointOn(segment, t), ToDouble(p)), onSegment, Slack(onSegment));
    EXPECT_LE(onSegment, SampledMinimum1(2001, [&](double a) {
                return SquaredDistance(PointOn(segment, a), ToDouble(p));
              }) + Slack(onSegment));

    // The line shares the segment's origin and direction, so PointOn(segment, t) also evaluates
    // the line for a t outside 0 to 1.
    const Line line{segment.origin, segment.direction};
    const double onLine = DistanceSquaredPointLine(line, p, &t);
    EXPECT_NEAR(SquaredDistance(PointOn(segment, t), ToDouble(p)), onLine, Slack(onLine));
    EXPECT_LE(onLine, SampledMinimum1(8001, [&](double a) {
                // Maps the grid from 0..1 to -20..20 in steps of 0.005. A closest point beyond
                // that range only makes the sampled bound larger, so the check stays valid.
                return SquaredDistance(PointOn(segment, 40.0 * a - 20.0), ToDouble(p));
              }) + Slack(onLine));

    const Rectangle rectangle = random.PerpendicularRectangle(3.0f);
    float s;
    const double onRectangle = DistanceSquaredPointRectangle(rectangle, p, &s, &t);
    ExpectInUnitInterval(s);
    ExpectInUnitInterval(t);
    EXPECT_NEAR(SquaredDistance(PointOn(rectangle, s, t), ToDouble(p)), onRectangle, Slack(onRectangle));
    EXPECT_LE(onRectangle, SampledMinimum2(201, [&](double a, double b) {
                return SquaredDistance(PointOn(rectangle, a, b), ToDouble(p));
              }) + Slack(onRectangle));
  }
}

TEST(Distance, SegmentPairsMatchDenseSamplingAndAreSymmetric) {
  Random random(12);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const Segment a{random.Vector(3.0f), random.Vector(3.0f)};
    Segment b{random.Vector(3.0f), random.Vector(3.0f)};
    // A negative factor makes the two directions opposite. The remaining third of the trials keeps
    // two unrelated segments.
    if (trial % 3 == 1) b.direction = a.direction * random.Uniform(-2.0f, 2.0f);  // parallel
    // b starts within 0.01 per coordinate of a's midpoint, which puts the distance close to zero.
    if (trial % 3 == 2) b.origin = a.origin + a.direction * 0.5f + random.Vector(0.01f);  // nearly crossing
    float s, t;
    const double value = DistanceSquaredSegments(a, b, &s, &t);
    ExpectInUnitInterval(s);
    ExpectInUnitInterval(t);
    EXPECT_NEAR(SquaredDistance(PointOn(a, s), PointOn(b, t)), value, Slack(value));
    EXPECT_LE(value, SampledMinimum2(301, [&](double u, double v) {
                return SquaredDistance(PointOn(a, u), PointOn(b, v));
              }) + Slack(value));
    // Only the distance has to survive the swap; parallel segments may report another closest
    // pair.
    EXPECT_NEAR(DistanceSquaredSegments(b, a), value, Slack(value));
  }
}

TEST(Distance, SegmentRectangleMatchesDenseSampling) {
  Random random(13);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const Rectangle rectangle = random.PerpendicularRectangle(3.0f);
    Segment segment{random.Vector(4.0f), random.Vector(3.0f)};
    if (trial % 3 == 1) {  // parallel to the rectangle's plane
      // A mix of the two edges has no component along the rectangle's normal.
      segment.direction = rectangle.edge0 * random.Uniform(-1.5f, 1.5f) +
                          rectangle.edge1 * random.Uniform(-1.5f, 1.5f);
    }
    if (trial % 3 == 2) {  // piercing the rectangle
      // Solves for the origin so that the segment at r = 0.3 meets the rectangle at (0.4, 0.6).
      // With steps of 1/60 these are grid points 18, 24 and 36, so the sampled minimum comes out
      // near zero as well.
      segment.origin = rectangle.origin + rectangle.edge0 * 0.4f + rectangle.edge1 * 0.6f -
                       segment.direction * 0.3f;
    }
    float r, s, t;
    const double value = DistanceSquaredSegmentRectangle(segment, rectangle, &r, &s, &t);
    ExpectInUnitInterval(r);
    ExpectInUnitInterval(s);
    ExpectInUnitInterval(t);
    EXPECT_NEAR(SquaredDistance(PointOn(segment, r), PointOn(rectangle, s, t)), value, Slack(value));
    double sampled = std::numeric_limits<double>::max();
    Grid(61, [&](double u) {
      const Vector3d p = PointOn(segment, u);
      Grid(61, [&](double v) {
        Grid(61, [&](double w) { sampled = std::min(sampled, SquaredDistance(p, PointOn(rectangle, v, w))); });
      });
    });
    EXPECT_LE(value, sampled + Slack(value));
  }
}

TEST(Distance, RectanglePairsMatchDenseSamplingAndAreSymmetric) {
  Random random(14);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const Rectangle a = random.PerpendicularRectangle(3.0f);
    Rectangle b = random.PerpendicularRectangle(3.0f);
    if (trial % 2 == 1) {  // parallel planes
      // Reusing a's edge directions makes the planes parallel, while the origins and sizes still
      // differ.
      b.edge0 = a.edge0 * random.Uniform(0.2f, 1.5f);
      b.edge1 = a.edge1 * random.Uniform(0.2f, 1.5f);
    }
    float s0, t0, s1, t1;
    const double value = DistanceSquaredRectangles(a, b, &s0, &t0, &s1, &t1);
    for (float p : {s0, t0, s1, t1}) ExpectInUnitInterval(p);
    EXPECT_NEAR(SquaredDistance(PointOn(a, s0, t0), PointOn(b, s1, t1)), value, Slack(value));
    // Two convex sets closest somewhere on an edge of one of them.
    double sampled = std::numeric_limits<double>::max();
    // Here u runs along an edge and v and w cover the other rectangle. With four edges on each
    // side this takes 8 * 41^3 samples, about a fifth of a grid over all four parameters.
    Grid(41, [&](double u) {
      Grid(41, [&](double v) {
        for (double fixed : {0.0, 1.0}) {
          const Vector3d points[4] = {PointOn(a, u, fixed), PointOn(a, fixed, u), PointOn(b, u, fixed),
                                      PointOn(b, fixed, u)};
          for (int i = 0; i < 4; ++i) {
            // Points 0 and 1 lie on edges of a, points 2 and 3 on edges of b, so each is measured
            // against the opposite rectangle.
            const Rectangle& other = i < 2 ? b : a;
            Grid(41, [&](double w) { sampled = std::min(sampled, SquaredDistance(points[i], PointOn(other, v, w))); });
          }
        }
      });
    });
    EXPECT_LE(value, sampled + Slack(value));
    EXPECT_NEAR(DistanceSquaredRectangles(b, a), value, Slack(value));
  }
}

}  // namespace
