/*
 * Checks bounding spheres, planes and oriented frustums against worked cases and against slower
 * methods such as sampling. The worked cases also fix what happens at the borders: touching, zero
 * directions, collinear points and empty input. The random tests allow a little slack for
 * rounding, or pass over trials that sampling cannot decide. Where they do so, a count of the
 * decided trials makes sure enough of them remain.
 */
#include <cmath>
#include <vector>

#include "tests/scenegraph/math/math_test_support.h"

namespace {

using mathtest::ExpectBitsEqual;
using mathtest::ExpectVectorNear;

TEST(BoundingSphere, FromPoints) {
  const Vector3f two[] = {{0, 0, 0}, {2, 0, 0}};
  BoundingSphere s = BoundingSphere::FromPoints(two, 2);
  ExpectBitsEqual(s.centre, {1, 0, 0});
  EXPECT_EQ(s.radius, 1.0f);
  const Vector3f one[] = {{3, 4, 5}};
  s = BoundingSphere::FromPoints(one, 1);
  ExpectBitsEqual(s.centre, {3, 4, 5});
  EXPECT_EQ(s.radius, 0.0f);
  // A count of zero or less gives the zero sphere, even with a good pointer.
  for (int count : {0, -5}) {
    s = BoundingSphere::FromPoints(two, count);
    ExpectBitsEqual(s.centre, Vector3f::ZERO);
    EXPECT_EQ(s.radius, 0.0f);
  }
}

TEST(BoundingSphere, FromPointsCoversEveryPoint) {
  mathtest::Random rng(31);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<Vector3f> points(1 + trial * 3);
    const Vector3f offset = rng.InBox(100.0f);
    // The common offset can be large beside the spread of the points, which puts more rounding
    // into the centre; hence the relative and absolute slack below.
    for (Vector3f& p : points) p = offset + rng.InBox(rng.Uniform(0.1f, 10.0f));
    const BoundingSphere s = BoundingSphere::FromPoints(points.data(), static_cast<int>(points.size()));
    for (const Vector3f& p : points) EXPECT_LE((p - s.centre).Length(), s.radius * (1 + 1e-6f) + 1e-5f);
  }
}

// Merging other into self should give expected.
struct MergeCase {
  BoundingSphere self;
  BoundingSphere other;
  BoundingSphere expected;
};

TEST(BoundingSphere, MergeCases) {
  // In the third row the spheres reach from -1 to 5 along x, so the result has centre 2 and radius
  // 3. When one sphere holds the other, the larger comes back as it was.
  const MergeCase cases[] = {
      {{{0, 0, 0}, 1}, {{0, 0, 0}, 2}, {{0, 0, 0}, 2}},        // other contains this
      {{{0, 0, 0}, 1}, {{0.5f, 0, 0}, 0.25f}, {{0, 0, 0}, 1}},  // this contains other
      {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
      {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}, {{0, 0, 0}, 1}},
      // Centres 5e-7 apart with radii 1 and 1: the first centre stays.
      {{{0, 0, 0}, 1}, {{5e-7f, 0, 0}, 1}, {{0, 0, 0}, 1}},
  };
  for (const auto& c : cases) {
    // Merge changes the sphere it is called on, so it works on a copy of the row.
    BoundingSphere s = c.self;
    s.Merge(c.other);
    ExpectVectorNear(s.centre, c.expected.centre, 1e-6f);
    EXPECT_NEAR(s.radius, c.expected.radius, 1e-6f);
  }
  BoundingSphere s({0, 0, 0}, 1);
  s.Merge(s);  // other may be this sphere
  EXPECT_EQ(s.radius, 1.0f);
}

TEST(BoundingSphere, MergeContainsBoth) {
  mathtest::Random rng(32);
  for (int i = 0; i < 500; ++i) {
    const BoundingSphere a(rng.InBox(10), rng.Uniform(0, 5));
    const BoundingSphere b(rng.InBox(10), rng.Uniform(0, 5));
    BoundingSphere m = a;
    m.Merge(b);
    const float slack = 1e-5f * (1 + m.radius);
    // A sphere lies inside another when the distance between centres plus its own radius is at
    // most the other radius. The slack grows with the merged radius, as rounding does.
    EXPECT_LE((a.centre - m.centre).Length() + a.radius, m.radius + slack);
    EXPECT_LE((b.centre - m.centre).Length() + b.radius, m.radius + slack);
  }
}

