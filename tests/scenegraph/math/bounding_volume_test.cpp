/*
 * Fits the four kinds of bounding volume to triangle lists and checks containment, transforms,
 * copies, registration and intersection. A fit reads its input through two steps of indexing: an
 * entry of the list names a triangle, and that triangle's three corners name vertices. The random
 * tests build points with Cloud, turn them into a Mesh with MakeMesh and fit through Mesh::Fit;
 * the others work on small arrays with answers found by hand. Each random test seeds its own
 * generator, so adding or reordering draws changes the later cases of that test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scenegraph/math/bounding_volume.h"
#include "scenegraph/math/constants.h"
#include "tests/scenegraph/math/geometry_test_support.h"

namespace {

using namespace geometry_test;

// The kinds double as array indices and go through (kind + 1) % 4 below, so their values must be 0
// to 3, each once.
constexpr int KINDS[] = {BoundingVolume::SPHERE, BoundingVolume::CAPSULE, BoundingVolume::LOZENGE,
                         BoundingVolume::BOX};

// A vertex array with the listed triangles over its first used vertices and
// unused vertices far away, which a fit must ignore.
struct Mesh {
  // MakeMesh puts the used vertices at even positions and the far ones at odd positions.
  std::vector<Vector3f> vertices;
  // Flat array of vertex indices, three to a triangle.
  std::vector<int> triangles;
  // Triangle numbers, not vertex indices: entry t stands for triangles[3t] to triangles[3t + 2].
  std::vector<int> list;
  int used = 0;

  // Fits over the whole list. The last position is inclusive, hence size - 1; an empty list would
  // give the range 0 to -1, where first comes after last. The results beside the volume come back
  // through point and direction.
  std::unique_ptr<BoundingVolume> Fit(int kind, Vector3f& point, Vector3f& direction) const {
    return FitBoundingVolume(kind, static_cast<int>(vertices.size()), vertices.data(), triangles.data(), 0,
                             static_cast<int>(list.size()) - 1, list.data(), point, direction);
  }
};

// Triangles over the points (in reverse list order), each point used at least
// once, then far points no triangle uses.
Mesh MakeMesh(const std::vector<Vector3f>& points, Random& random) {
  Mesh mesh;
  const int n = static_cast<int>(points.size());
  for (int i = 0; i < n; ++i) {
    // Point i lands at index 2i and its far partner at 2i + 1, which is why the corners below are
    // doubled.
    mesh.vertices.push_back(points[i]);
    mesh.vertices.push_back(Vector3f(500.0f, -400.0f, 300.0f) + random.Vector(10.0f));
  }
  for (int i = 0; i < n; ++i) {
    // The first corner is i itself, so no point is left out; the other two are drawn and may
    // repeat it, which makes some triangles degenerate. With i = 2 and draws 0 and 5 the triangle
    // is 4, 0, 10.
    for (int corner : {i, random.Index(n), random.Index(n)}) mesh.triangles.push_back(2 * corner);
  }
  // Three points give the list 2, 1, 0, so a position in the list is not in general the number of
  // its triangle.
  for (int i = n - 1; i >= 0; --i) mesh.list.push_back(i);
  mesh.used = n;
  return mesh;
}

// Base, u and v are drawn for all shapes, used or not, so the generator moves on by the same calls
// before the points begin. v is made perpendicular to u by the cross product, then scaled to unit
// length.
std::vector<Vector3f> Cloud(Random& random, int shape, int count) {
  std::vector<Vector3f> points;
  const Vector3f base = random.Vector(3.0f);
  const Vector3f u = random.Direction();
  Vector3f v = u.Cross(random.Direction());
  v.Normalize();
  for (int i = 0; i < count; ++i) {
    switch (shape) {
      case 0:  // general
        points.push_back(base + random.Vector(2.0f));
        break;
      case 1:  // collinear
        points.push_back(base + u * random.Uniform(-3.0f, 3.0f));
        break;
      case 2:  // coplanar
        // The points lie in a patch 6 long and 2 wide, so the spread has a clear main direction.
        points.push_back(base + u * random.Uniform(-3.0f, 3.0f) + v * random.Uniform(-1.0f, 1.0f));
        break;
      default:  // one point, repeated
        points.push_back(base);
        break;
    }
  }
  return points;
}

TEST(BoundingVolume, FitsContainEveryUsedVertexAndIgnoreTheOthers) {
  Random random(31);
  const char* shapes[] = {"general", "collinear", "coplanar", "single point"};
  for (int shape = 0; shape < 4; ++shape) {
    for (int trial = 0; trial < 40; ++trial) {
      // The single-point shape gets 1 to 3 copies of its point; the others get 4 to 43 points as
      // the trial goes up.
      const std::vector<Vector3f> points = Cloud(random, shape, shape == 3 ? 1 + trial % 3 : 4 + trial);
      const Mesh mesh = MakeMesh(points, random);
      for (int kind : KINDS) {
        SCOPED_TRACE(testing::Message() << shapes[shape] << " trial " << trial << " kind " << kind);
        Vector3f point, direction;
        const std::unique_ptr<BoundingVolume> volume = mesh.Fit(kind, point, direction);
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->Kind(), kind);
        EXPECT_TRUE(volume->IsValid());
        // Squared-radius tolerance for the round kinds, extent tolerance for the box.
        const float epsilon = kind == BoundingVolume::BOX ? 1e-4f : 2e-4f;
        for (const Vector3f& p : points) {
          EXPECT_TRUE(volume->ContainsPoint(p, epsilon)) << p.x << ", " << p.y << ", " << p.z;
        }
        // vertices[1] is the far partner of the first point. A fit that ran over the whole vertex
        // array instead of the triangles' corners would stretch out to hold it.
        EXPECT_FALSE(volume->ContainsPoint(mesh.vertices[1], epsilon));

        // The same fit over the used vertices alone gives the same volume.
        Mesh alone;
        alone.vertices = points;
        // Halving undoes the doubling in MakeMesh: index 10 goes back to point 5.
        for (int index : mesh.triangles) alone.triangles.push_back(index / 2);
        alone.list = mesh.list;
        Vector3f point2, direction2;
        const std::unique_ptr<BoundingVolume> same = alone.Fit(kind, point2, direction2);
        // Exact equality is fair here, because both fits see the same coordinates in the same
        // triangle order and so round alike.
        EXPECT_EQ(point, point2);
        EXPECT_EQ(direction, direction2);
      }
    }
  }
}

// The sphere and capsule cases are small enough to work out on paper, and show what each kind
// writes to point and direction.
TEST(BoundingVolume, HandComputedFits) {
  const Vector3f triangle[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const int indices[] = {0, 1, 2};
  const int list[] = {0};
  Vector3f point, direction;
  auto sphere = FitBoundingVolume(BoundingVolume::SPHERE, 3, triangle, indices, 0, 0, list, point, direction);
  ASSERT_NE(sphere, nullptr);
  const BoundingSphere& s = static_cast<SphereBound&>(*sphere).sphere;
  EXPECT_NEAR(s.centre.x, 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(s.centre.y, 2.0f / 3.0f, 1e-6f);
  EXPECT_EQ(s.centre.z, 0.0f);
  // The centre is the mean of the corners, (2/3, 2/3, 0). The corner (2, 0, 0) is off by (4/3,
  // -2/3, 0), squared length 20/9, so the radius is sqrt(20)/3, about 1.49.
  EXPECT_NEAR(s.radius, std::sqrt(20.0f) / 3.0f, 1e-6f);
  EXPECT_NEAR(point.x, 2.0f / 3.0f, 1e-6f);  // the least-squares line runs through the mean
  EXPECT_NEAR(direction.Length(), 1.0f, 1e-6f);

  // Collinear points: the capsule runs between the outermost points with radius 0.
  const Vector3f line[] = {{1, 1, 1}, {3, 2, 1}, {-1, 0, 1}, {2, 1.5f, 1}};
  // Two triangles, 0 1 2 and 3 0 1, which together use all four points. Along the line from point
  // 0 the points sit at 0, 1, -1 and 0.5 times (2, 1, 0), so points 2 and 1 are the ends.
  const int lineIndices[] = {0, 1, 2, 3, 0, 1};
  const int lineList[] = {0, 1};
  auto capsule = FitBoundingVolume(BoundingVolume::CAPSULE, 4, line, lineIndices, 0, 1, lineList, point, direction);
  ASSERT_NE(capsule, nullptr);
  const CapsuleBound& c = static_cast<CapsuleBound&>(*capsule);
  EXPECT_NEAR(c.radius, 0.0f, 1e-3f);
  // The segment's direction carries its full length, so origin plus direction is the other end.
  const Vector3f end = c.segment.origin + c.segment.direction;
  // A fitted line may run either way, so the ends are sorted by x before they are compared with
  // the expected points.
  const bool forward = c.segment.origin.x < end.x;
  const Vector3f& low = forward ? c.segment.origin : end;
  const Vector3f& high = forward ? end : c.segment.origin;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(low[i], line[2][i], 1e-5f);
    EXPECT_NEAR(high[i], line[1][i], 1e-5f);
  }
  // For a capsule the outputs are the segment itself: direction has the segment's length here,
  // about 4.47, not length 1 as after the sphere fit.
  EXPECT_EQ(point, c.segment.origin);
  EXPECT_EQ(direction, c.segment.direction);
}

// The point is 1.1 from the centre, 1.21 squared. With 0.25 the limit is 1.25 and the point is
// inside; with 0.2 it is 1.2 and the point is outside. Added to the plain radius, 0.2 would have
// let it in.
TEST(BoundingVolume, EpsilonIsAddedToTheSquaredRadius) {
  SphereBound unit;
  unit.sphere = BoundingSphere(Vector3f(1, 2, 3), 1.0f);
  const Vector3f point(1, 3.1f, 3);
  EXPECT_TRUE(unit.ContainsPoint(point, 0.25f));
  EXPECT_FALSE(unit.ContainsPoint(point, 0.2f));
}

// Created volumes start valid though empty, and hold the origin with no tolerance. The second half
// gives good mesh data with bad kinds, so the null can come only from the kind.
TEST(BoundingVolume, CreateGivesEmptyVolumesAndKindsOutsideTheTablesGiveNull) {
  for (int kind : KINDS) {
    SCOPED_TRACE(kind);
    std::unique_ptr<BoundingVolume> volume = CreateBoundingVolume(kind);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Kind(), kind);
    EXPECT_TRUE(volume->IsValid());
    EXPECT_TRUE(volume->ContainsPoint(Vector3f::ZERO, 0.0f));
    // The zeroed box has no axes to measure along, so it holds every point.
    EXPECT_EQ(volume->ContainsPoint(Vector3f(0.1f, 0, 0), 0.001f), kind == BoundingVolume::BOX);
    volume->Invalidate();
    EXPECT_FALSE(volume->IsValid());
  }
  const BoxBound box;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box.box.axis[i], Vector3f::ZERO);
    EXPECT_EQ(box.box.extent[i], 0.0f);
  }
  const Vector3f vertex[] = {{0, 0, 0}};
  const int triangle[] = {0, 0, 0};
  const int list[] = {0};
  // Covers the first value past the four kinds, negative values and the lowest int, which must all
  // be turned away before they index a table.
  for (int kind : {4, -1, 5, 1000, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(kind);
    Vector3f point, direction;
    EXPECT_EQ(CreateBoundingVolume(kind), nullptr);
    EXPECT_EQ(FitBoundingVolume(kind, 1, vertex, triangle, 0, 0, list, point, direction), nullptr);
    EXPECT_EQ(BoundingVolumeCreatorOf(kind), nullptr);
  }
}

// Registering a kind again must leave the same creator and fitter in place. The functions are
// noted first, then compared after the repeated calls, with the box registered twice in a row.
TEST(BoundingVolume, RegistrationIsIdempotent) {
  BoundingVolumeCreator creators[4];
  BoundingVolumeFitter fitters[4];
  for (int kind : KINDS) {
    creators[kind] = BoundingVolumeCreatorOf(kind);
    fitters[kind] = BoundingVolumeFitterOf(kind);
    ASSERT_NE(creators[kind], nullptr);
    ASSERT_NE(fitters[kind], nullptr);
  }
  EXPECT_TRUE(SphereBound::Register());
  EXPECT_TRUE(CapsuleBound::Register());
  EXPECT_TRUE(LozengeBound::Register());
  EXPECT_TRUE(BoxBound::Register());
  EXPECT_TRUE(BoxBound::Register());
  for (int kind : KINDS) {
    EXPECT_EQ(BoundingVolumeCreatorOf(kind), creators[kind]);
    EXPECT_EQ(BoundingVolumeFitterOf(kind), fitters[kind]);
    // Calling the creator as well shows that the entry stands at the index of the kind it makes.
    EXPECT_EQ(creators[kind]()->Kind(), kind);
  }
}

TEST(BoundingVolume, BadTriangleRangesGiveNull) {
  const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int good[] = {0, 1, 2};
  const int highVertex[] = {0, 1, 3};
  const int negativeVertex[] = {0, -1, 2};
  const int list[] = {0, 0};
  const int negativeTriangle[] = {-1};
  struct Case {
    const char* name;
    int vertexCount;
    const int* triangles;
    int first, last;
    const int* list;
  };
  // Each row breaks one rule: vertex indices lie in 0 to count - 1, first is at least 0 and not
  // after last, and triangle numbers are not negative. The index 3 with three vertices is the
  // nearest miss on the high side.
  const Case cases[] = {
      {"vertex index equal to the count", 3, highVertex, 0, 0, list},
      {"negative vertex index", 3, negativeVertex, 0, 0, list},
      {"vertex count too small", 2, good, 0, 0, list},
      {"no vertices", 0, good, 0, 0, list},
      {"negative first", 3, good, -1, 0, list},
      {"first after last", 3, good, 1, 0, list},
      {"negative triangle index", 3, good, 0, 0, negativeTriangle},
  };
  for (const Case& c : cases) {
    for (int kind : KINDS) {
      SCOPED_TRACE(testing::Message() << c.name << " kind " << kind);
      // ONE is a marker that no successful fit of these vertices is expected to leave, so finding
      // it afterwards shows that a refused fit did not write point.
      Vector3f point = Vector3f::ONE, direction = Vector3f::ONE;
      EXPECT_EQ(FitBoundingVolume(kind, c.vertexCount, vertices, c.triangles, c.first, c.last, c.list, point,
                                  direction),
                nullptr);
      EXPECT_EQ(point, Vector3f::ONE);
    }
  }
  Vector3f point, direction;
  // The same vertices with a good range do fit, so the nulls above come from the broken rows. The
  // list names triangle 0 twice, which is allowed.
  EXPECT_NE(FitBoundingVolume(BoundingVolume::BOX, 3, vertices, good, 0, 1, list, point, direction), nullptr);
}

// Degenerate fits (zero capsule direction, zero lozenge edges) still contain
// their points and nothing far from them.
TEST(BoundingVolume, DegenerateFitsAnswerContainmentSoundly) {
  const Vector3f vertices[] = {{1, 2, 3}};
  const int triangle[] = {0, 0, 0};
  const int list[] = {0};
  for (int kind : KINDS) {
    SCOPED_TRACE(kind);
    Vector3f point, direction;
    auto volume = FitBoundingVolume(kind, 1, vertices, triangle, 0, 0, list, point, direction);
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->ContainsPoint(vertices[0], 0.0f));
    // 0.05 away: inside when the tolerance covers 0.05² (round kinds) or 0.05 (box).
    const bool box = kind == BoundingVolume::BOX;
    // 0.05 squared is 0.0025, so the round kinds are tried on both sides of it with 0.003 and
    // 0.002.
    const Vector3f near(1, 2.05f, 3);
    EXPECT_TRUE(volume->ContainsPoint(near, box ? 0.06f : 0.003f));
    EXPECT_FALSE(volume->ContainsPoint(near, box ? 0.04f : 0.002f));
    // 0.2 away is refused under either measure: 0.04 squared distance and 0.2 plain distance both
    // exceed 0.01.
    EXPECT_FALSE(volume->ContainsPoint(Vector3f(1, 2, 3.2f), 0.01f));
    EXPECT_TRUE(volume->Intersects(*volume));
  }
}

TEST(BoundingVolume, TransformAndCopyMoveTheContainedPoints) {
  Random random(32);
  const Matrix3f rotation = Matrix3f::FromAxisAngle(random.Direction(), 0.7f);
  const Vector3f translation(1, -2, 0.5f);
  const float scale = 1.5f;
  const std::vector<Vector3f> points = Cloud(random, 0, 20);
  const Mesh mesh = MakeMesh(points, random);
  for (int kind : KINDS) {
    SCOPED_TRACE(kind);
    Vector3f point, direction;
    auto volume = mesh.Fit(kind, point, direction);
    auto moved = CreateBoundingVolume(kind);
    volume->TransformInto(rotation, translation, scale, *moved);
    auto copy = CreateBoundingVolume(kind);
    moved->CopyTo(*copy);
    for (const Vector3f& p : points) {
      // The expected order is rotate, scale, then translate, so the translation itself is not
      // scaled.
      const Vector3f q = rotation.MultiplyVector(p) * scale + translation;
      EXPECT_TRUE(moved->ContainsPoint(q, 1e-3f));
      EXPECT_TRUE(copy->ContainsPoint(q, 1e-3f));
    }
    // A target of another kind is left as it was.
    auto other = CreateBoundingVolume((kind + 1) % 4);
    // The next kind round the circle differs from this one, and over the loop each kind serves
    // once as the foreign target.
    volume->CopyTo(*other);
    volume->TransformInto(rotation, translation, scale, *other);
    EXPECT_TRUE(other->ContainsPoint(Vector3f::ZERO, 0.0f));
    // Two different kinds answer false without regard to where they lie, even for the zeroed box,
    // which holds every point.
    EXPECT_FALSE(volume->Intersects(*other));
  }
}

// Each pair is placed exactly 3 apart with radii 1 and 2, so touching counts as meeting; 1.99 then
// leaves a gap of 0.01.
TEST(BoundingVolume, RoundKindsIntersectWithinTheirRadii) {
  CapsuleBound a, b;
  a.segment = Segment{{0, 0, 0}, {2, 0, 0}};
  // Runs from (1, 3, -1) to (1, 3, 1); its nearest point to the first segment is (1, 3, 0), above
  // (1, 0, 0).
  b.segment = Segment{{1, 3, -1}, {0, 0, 2}};
  a.radius = 1.0f;
  b.radius = 2.0f;
  EXPECT_TRUE(a.Intersects(b));  // segments 3 apart, radii sum 3
  b.radius = 1.99f;
  EXPECT_FALSE(a.Intersects(b));

  LozengeBound c, d;
  // A rectangle is a corner and two edge vectors. These are parallel unit squares, one 3 above the
  // other.
  c.rectangle = Rectangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  d.rectangle = Rectangle{{0, 0, 3}, {1, 0, 0}, {0, 1, 0}};
  c.radius = 1.0f;
  d.radius = 2.0f;
  EXPECT_TRUE(c.Intersects(d));
  d.radius = 1.99f;
  EXPECT_FALSE(c.Intersects(d));

  SphereBound e, f;
  e.sphere = BoundingSphere({0, 0, 0}, 1.0f);
  f.sphere = BoundingSphere({0, 3, 0}, 2.0f);
  EXPECT_TRUE(e.Intersects(f));
  f.sphere.radius = 1.99f;
  EXPECT_FALSE(e.Intersects(f));
}

// Column i of the rotation becomes axis i, so the axes are perpendicular unit vectors. The extents
// are half lengths, measured from the centre.
BoxBound MakeBox(const Vector3f& centre, const Matrix3f& rotation, const Vector3f& extent) {
  BoxBound box;
  box.box.centre = centre;
  for (int i = 0; i < 3; ++i) {
    box.box.axis[i] = Vector3f(rotation(0, i), rotation(1, i), rotation(2, i));
    box.box.extent[i] = extent[i];
  }
  return box;
}

// Along axis 0 the centres stand 1 + 0.5 = 1.5 apart and the faces meet; at 1.501 they do not. The
// sums 1.5, 2.5 and 3.5 are exact in float, so rounding cannot open or close the gap.
TEST(BoundingVolume, BoxesTouchingFaceToFaceIntersect) {
  const BoxBound a = MakeBox({0, 0, 0}, Matrix3f::IDENTITY, {1, 2, 3});
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    Vector3f offset = Vector3f::ZERO;
    offset[axis] = a.box.extent[axis] + 0.5f;
    const BoxBound touching = MakeBox(offset, Matrix3f::IDENTITY, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(a.Intersects(touching));
    EXPECT_TRUE(touching.Intersects(a));
    offset[axis] += 0.001f;
    const BoxBound apart = MakeBox(offset, Matrix3f::IDENTITY, {0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(a.Intersects(apart));
    EXPECT_FALSE(apart.Intersects(a));
  }
}

// Distance from a point to a box, in double precision.
double DistanceToBox(const Vector3d& p, const OrientedBox& box) {
  const Vector3d d = p - ToDouble(box.centre);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double along = d.Dot(ToDouble(box.axis[i]));
    const double excess = std::fabs(along) - box.extent[i];
    // Only the part beyond the half length counts: with extent 1, a point at -1.5 adds 0.25, and
    // one within all three extents gives distance 0. This needs perpendicular unit axes.
    if (excess > 0.0) sum += excess * excess;
  }
  return std::sqrt(sum);
}

// Sampling box 0 on a grid: the distance to box 1 is 1-Lipschitz, so boxes that
// intersect have a grid point within half a cell diagonal, and boxes that do not
// have no grid point inside box 1.
TEST(BoundingVolume, BoxIntersectionAgreesWithSampling) {
  Random random(33);
  constexpr int N = 17;
  int intersecting = 0, separated = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const Matrix3f r0 = Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(0.0f, 3.1f));
    // Every fourth trial gives both boxes the same rotation. Parallel edges have a zero cross
    // product, a case that random rotations would hardly reach.
    const Matrix3f r1 = trial % 4 == 0 ? r0 : Matrix3f::FromAxisAngle(random.Direction(), random.Uniform(0.0f, 3.1f));
    const BoxBound a = MakeBox(random.Vector(1.0f), r0,
                               {random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f)});
    const BoxBound b = MakeBox(random.Vector(3.0f), r1,
                               {random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f), random.Uniform(0.2f, 1.5f)});
    double nearest = std::numeric_limits<double>::max();
    double diagonal = 0.0;
    // N points along an edge make N - 1 cells, so an extent of 0.8 gives cells 1.6 / 16 = 0.1
    // long.
    for (int i = 0; i < 3; ++i) diagonal += std::pow(2.0 * a.box.extent[i] / (N - 1), 2);
    diagonal = std::sqrt(diagonal);
    Grid(N, [&](double u) {
      Grid(N, [&](double v) {
        Grid(N, [&](double w) {
          // Maps grid values from 0 to 1 onto -1 to 1, so the grid includes the faces and corners
          // of the box.
          const double c[3] = {2 * u - 1, 2 * v - 1, 2 * w - 1};
          Vector3d p = ToDouble(a.box.centre);
          for (int i = 0; i < 3; ++i) p = p + ToDouble(a.box.axis[i]) * (c[i] * a.box.extent[i]);
          nearest = std::min(nearest, DistanceToBox(p, b.box));
        });
      });
    });
    const bool intersects = a.Intersects(b);
    EXPECT_EQ(intersects, b.Intersects(a));
    if (intersects) {
      ++intersecting;
      EXPECT_LE(nearest, 0.5 * diagonal + 1e-5);
    } else {
      ++separated;
      EXPECT_GT(nearest, 0.0);
    }
  }
  // Without enough trials of both outcomes, one of the two branches could pass without having
  // tested much.
  EXPECT_GT(intersecting, 40);
  EXPECT_GT(separated, 40);
}

}  // namespace
