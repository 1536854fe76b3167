/*
 * Checks the separating-axis contact routines for oriented boxes, with the typed tests running
 * each case once with float and once with double vectors. The checks follow the order in which a
 * contact is built: a box is projected on an axis to find its lowest and highest features, two
 * moving projections give the time of first contact, and those features are then clipped or
 * intersected into contact points. Expected values come from small hand-worked layouts, or from
 * brute force over vertices and polygon properties where the input is random. Random trials use
 * fixed seeds, so a failing trial number can be replayed. The last test runs both precisions side
 * by side and compares their answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "scenegraph/math/box_contact.h"
#include "scenegraph/math/matrix3f.h"
#include "tests/scenegraph/math/geometry_test_support.h"

namespace {

using namespace geometry_test;

// Test values are written as doubles and rounded to the vector's own component type only here, so
// one literal serves both precisions.
template <class V>
V Make(double x, double y, double z) {
  using R = ContactReal<V>;
  return V(static_cast<R>(x), static_cast<R>(y), static_cast<R>(z));
}

template <class V>
V From(const Vector3f& v) {
  return Make<V>(v.x, v.y, v.z);
}

// The vector must not have zero length, because its length is the divisor.
template <class V>
V Unit(const V& v) {
  return v * (ContactReal<V>(1) / std::sqrt(v.SquaredLength()));
}

// A box with the columns of the rotation as its axes, made orthonormal in the
// box's own precision (the tolerance of the double routines is 2^-52).
template <class V>
ContactBox<V> MakeBox(const Vector3f& centre, const Matrix3f& rotation, const Vector3f& extent) {
  ContactBox<V> box;
  box.centre = From<V>(centre);
  V column[2];
  for (int i = 0; i < 2; ++i) column[i] = Make<V>(rotation(0, i), rotation(1, i), rotation(2, i));
  box.axis[0] = Unit(column[0]);
  // Subtracting the part of the second column that lies along the first axis restores the right
  // angle that float rounding in the matrix has disturbed. This has to happen before normalising,
  // and the first axis must already have unit length for the projection to be right.
  box.axis[1] = Unit(column[1] - box.axis[0] * box.axis[0].Dot(column[1]));
  // The cross product of two perpendicular unit vectors is already a unit vector, so the third
  // matrix column is not read. The resulting frame is right-handed.
  box.axis[2] = box.axis[0].Cross(box.axis[1]);
  for (int i = 0; i < 3; ++i) box.extent[i] = extent[i];
  return box;
}

// The fixture holds no state; it exists so that the typed suite can instantiate each test body
// once per vector type.
template <class V>
class BoxContact : public testing::Test {};

using Precisions = testing::Types<Vector3f, Vector3d>;
TYPED_TEST_SUITE(BoxContact, Precisions);

// One row of the table: a projection axis and the configuration expected for it. Kind 6 means a
// face at both ends, 7 an edge and 8 a single vertex. The vertices of the low end start at slot 0,
// and those of the high end fill the last slots.
struct ConfigurationCase {
  const char* name;
  Vector3f axis;
  int kind;
  int index[8];  // -1 where the slot is not part of the feature
};

TYPED_TEST(BoxContact, ConfigurationTableOfAnAxisAlignedBox) {
  using V = TypeParam;
  const double r = 1.0 / std::sqrt(3.0), h = std::sqrt(0.5);
  // Vertex numbers are bit patterns here: 1 stands for the positive x side, 2 for positive y and 4
  // for positive z. For the axis (-1, 1, -1) the highest vertex has only y positive, which is 2,
  // and the lowest has x and z positive, which is 1 + 4 = 5. The order within a face also matters,
  // since neighbours in the list must share a box edge.
  const ConfigurationCase cases[] = {
      {"+z face", {0, 0, 1}, 6, {0, 1, 3, 2, 6, 7, 5, 4}},
      {"-z face", {0, 0, -1}, 6, {6, 7, 5, 4, 0, 1, 3, 2}},
      {"+y face", {0, 1, 0}, 6, {4, 5, 1, 0, 2, 3, 7, 6}},
      {"-x face", {-1, 0, 0}, 6, {5, 7, 3, 1, 0, 2, 6, 4}},
      {"(1, 1, 1) vertex", {float(r), float(r), float(r)}, 8, {0, -1, -1, -1, -1, -1, -1, 7}},
      {"(-1, 1, -1) vertex", {float(-r), float(r), float(-r)}, 8, {5, -1, -1, -1, -1, -1, -1, 2}},
      {"edges along z", {float(h), float(h), 0}, 7, {0, 4, -1, -1, -1, -1, 3, 7}},
      {"edges along x", {0, float(-h), float(h)}, 7, {2, 3, -1, -1, -1, -1, 4, 5}},
      {"edges along y", {float(h), 0, float(-h)}, 7, {4, 6, -1, -1, -1, -1, 1, 3}},
  };
  // The centre is off the origin on purpose: the listed vertices must depend on the axis alone,
  // while the projected interval shifts with the centre.
  const auto box = MakeBox<V>({0.5f, -1, 2}, Matrix3f::IDENTITY, {1, 1, 1});
  for (const ConfigurationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const V axis = From<V>(c.axis);
    const auto config = GetBoxConfiguration(axis, box);
    EXPECT_EQ(config.kind, c.kind);
    for (int i = 0; i < 8; ++i) {
      if (c.index[i] >= 0) {
        EXPECT_EQ(config.index[i], c.index[i]) << "slot " << i;
      }
    }
    const double centre = axis.Dot(box.centre);
    // With unit extents and axes along the coordinates, the half-width of the projection is the
    // sum of the absolute axis components. For the axis (h, h, 0) that is 2 · 0.7071, about 1.414.
    const double radius = std::fabs(c.axis.x) + std::fabs(c.axis.y) + std::fabs(c.axis.z);
    EXPECT_NEAR(config.min, centre - radius, 1e-6);
    EXPECT_NEAR(config.max, centre + radius, 1e-6);
  }
}

// Vertices listed by a configuration for its two ends.
std::vector<int> FeatureSlots(int kind, bool maxEnd) {
  // A face fills four slots at each end, an edge two and a vertex one. The slots between the two
  // ends carry no meaning for edges and vertices, so callers must not read them.
  switch (kind) {
    case 6:
      return maxEnd ? std::vector<int>{4, 5, 6, 7} : std::vector<int>{0, 1, 2, 3};
    case 7:
      return maxEnd ? std::vector<int>{6, 7} : std::vector<int>{0, 1};
    default:
      return maxEnd ? std::vector<int>{7} : std::vector<int>{0};
  }
}

TYPED_TEST(BoxContact, FeaturesLieAtTheEndsOfTheProjection) {
  using V = TypeParam;
  using R = ContactReal<V>;
  Random random(41);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const Matrix3f rotation = Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(0.0f, 3.1f));
    const auto box = MakeBox<V>(random.Vector(3.0f), rotation,
                                {random.Uniform(0.1f, 2.0f), random.Uniform(0.1f, 2.0f), random.Uniform(0.1f, 2.0f)});
    // Axes along a box axis (faces), perpendicular to one (edges) or general (vertices).
    V axis = From<V>(random.Direction());
    const int a = random.Index(3);
    // Trials divisible by three alternate between even and odd, so both directions of the box axes
    // get tested: trial 0 uses the negative direction and trial 3 the positive one.
    if (trial % 3 == 0) axis = box.axis[a] * (trial % 2 ? R(1) : R(-1));
    if (trial % 3 == 1) {
      // Keeping the angle between 0.1 and 1.4 radians leaves both components clearly above zero,
      // at least about 0.1. Closer to 0 or to a right angle the axis would nearly match a box
      // axis, and the expected kind could become a face.
      const R angle = random.Uniform(0.1f, 1.4f);
      axis = box.axis[(a + 1) % 3] * std::cos(angle) + box.axis[(a + 2) % 3] * std::sin(angle);
    }
    const auto config = GetBoxConfiguration(axis, box);
    EXPECT_EQ(config.kind, trial % 3 == 0 ? 6 : trial % 3 == 1 ? 7 : 8);
    // Projecting all eight vertices gives the true interval without relying on the configuration
    // under test.
    R lo = axis.Dot(BoxVertex(box, 0)), hi = lo;
    for (int k = 1; k < 8; ++k) {
      lo = std::min(lo, axis.Dot(BoxVertex(box, k)));
      hi = std::max(hi, axis.Dot(BoxVertex(box, k)));
    }
    const double tolerance = 1e-5 * (1.0 + std::fabs(hi));
    EXPECT_NEAR(config.min, lo, tolerance);
    EXPECT_NEAR(config.max, hi, tolerance);
    for (bool maxEnd : {false, true}) {
      const std::vector<int> slots = FeatureSlots(config.kind, maxEnd);
      for (size_t i = 0; i < slots.size(); ++i) {
        const int vertex = config.index[slots[i]];
        EXPECT_NEAR(axis.Dot(BoxVertex(box, vertex)), maxEnd ? hi : lo, tolerance) << "vertex " << vertex;
        // Consecutive vertices of an edge or face differ along one box axis.
        const int next = config.index[slots[(i + 1) % slots.size()]];
        if (slots.size() > 1) {
          EXPECT_EQ(std::popcount(static_cast<unsigned>(vertex ^ next)), 1);
        }
      }
    }
  }
}

// Copies the used part of the buffer. Clipping works in place, so a test that needs the polygon as
// it was has to take this copy first.
template <class V>
std::vector<V> Points(const V (&points)[CLIP_CAPACITY], int count) {
  return std::vector<V>(points, points + count);
}

// Crossing points move by the |c|·eps that pushes points on a plane inside.
template <class V>
void ExpectPointsNear(const std::vector<V>& actual, const std::vector<V>& expected) {
  // A failed ASSERT leaves only this helper, not the calling test, but that is enough to keep the
  // loop from indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_LE(std::sqrt((actual[i] - expected[i]).SquaredLength()), 1e-6)
        << "point " << i << ": " << actual[i].x << ", " << actual[i].y << ", " << actual[i].z;
  }
}

TYPED_TEST(BoxContact, ClipsTheSquareExample) {
  using V = TypeParam;
  V points[CLIP_CAPACITY] = {Make<V>(0, 0, 0), Make<V>(1, 0, 0), Make<V>(1, 1, 0), Make<V>(0, 1, 0)};
  int count = 4;
  // The side kept is the one where normal · p is at least the constant, here x >= 0.5. The two
  // corners at x = 0 are replaced by crossings at x = 0.5, and the order around the square is
  // preserved.
  ClipAgainstPlane(points, count, Make<V>(1, 0, 0), ContactReal<V>(0.5));
  const std::vector<V> expected = {Make<V>(0.5, 0, 0), Make<V>(1, 0, 0), Make<V>(1, 1, 0), Make<V>(0.5, 1, 0)};
  ExpectPointsNear(Points(points, count), expected);

  // A segment keeps its inside end and gains the crossing point.
  V segment[CLIP_CAPACITY] = {Make<V>(0, 0, 0), Make<V>(2, 0, 0)};
  count = 2;
  // The plane -x >= -1 keeps x <= 1. Two points are treated as an open segment: walking them as a
  // closed loop would cross the plane twice and report (1, 0, 0) two times.
  ClipAgainstPlane(segment, count, Make<V>(-1, 0, 0), ContactReal<V>(-1));
  ExpectPointsNear(Points(segment, count), {Make<V>(0, 0, 0), Make<V>(1, 0, 0)});
  // The segment now spans x from 0 to 1, wholly outside x >= 5, so nothing is left.
  ClipAgainstPlane(segment, count, Make<V>(1, 0, 0), ContactReal<V>(5));
  EXPECT_EQ(count, 0);
}

TYPED_TEST(BoxContact, ClippingAnOctagonCanGiveNinePoints) {
  using V = TypeParam;
  V points[CLIP_CAPACITY];
  for (int i = 0; i < 8; ++i) {
    const double angle = 2.0 * M_PI * i / 8;
    points[i] = Make<V>(std::cos(angle), std::sin(angle), 0);
  }
  // The slots behind the octagon hold a far-off marker. If clipping counted a stale slot as a
  // result, its x of 42 would break the bound checked below.
  points[8] = points[9] = Make<V>(42, 42, 42);
  int count = 8;
  // Vertex 0 at x = 1 is cut off while its neighbours at x = 0.707 stay. One vertex goes and two
  // crossings arrive, 8 - 1 + 2 = 9, which is the largest growth one plane can cause in a convex
  // polygon.
  ClipAgainstPlane(points, count, Make<V>(-1, 0, 0), ContactReal<V>(-0.9));  // x <= 0.9 cuts vertex 0
  ASSERT_EQ(count, 9);
  for (int i = 0; i < count; ++i) EXPECT_LE(points[i].x, 0.9 + 1e-6);

  // The four side planes of a face add at most one point each.
  const V face[4] = {Make<V>(-0.8, -0.8, 0), Make<V>(0.8, -0.8, 0), Make<V>(0.8, 0.8, 0), Make<V>(-0.8, 0.8, 0)};
  for (int i = 0; i < 8; ++i) {
    // The half step turns the octagon so that two vertices face each side of the square, at a
    // distance of cos(22.5°) = 0.924. Each side plane at 0.8 then removes two vertices and adds
    // two crossings, which keeps the count at 8. The corners of the square lie outside the octagon
    // and add no points.
    const double angle = 2.0 * M_PI * (i + 0.5) / 8;
    points[i] = Make<V>(std::cos(angle), std::sin(angle), 0);
  }
  count = 8;
  ClipAgainstFace(points, count, face);
  EXPECT_EQ(count, 8);
  for (int i = 0; i < count; ++i) {
    EXPECT_LE(std::fabs(points[i].x), 0.8 + 1e-6);
    EXPECT_LE(std::fabs(points[i].y), 0.8 + 1e-6);
  }
}

TYPED_TEST(BoxContact, ClipCountsOutsideTheBufferGiveNothing) {
  using V = TypeParam;
  // A count equal to the capacity is refused too, as a full buffer has no room for the extra point
  // a cut can produce. The buffer must stay untouched in each case, not merely be reported as
  // empty.
  for (int bad : {-1, CLIP_CAPACITY, CLIP_CAPACITY + 5, 1 << 30}) {
    SCOPED_TRACE(bad);
    V points[CLIP_CAPACITY];
    for (V& p : points) p = Make<V>(3, 3, 3);
    int count = bad;
    ClipAgainstPlane(points, count, Make<V>(1, 0, 0), ContactReal<V>(0));
    EXPECT_EQ(count, 0);
    for (const V& p : points) EXPECT_EQ(p, Make<V>(3, 3, 3));
    // The previous call has set the count to zero, so the bad value must be put back to reach the
    // same check in the face routine.
    count = bad;
    const V face[4] = {Make<V>(0, 0, 0), Make<V>(1, 0, 0), Make<V>(1, 1, 0), Make<V>(0, 1, 0)};
    ClipAgainstFace(points, count, face);
    EXPECT_EQ(count, 0);
  }
}

// Half the sum of the cross products of consecutive points, measured along the unit normal. The
// sign is positive when the points run counterclockwise around the normal. For the unit square in
// the xy plane the cross products are 0, 1, 1 and 0 along z, giving an area of 1. An empty list
// gives 0.
template <class V>
double PolygonArea(const std::vector<V>& p, const V& normal) {
  V sum = Make<V>(0, 0, 0);
  for (size_t i = 0; i < p.size(); ++i) sum = sum + p[i].Cross(p[(i + 1) % p.size()]);
  return 0.5 * sum.Dot(normal);
}

TYPED_TEST(BoxContact, ClippingKeepsRandomConvexPolygonsConvexAndInside) {
  using V = TypeParam;
  using R = ContactReal<V>;
  Random random(42);
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE(trial);
    // A convex polygon: points at increasing angles on an ellipse in a random plane.
    const V u = From<V>(random.Direction());
    V v = u.Cross(From<V>(random.Direction()));
    v = v * (R(1) / std::sqrt(v.SquaredLength()));
    // The vectors u, v and this normal form a right-handed orthonormal frame, so points placed at
    // rising angles run counterclockwise and the input area is not negative.
    const V normal = u.Cross(v);
    const V centre = From<V>(random.Vector(2.0f));
    const int n = 3 + random.Index(6);
    std::vector<double> angles;
    // The upper limit stays just below a full turn (6.2832), so the sorted angles go round the
    // ellipse at most once and the polygon does not overlap itself.
    for (int i = 0; i < n; ++i) angles.push_back(random.Uniform(0.0f, 6.28f));
    std::sort(angles.begin(), angles.end());
    V points[CLIP_CAPACITY];
    const double a = random.Uniform(0.5f, 2.0f), b = random.Uniform(0.5f, 2.0f);
    for (int i = 0; i < n; ++i) points[i] = centre + u * R(a * std::cos(angles[i])) + v * R(b * std::sin(angles[i]));
    const std::vector<V> input = Points(points, n);
    const double area = PolygonArea(input, normal);

    const V planeNormal = From<V>(random.Direction());
    // The plane passes within 2 units of the centre and the half-axes range from 0.5 to 2, so the
    // trials include polygons that are cut, kept whole and removed entirely.
    const R constant = planeNormal.Dot(centre) + R(random.Uniform(-2.0f, 2.0f));
    int count = n;
    ClipAgainstPlane(points, count, planeNormal, constant);
    const std::vector<V> output = Points(points, count);
    bool allInside = true;
    for (const V& p : input) allInside = allInside && planeNormal.Dot(p) >= constant;
    if (allInside) {
      // Exact equality is intended: when no point is outside, clipping must return the points bit
      // for bit, with no rounding from recomputed crossings.
      EXPECT_EQ(output, input);
      continue;
    }
    EXPECT_LE(count, n + 1);
    for (const V& p : output) EXPECT_GE(planeNormal.Dot(p) - constant, -1e-5);
    // Fewer than three points enclose no area and have no turns to check.
    if (count < 3) continue;
    EXPECT_LE(PolygonArea(output, normal), area + 1e-5);
    // A negative area would mean that clipping had reversed the order of the points.
    EXPECT_GE(PolygonArea(output, normal), -1e-6);
    // Convex and in the input's order: every turn bends the same way (allowing
    // the near-duplicate points a crossing next to a vertex makes).
    for (int i = 0; i < count; ++i) {
      const V e0 = output[(i + 1) % count] - output[i];
      const V e1 = output[(i + 2) % count] - output[(i + 1) % count];
      EXPECT_GE(e0.Cross(e1).Dot(normal), -1e-5) << "turn at " << i + 1;
    }
  }
}

TYPED_TEST(BoxContact, IntersectsEdges) {
  using V = TypeParam;
  V points[2];
  // The first edge runs along x and the second along the line x = 1 from y = -1 to 3, so they
  // cross at (1, 0, 0).
  ASSERT_EQ(IntersectEdges(Make<V>(0, 0, 0), Make<V>(2, 0, 0), Make<V>(1, -1, 0), Make<V>(1, 3, 0), points), 1);
  EXPECT_NEAR(points[0].x, 1.0, 1e-6);
  EXPECT_NEAR(points[0].y, 0.0, 1e-6);
  // Parallel edges give their overlap.
  ASSERT_EQ(IntersectEdges(Make<V>(0, 0, 0), Make<V>(2, 0, 0), Make<V>(3, 0, 0), Make<V>(1, 0, 0), points), 2);
  ExpectPointsNear(std::vector<V>(points, points + 2), {Make<V>(1, 0, 0), Make<V>(2, 0, 0)});
  EXPECT_EQ(IntersectEdges(Make<V>(0, 0, 0), Make<V>(1, 0, 0), Make<V>(2, 0, 0), Make<V>(3, 0, 0), points), 0);
  // A zero edge contributes its one point.
  ASSERT_EQ(IntersectEdges(Make<V>(1, 1, 1), Make<V>(1, 1, 1), Make<V>(0, 0, 0), Make<V>(0, 2, 0), points), 1);
  EXPECT_EQ(points[0], Make<V>(1, 1, 1));
  ASSERT_EQ(IntersectEdges(Make<V>(0, 0, 0), Make<V>(0, 2, 0), Make<V>(1, 1, 1), Make<V>(1, 1, 1), points), 1);
  EXPECT_EQ(points[0], Make<V>(1, 1, 1));
}

TYPED_TEST(BoxContact, ContactTimesAlongOneAxis) {
  using V = TypeParam;
  using R = ContactReal<V>;
  const auto box0 = MakeBox<V>({0, 0, 0}, Matrix3f::IDENTITY, {1, 1, 1});
  const auto above = MakeBox<V>({0, 0, 3}, Matrix3f::IDENTITY, {1, 1, 1});  // gap 1
  const V z = Make<V>(0, 0, 1);
  // In rows without contact the time and the side are fillers, since the loop moves on before
  // comparing them.
  struct Case {
    const char* name;
    const ContactBox<V>* box1;
    double speed;  // box 1 relative to box 0, along z
    bool contact;
    double tfirst;
    int side;
  };
  const auto below = MakeBox<V>({0, 0, -4}, Matrix3f::IDENTITY, {1, 1, 1});  // gap 2
  // Time of contact is gap over closing speed: 1 / 0.5 = 2 for the box above and 2 / 4 = 0.5 for
  // the one below. At speed 0.01 the boxes would need 100 time units, beyond the limit of 10. Side
  // 1 means box 1 touches at the high end of box 0, and side 0 at the low end.
  const Case cases[] = {
      {"above, approaching", &above, -0.5, true, 2.0, 1},
      {"above, moving apart", &above, 0.5, false, 0, 0},
      {"above, still", &above, 0.0, false, 0, 0},
      {"below, approaching", &below, 4.0, true, 0.5, 0},
      {"below, moving apart", &below, -1.0, false, 0, 0},
      {"above, too slow for tmax", &above, -0.01, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call narrows this interval, so it has to start wide open again for each row.
    R tfirst = 0, tlast = 1e30;
    int side = -1;
    BoxConfiguration<R> saved0, saved1;
    const bool contact =
        TestContactAxis(z, box0, *c.box1, z * R(c.speed), R(10), tfirst, tlast, side, saved0, saved1);
    EXPECT_EQ(contact, c.contact);
    if (!c.contact) continue;
    EXPECT_NEAR(tfirst, c.tfirst, 1e-6);
    EXPECT_EQ(side, c.side);
    EXPECT_EQ(saved0.kind, 6);
    EXPECT_EQ(saved1.kind, 6);
    // The boxes part when box 1 has crossed box 0 completely.
    EXPECT_NEAR(tlast, c.tfirst + 4.0 / std::fabs(c.speed), 1e-5);
  }
  // Overlapping boxes keep tfirst and narrow tlast.
  R tfirst = 0, tlast = 100;
  int side = -1;
  BoxConfiguration<R> saved0, saved1;
  const auto overlapping = MakeBox<V>({0, 0, 1}, Matrix3f::IDENTITY, {1, 1, 1});
  // Box 0 spans z from -1 to 1 and box 1 from 0 to 2. Moving up at speed 2, the lower end of box 1
  // reaches 1 after 0.5. An axis on which the boxes already overlap sets no first contact, so the
  // side keeps its initial -1.
  EXPECT_TRUE(TestContactAxis(z, box0, overlapping, z * R(2), R(10), tfirst, tlast, side, saved0, saved1));
  EXPECT_EQ(tfirst, 0);
  EXPECT_NEAR(tlast, 0.5, 1e-6);
  EXPECT_EQ(side, -1);
}

// Runs the axis test along z for box 1 falling onto box 0 and returns the contact set.
template <class V>
std::vector<V> Contact(const ContactBox<V>& box0, const ContactBox<V>& box1, ContactReal<V>& tfirst) {
  using R = ContactReal<V>;
  const V z = Make<V>(0, 0, 1);
  // The relative velocity is -1, which makes the contact time equal to the gap. Box 0 moves as
  // well, so a contact set that was not advanced to the time of contact would show a wrong height.
  const V v0 = Make<V>(0, 0, 0.25), v1 = Make<V>(0, 0, -0.75);
  R tlast = 1e30;
  tfirst = 0;
  int side = -1;
  BoxConfiguration<R> c0, c1;
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a vector.
  EXPECT_TRUE(TestContactAxis(z, box0, box1, v1 - v0, R(100), tfirst, tlast, side, c0, c1));
  EXPECT_EQ(side, 1);
  // Two four-sided faces overlap in a polygon of at most eight corners, which sets the size of
  // this buffer.
  V points[8];
  const int count = FindBoxContactSet(box0, v0, box1, v1, side, c0, c1, tfirst, points);
  return std::vector<V>(points, points + count);
}

TYPED_TEST(BoxContact, ContactSetsOfFallingBoxes) {
  using V = TypeParam;
  using R = ContactReal<V>;
  const Vector3f unit(1, 1, 1);
  const auto box0 = MakeBox<V>({0, 0, 0}, Matrix3f::IDENTITY, unit);
  const float tilt = std::atan(std::sqrt(2.0f));  // turns a body diagonal onto z
  const Matrix3f cornerDown = Matrix3f::FromAxisAngle(Vector3f(1, -1, 0) * (1 / std::sqrt(2.0f)), tilt);
  const Matrix3f edgeDownX = Matrix3f::FromAxisAngle({1, 0, 0}, float(M_PI / 4));
  const Matrix3f edgeDownY = Matrix3f::FromAxisAngle({0, 1, 0}, float(M_PI / 4));
  R tfirst;

  // Face to face: the common face at the height of box 0's top when they meet.
  const auto twin = MakeBox<V>({0.5f, 0, 4}, Matrix3f::IDENTITY, unit);
  std::vector<V> points = Contact<V>(box0, twin, tfirst);
  EXPECT_NEAR(tfirst, 2.0, 1e-6);  // gap 2 at closing speed 1
  ASSERT_EQ(points.size(), 4u);
  for (const V& p : points) {
    // The top of box 0 starts at z = 1 and rises at 0.25 for 2 time units, so the contact lies at
    // 1.5. In x the common part of [-1, 1] and [-0.5, 1.5] runs from -0.5 to 1.
    EXPECT_NEAR(p.z, 1.0 + 0.25 * 2.0, 1e-5);
    EXPECT_NEAR(std::fabs(p.y), 1.0, 1e-5);
    EXPECT_TRUE(std::fabs(p.x - 1.0) < 1e-5 || std::fabs(p.x + 0.5) < 1e-5) << p.x;
  }

  // Vertex to face: one point, the lowest vertex of box 1.
  const auto corner = MakeBox<V>({0.2f, 0.1f, 5}, cornerDown, unit);
  points = Contact<V>(box0, corner, tfirst);
  // The half diagonal of the box is √3, so its lowest vertex hangs that far below the centre,
  // straight under it. The gap to the top of box 0 is about 2.268.
  const double gap = 5.0 - std::sqrt(3.0) - 1.0;
  EXPECT_NEAR(tfirst, gap, 1e-5);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0].x, 0.2, 1e-5);
  EXPECT_NEAR(points[0].y, 0.1, 1e-5);
  EXPECT_NEAR(points[0].z, 1.0 + 0.25 * gap, 1e-5);

  // Edge to face: the edge cut to the face's extent.
  const auto edge = MakeBox<V>({0.5f, 0, 4}, edgeDownX, unit);
  points = Contact<V>(box0, edge, tfirst);
  ASSERT_EQ(points.size(), 2u);
  // The lowest edge runs along x from -0.5 to 1.5, and the face of box 0 ends at x = 1.
  EXPECT_NEAR(std::min(points[0].x, points[1].x), -0.5, 1e-5);
  EXPECT_NEAR(std::max(points[0].x, points[1].x), 1.0, 1e-5);

  // Edge to edge: one crossing point.
  const auto lower = MakeBox<V>({0, 0, 0}, edgeDownY, unit);
  const auto upper = MakeBox<V>({0.1f, 0.2f, 5}, edgeDownX, unit);
  points = Contact<V>(lower, upper, tfirst);
  // Turned by 45 degrees, each box reaches √2 from its centre along z. The top edge of the lower
  // box runs along y at x = 0 and the bottom edge of the upper one along x at y = 0.2, which fixes
  // the crossing point.
  EXPECT_NEAR(tfirst, 5.0 - 2.0 * std::sqrt(2.0), 1e-5);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0].x, 0.0, 1e-5);
  EXPECT_NEAR(points[0].y, 0.2, 1e-5);
}

// The float and double routines follow one logic: same feature kinds and
// contact counts, points equal to float precision.
TEST(BoxContactPrecision, FloatAndDoubleAgree) {
  Random random(43);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const Matrix3f r0 = Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(0.0f, 3.1f));
    // Odd trials give both boxes the same rotation, so parallel features meet; independent random
    // rotations would almost never produce them.
    const Matrix3f r1 = trial % 2 ? r0 : Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(0.0f, 3.1f));
    const Vector3f e0(random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f));
    const Vector3f e1(random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f));
    const Vector3f c1 = random.Vector(1.0f) + Vector3f(0, 0, 8);
    const auto f0 = MakeBox<Vector3f>(Vector3f::ZERO, r0, e0);
    const auto f1 = MakeBox<Vector3f>(c1, r1, e1);
    const auto d0 = MakeBox<Vector3d>(Vector3f::ZERO, r0, e0);
    const auto d1 = MakeBox<Vector3d>(c1, r1, e1);
    // Along box 0's third axis, box 1 falling towards it.
    const Vector3f axis = f0.axis[2];
    const Vector3d axisD = d0.axis[2];
    const Vector3f velocity = axis * -1.0f;
    const Vector3d velocityD = axisD * -1.0;

    float tf = 0, tlf = 1e30f;
    double td = 0, tld = 1e30;
    int sf = -1, sd = -1;
    BoxConfiguration<float> cf0, cf1;
    BoxConfiguration<double> cd0, cd1;
    const bool hitF = TestContactAxis(axis, f0, f1, velocity, 100.0f, tf, tlf, sf, cf0, cf1);
    const bool hitD = TestContactAxis(axisD, d0, d1, velocityD, 100.0, td, tld, sd, cd0, cd1);
    ASSERT_EQ(hitF, hitD);
    // The third axis of box 0 can point away from box 1, and the motion then separates the boxes.
    // Both precisions must agree on that, but there is no contact left to compare.
    if (!hitF) continue;
    EXPECT_NEAR(tf, td, 1e-4);
    EXPECT_EQ(sf, sd);
    EXPECT_EQ(cf0.kind, cd0.kind);
    EXPECT_EQ(cf1.kind, cd1.kind);
    Vector3f pf[8];
    Vector3d pd[8];
    // Box 0 is at rest, so the relative velocity used in the axis test is also the velocity of box
    // 1.
    const int nf = FindBoxContactSet(f0, Vector3f::ZERO, f1, velocity, sf, cf0, cf1, tf, pf);
    const int nd = FindBoxContactSet(d0, Vector3d(), d1, velocityD, sd, cd0, cd1, td, pd);
    ASSERT_EQ(nf, nd);
    for (int i = 0; i < nf; ++i) {
      EXPECT_NEAR(pf[i].x, pd[i].x, 1e-4);
      EXPECT_NEAR(pf[i].y, pd[i].y, 1e-4);
      EXPECT_NEAR(pf[i].z, pd[i].z, 1e-4);
    }
  }
}

}  // namespace