// The quarter turn about z takes (1, 0, 0) to (0, 1, 0), the scale to (0, 3, 0) and the
// translation to (0, 3, 5). The radius becomes 2 * 3 = 6.
TEST(BoundingSphere, TransformMovesCentreAndScalesRadius) {
  const BoundingSphere s({1, 0, 0}, 2);
  const Matrix3f r = Matrix3f::FromAxisAngle(Vector3f::UNIT_Z, HALF_PI);
  const BoundingSphere t = s.Transform(r, {0, 0, 5}, 3);
  ExpectVectorNear(t.centre, {0, 3, 5}, 1e-6f);
  EXPECT_EQ(t.radius, 6.0f);
}

struct RayCase {
  Vector3f origin;
  Vector3f direction;
  bool hit;
};

// A ray goes forward only from its origin, and touching counts as a hit. With a zero direction the
// answer is whether the origin is in the sphere, and a NaN origin must answer false.
TEST(BoundingSphere, IntersectsRayCases) {
  const BoundingSphere unit({0, 0, 0}, 1);
  const RayCase cases[] = {
      {{0, 0, 5}, {0, 0, -1}, true},
      {{0, 0, 5}, {0, 0, 1}, false},
      {{0, 1, 5}, {0, 0, -1}, true},  // grazing
      {{0, 1.001f, 5}, {0, 0, -1}, false},
      {{0, 0, 0.5f}, {0, 0, 1}, true},
      {{0, 0, 0.5f}, {1, 0, 0}, true},
      {{0, 0, 0.5f}, {0, 0, 0}, true},  // zero direction, origin inside
      {{0, 0, 5}, {0, 0, 0}, false},    // zero direction, origin outside
      {{0, 0, 1}, {0, 0, 1}, true},     // origin on the sphere
      {{std::nanf(""), 0, 5}, {0, 0, -1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unit.IntersectsRay(c.origin, c.direction), c.hit)
        << c.origin.x << " " << c.origin.y << " " << c.origin.z << " dir " << c.direction.x << " "
        << c.direction.y << " " << c.direction.z;
  }
}

TEST(BoundingSphere, IntersectsRayAgreesWithSampling) {
  mathtest::Random rng(33);
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const BoundingSphere s(rng.InBox(2), rng.Uniform(0.5f, 2));
    const Vector3f origin = rng.InBox(6);
    // Half of the rays aim near the sphere, so both answers occur often.
    Vector3f direction = i % 2 == 0 ? s.centre - origin + rng.InBox(s.radius * 1.5f) : rng.UnitVector();
    // Unit length makes k * 0.005 a distance, so the 4000 samples reach 20 units along the ray.
    direction.Normalize();
    // Closest approach along the ray, by dense sampling.
    float nearest = (origin - s.centre).Length();
    // The closest approach is at most half a step, 0.0025, from a sample. With radii of at least
    // 0.5 that shifts a near-grazing distance by only millionths, well inside the 2e-3 band left
    // out below.
    for (int k = 1; k <= 4000; ++k) nearest = std::min(nearest, (origin + direction * (k * 0.005f) - s.centre).Length());
    const bool sampled = nearest <= s.radius;
    if (std::fabs(nearest - s.radius) < 2e-3f) continue;  // too close to call by sampling
    EXPECT_EQ(s.IntersectsRay(origin, direction), sampled) << "trial " << i;
    hits += sampled;
  }
  EXPECT_GT(hits, 20);
}

// The plane is z = 2 and the spheres have radius 1. Side 1 is in front, 2 is behind and 0 is
// across the plane. A sphere that just touches belongs to its side: z = 3 gives 1 and z = 1 gives
// 2.
TEST(BoundingSphere, PlaneSide) {
  const Plane plane(Vector3f::UNIT_Z, 2);
  const struct {
    float z;
    int side;
  } cases[] = {{3, 1}, {2.5f, 0}, {2, 0}, {1, 2}, {1.5f, 0}, {-10, 2}, {10, 1}};
  for (const auto& c : cases) EXPECT_EQ(BoundingSphere::PlaneSide(plane, {{5, 5, c.z}, 1}), c.side) << c.z;
}

// The order of the points sets the way the normal faces: swapping the last two turns it round. The
// normal has unit length whatever the edges, here 2 and 5 long, and the constant is its dot
// product with a point of the plane. Collinear points give a zero normal and constant.
TEST(Plane, FromPoints) {
  Plane p = Plane::FromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ExpectBitsEqual(p.normal, {0, 0, 1});
  EXPECT_EQ(p.constant, 0.0f);
  p = Plane::FromPoints({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  ExpectBitsEqual(p.normal, {0, 0, -1});
  p = Plane::FromPoints({0, 0, 3}, {2, 0, 3}, {0, 5, 3});
  ExpectBitsEqual(p.normal, {0, 0, 1});
  EXPECT_EQ(p.constant, 3.0f);
  p = Plane::FromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  ExpectBitsEqual(p.normal, Vector3f::ZERO);
  EXPECT_EQ(p.constant, 0.0f);
}

// Sets the centre and one half length for all directions, and leaves the axes as a new OrientedBox
// has them.
OrientedBox AxisBox(const Vector3f& centre, float extent) {
  OrientedBox box;
  box.centre = centre;
  for (float& e : box.extent) e = extent;
  return box;
}

TEST(OrientedFrustum, DefaultFrustumAgainstAxisBoxes) {
  const OrientedFrustum f;
  EXPECT_TRUE(f.IntersectsBox(AxisBox({0, 0, 1.5f}, 0.5f)));
  EXPECT_FALSE(f.IntersectsBox(AxisBox({0, 0, 10}, 0.5f)));
  EXPECT_FALSE(f.IntersectsBox(AxisBox({0, 0, -5}, 0.5f)));
  // Beside a side face: at the far plane the frustum reaches x = 2.
  EXPECT_FALSE(f.IntersectsBox(AxisBox({2.6f, 0, 1.5f}, 0.5f)));
  // This box covers x from 1.4 to 2.4 and z from 1 to 2, so part of it lies within the reach of 2
  // at the far plane.
  EXPECT_TRUE(f.IntersectsBox(AxisBox({1.9f, 0, 1.5f}, 0.5f)));
  // Touching the far plane counts as meeting.
  EXPECT_TRUE(f.IntersectsBox(AxisBox({0, 0, 2.5f}, 0.5f)));
}

struct FrameF {
  Vector3f l, u, d;
};

// The columns of a rotation matrix are perpendicular unit vectors, as a frustum frame and box axes
// need.
FrameF RandomFrame(mathtest::Random& rng) {
  const Matrix3f r = rng.UnitQuaternion().ToMatrix3();
  return {{r(0, 0), r(1, 0), r(2, 0)}, {r(0, 1), r(1, 1), r(2, 1)}, {r(0, 2), r(1, 2), r(2, 2)}};
}

// Tests one direction only. A point found in both shapes proves that they meet, but failing to
// find one in 300 draws proves nothing, so those trials are passed over.
TEST(OrientedFrustum, BoxWithAPointInsideIntersects) {
  mathtest::Random rng(34);
  int checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    OrientedFrustum f;
    const FrameF frame = RandomFrame(rng);
    f.origin = rng.InBox(3);
    f.left = frame.l;
    f.up = frame.u;
    f.direction = frame.d;
    f.left_extent = rng.Uniform(0.2f, 2);
    f.up_extent = rng.Uniform(0.2f, 2);
    f.near_distance = rng.Uniform(0.2f, 2);
    f.far_distance = f.near_distance + rng.Uniform(0.5f, 5);
    // Must come after the extents and distances are set, since the derived values are worked out
    // from them.
    f.UpdateDerived();

    OrientedBox box;
    const FrameF axes = RandomFrame(rng);
    box.axis[0] = axes.l;
    box.axis[1] = axes.u;
    box.axis[2] = axes.d;
    for (float& e : box.extent) e = rng.Uniform(0.05f, 1.5f);
    box.centre = f.origin + rng.InBox(6);

    bool inside = false;
    for (int k = 0; k < 300 && !inside; ++k) {
      const Vector3f p = box.centre + box.axis[0] * (box.extent[0] * rng.Uniform(-1, 1)) +
                         box.axis[1] * (box.extent[1] * rng.Uniform(-1, 1)) +
                         box.axis[2] * (box.extent[2] * rng.Uniform(-1, 1));
      const Vector3f q = p - f.origin;
      const float depth = q.Dot(f.direction);
      // The side extents hold at the near distance and grow in proportion to depth: at twice the
      // near distance the frustum is twice as wide.
      const float ratio = depth / f.near_distance;
      inside = depth >= f.near_distance && depth <= f.far_distance &&
               std::fabs(q.Dot(f.left)) <= f.left_extent * ratio && std::fabs(q.Dot(f.up)) <= f.up_extent * ratio;
    }
    if (!inside) continue;
    ++checked;
    EXPECT_TRUE(f.IntersectsBox(box)) << "trial " << trial;
  }
  EXPECT_GT(checked, 30);
}

// far_ratio is 10 / 0.5 = 20. The other two agree with -2 * 2 * 10 = -40 and -2 * 3 * 10 = -60.
TEST(OrientedFrustum, UpdateDerived) {
  OrientedFrustum f;
  f.left_extent = 2;
  f.up_extent = 3;
  f.near_distance = 0.5f;
  f.far_distance = 10;
  f.UpdateDerived();
  EXPECT_EQ(f.far_ratio, 20.0f);
  EXPECT_EQ(f.minus_2lf, -40.0f);
  EXPECT_EQ(f.minus_2uf, -60.0f);
}

}  // namespace
