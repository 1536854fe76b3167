/*
 * Creates, fits, moves and compares four kinds of bounding volume: sphere, capsule, lozenge and
 * box. Callers reach a kind by number through two tables of functions, which the kinds fill
 * themselves on the first valid lookup. A fit flags the vertices used by a run of triangles and
 * hands the flags to the enclosing routine of that kind. Copying, transforming and intersecting
 * work between volumes of the same kind; with another kind the target stays unchanged or the test
 * gives false.
 */
#include "scenegraph/math/bounding_volume.h"

#include <cmath>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/point_fit.h"

namespace {

struct KindTables {
  BoundingVolumeCreator create[BoundingVolume::KIND_COUNT] = {};
  BoundingVolumeFitter fit[BoundingVolume::KIND_COUNT] = {};
};

// Kept apart from Tables because registration writes here while Tables is still initialising its
// static; going through Tables would enter that initialisation again, which C++ leaves undefined.
KindTables& StoredTables() {
  static KindTables tables;
  return tables;
}

// Filled on first use by the kinds' own registration, so no start-up order matters.
const KindTables& Tables() {
  // The chain runs once and goes on while Register gives true, as StoreEntries does; a false would
  // leave the later kinds out.
  static const bool registered = SphereBound::Register() && CapsuleBound::Register() &&
                                 LozengeBound::Register() && BoxBound::Register();
  (void)registered;
  return StoredTables();
}

// There is no range check: kind has to lie in 0 to KIND_COUNT - 1. Storing a kind twice keeps the
// later pair.
bool StoreEntries(int kind, BoundingVolumeCreator create, BoundingVolumeFitter fit) {
  StoredTables().create[kind] = create;
  StoredTables().fit[kind] = fit;
  return true;
}

bool IsKind(int kind) { return kind >= 0 && kind < BoundingVolume::KIND_COUNT; }

template <class Bound>
Bound* SameKind(BoundingVolume& volume) {
  // The kind number stands in for a dynamic cast, so the static_cast holds only while no two
  // classes report the same number.
  return volume.Kind() == Bound::KIND_NUMBER ? static_cast<Bound*>(&volume) : nullptr;
}

template <class Bound>
const Bound* SameKind(const BoundingVolume& volume) {
  return volume.Kind() == Bound::KIND_NUMBER ? static_cast<const Bound*>(&volume) : nullptr;
}

template <class Bound>
void CopyInto(const Bound& source, BoundingVolume& target) {
  if (Bound* same = SameKind<Bound>(target)) *same = source;
}

struct Motion {
  const Matrix3f& rotation;
  const Vector3f& translation;
  float scale;

  Vector3f Point(const Vector3f& p) const { return rotation.MultiplyVector(p) * scale + translation; }
  // No translation, since a direction is a difference of points; the scale stays in, so edges and
  // segments change length with the volume.
  Vector3f Direction(const Vector3f& v) const { return rotation.MultiplyVector(v) * scale; }
};

// Flags the vertices of every listed triangle. False, with nothing flagged,
// for an empty or negative range or an index outside the triangles or vertices.
bool FlagTriangleVertices(int vertexCount, const int* triangles, int first, int last,
                          const int* triangleList, std::vector<unsigned char>& flags) {
  if (first < 0 || first > last || vertexCount <= 0) return false;
  flags.assign(static_cast<size_t>(vertexCount), 0);
  for (int entry = first; entry <= last; ++entry) {
    const int triangle = triangleList[entry];
    // Checked before the cast to size_t, which would turn -1 into a huge index.
    if (triangle < 0) return false;
    for (int corner = 0; corner < 3; ++corner) {
      // Triangle 4 with corner 2 reads entry 14; the product is taken in size_t so that a large
      // triangle index does not overflow int.
      const int vertex = triangles[3 * static_cast<size_t>(triangle) + corner];
      if (vertex < 0 || vertex >= vertexCount) return false;
      flags[static_cast<size_t>(vertex)] = 1;
    }
  }
  return true;
}

// Common frame of the four Fit functions. enclose receives the whole vertex array with one flag
// per vertex and fills the new bound; when the range is refused it is not called, so the caller's
// point and direction stay untouched and the result is null.
template <class Bound, class Enclose>
std::unique_ptr<BoundingVolume> FitBound(int vertexCount, const Vector3f* vertices,
                                         const int* triangles, int first, int last,
                                         const int* triangleList, Enclose enclose) {
  std::vector<unsigned char> flags;
  if (!FlagTriangleVertices(vertexCount, triangles, first, last, triangleList, flags)) return nullptr;
  auto bound = std::make_unique<Bound>();
  enclose(*bound, vertexCount, vertices, flags.data());
  return bound;
}

}  // namespace

BoundingVolumeCreator BoundingVolumeCreatorOf(int kind) {
  return IsKind(kind) ? Tables().create[kind] : nullptr;
}

BoundingVolumeFitter BoundingVolumeFitterOf(int kind) {
  return IsKind(kind) ? Tables().fit[kind] : nullptr;
}

std::unique_ptr<BoundingVolume> CreateBoundingVolume(int kind) {
  const BoundingVolumeCreator create = BoundingVolumeCreatorOf(kind);
  return create ? create() : nullptr;
}

std::unique_ptr<BoundingVolume> FitBoundingVolume(int kind, int vertexCount, const Vector3f* vertices,
                                                  const int* triangles, int first, int last,
                                                  const int* triangleList, Vector3f& point,
                                                  Vector3f& direction) {
  const BoundingVolumeFitter fit = BoundingVolumeFitterOf(kind);
  // Null here means that the kind has no fitter; null from fit itself means a refused triangle
  // range.
  if (!fit) return nullptr;
  return fit(vertexCount, vertices, triangles, first, last, triangleList, point, direction);
}

// Sphere.

std::unique_ptr<BoundingVolume> SphereBound::Create() { return std::make_unique<SphereBound>(); }

std::unique_ptr<BoundingVolume> SphereBound::Fit(int vertexCount, const Vector3f* vertices,
                                                 const int* triangles, int first, int last,
                                                 const int* triangleList, Vector3f& point,
                                                 Vector3f& direction) {
  // A sphere has no direction of its own, so point and direction come from a line fitted to the
  // same flagged vertices. point is written either way, direction only when the line fit succeeds;
  // otherwise it keeps the caller's value.
  return FitBound<SphereBound>(
      vertexCount, vertices, triangles, first, last, triangleList,
      [&](SphereBound& bound, int count, const Vector3f* points, const unsigned char* flags) {
        Line line;
        const bool fitted = FitLine(count, points, flags, line);
        point = line.origin;
        if (fitted) direction = line.direction;
        EncloseSphere(count, points, flags, bound.sphere);
      });
}

bool SphereBound::Register() { return StoreEntries(SPHERE, &Create, &Fit); }

void SphereBound::CopyTo(BoundingVolume& target) const { CopyInto(*this, target); }

void SphereBound::TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                BoundingVolume& target) const {
  SphereBound* out = SameKind<SphereBound>(target);
  if (!out) return;
  const Motion motion{rotation, translation, scale};
  out->sphere = BoundingSphere(motion.Point(sphere.centre), scale * sphere.radius);
}

// MAX_FLOAT in centre.x marks an invalid sphere, whatever the other fields hold. ContainsPoint and
// Intersects do not look at the mark. The other kinds mark the x of their origin or centre in the
// same way.
bool SphereBound::IsValid() const { return sphere.centre.x != MAX_FLOAT; }

void SphereBound::Invalidate() { sphere.centre.x = MAX_FLOAT; }

bool SphereBound::ContainsPoint(const Vector3f& point, float epsilon) const {
  // epsilon is added to the squared radius and so is a squared length: radius 2 with epsilon 0.41
  // reaches to distance 2.1.
  return (point - sphere.centre).SquaredLength() <= sphere.radius * sphere.radius + epsilon;
}

bool SphereBound::Intersects(const BoundingVolume& other) const {
  const SphereBound* that = SameKind<SphereBound>(other);
  if (!that) return false;
  const float sum = sphere.radius + that->sphere.radius;
  // Squared on both sides to avoid a root; radii 1 and 2 at distance 3 compare 9 with 9 and so
  // intersect.
  return (sphere.centre - that->sphere.centre).SquaredLength() <= sum * sum;
}

// Capsule.

std::unique_ptr<BoundingVolume> CapsuleBound::Create() { return std::make_unique<CapsuleBound>(); }

std::unique_ptr<BoundingVolume> CapsuleBound::Fit(int vertexCount, const Vector3f* vertices,
                                                  const int* triangles, int first, int last,
                                                  const int* triangleList, Vector3f& point,
                                                  Vector3f& direction) {
  return FitBound<CapsuleBound>(
      vertexCount, vertices, triangles, first, last, triangleList,
      [&](CapsuleBound& bound, int count, const Vector3f* points, const unsigned char* flags) {
        EncloseCapsule(count, points, flags, bound.segment, bound.radius);
        // Both results are taken from the finished capsule, so this has to follow the enclosing
        // call. The direction is the segment's own, which need not be unit length.
        point = bound.segment.origin;
        direction = bound.segment.direction;
      });
}

bool CapsuleBound::Register() { return StoreEntries(CAPSULE, &Create, &Fit); }

void CapsuleBound::CopyTo(BoundingVolume& target) const { CopyInto(*this, target); }

void CapsuleBound::TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                 BoundingVolume& target) const {
  CapsuleBound* out = SameKind<CapsuleBound>(target);
  if (!out) return;
  const Motion motion{rotation, translation, scale};
  out->segment = Segment{motion.Point(segment.origin), motion.Direction(segment.direction)};
  out->radius = scale * radius;
}

bool CapsuleBound::IsValid() const { return segment.origin.x != MAX_FLOAT; }

void CapsuleBound::Invalidate() { segment.origin.x = MAX_FLOAT; }

bool CapsuleBound::ContainsPoint(const Vector3f& point, float epsilon) const {
  return DistanceSquaredPointSegment(point, segment) <= radius * radius + epsilon;
}

bool CapsuleBound::Intersects(const BoundingVolume& other) const {
  const CapsuleBound* that = SameKind<CapsuleBound>(other);
  if (!that) return false;
  const float sum = radius + that->radius;
  return DistanceSquaredSegments(segment, that->segment) <= sum * sum;
}

// Lozenge.

std::unique_ptr<BoundingVolume> LozengeBound::Create() { return std::make_unique<LozengeBound>(); }

std::unique_ptr<BoundingVolume> LozengeBound::Fit(int vertexCount, const Vector3f* vertices,
                                                  const int* triangles, int first, int last,
                                                  const int* triangleList, Vector3f& point,
                                                  Vector3f& direction) {
  return FitBound<LozengeBound>(
      vertexCount, vertices, triangles, first, last, triangleList,
      [&](LozengeBound& bound, int count, const Vector3f* points, const unsigned char* flags) {
        EncloseLozenge(count, points, flags, bound.rectangle, bound.radius);
        point = bound.rectangle.origin;
        direction = bound.rectangle.edge0;
      });
}

bool LozengeBound::Register() { return StoreEntries(LOZENGE, &Create, &Fit); }

void LozengeBound::CopyTo(BoundingVolume& target) const { CopyInto(*this, target); }

void LozengeBound::TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,
                                 BoundingVolume& target) const {
  LozengeBound* out = SameKind<LozengeBound>(target);
  if (!out) return;
  const Motion motion{rotation, translation, scale};
  // Both edges carry the scale, so the radius below has to grow by the same factor to keep the
  // lozenge's shape.
  out->rectangle = Rectangle{motion.Point(rectangle.origin), motion.Direction(rectangle.edge0),
                             motion.Direction(rectangle.edge1)};
  out->radius = scale * radius;
}

bool LozengeBound::IsValid() const { return rectangle.origin.x != MAX_FLOAT; }

void LozengeBound::Invalidate() { rectangle.origin.x = MAX_FLOAT; }

bool LozengeBound::ContainsPoint(const Vector3f& point, float epsilon) const {
  return DistanceSquaredPointRectangle(rectangle, point) <= radius * radius + epsilon;
}

bool LozengeBound::Intersects(const BoundingVolume& other) const {
  const LozengeBound* that = SameKind<LozengeBound>(other);
  if (!that) return false;
  const float sum = radius + that->radius;
  return DistanceSquaredRectangles(rectangle, that->rectangle) <= sum * sum;
}

// Box.

std::unique_ptr<BoundingVolume> BoxBound::Create() { return std::make_unique<BoxBound>(); }

std::unique_ptr<BoundingVolume> BoxBound::Fit(int vertexCount, const Vector3f* vertices,
                                              const int* triangles, int first, int last,
                                              const int* triangleList, Vector3f& point,
                                              Vector3f& direction) {
  return FitBound<BoxBound>(
      vertexCount, vertices, triangles, first, last, triangleList,
      [&](BoxBound& bound, int count, const Vector3f* points, const unsigned char* flags) {
        EncloseBox(count, points, flags, bound.box);
        point = bound.box.centre;
        direction = bound.box.axis[2];
      });
}

bool BoxBound::Register() { return StoreEntries(BOX, &Create, &Fit); }

void BoxBound::CopyTo(BoundingVolume& target) const { CopyInto(*this, target); }

void BoxBound::TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,
                             BoundingVolume& target) const {
  BoxBound* out = SameKind<BoxBound>(target);
  if (!out) return;
  const Motion motion{rotation, translation, scale};
  OrientedBox moved;
  moved.centre = motion.Point(box.centre);
  for (int i = 0; i < 3; ++i) {
    // Axes are rotated but not scaled, since the tests below read dot products with them as
    // distances; the extents carry the scale instead. With scale 2 an extent of 3 becomes 6 and
    // the axis stays unit length.
    moved.axis[i] = rotation.MultiplyVector(box.axis[i]);
    moved.extent[i] = scale * box.extent[i];
  }
  out->box = moved;
}

bool BoxBound::IsValid() const { return box.centre.x != MAX_FLOAT; }

void BoxBound::Invalidate() { box.centre.x = MAX_FLOAT; }

bool BoxBound::ContainsPoint(const Vector3f& point, float epsilon) const {
  const Vector3f d = point - box.centre;
  for (int i = 0; i < 3; ++i) {
    // Here epsilon is a plain length added to the half-extent, unlike the squared one of the other
    // kinds: extent 2 with epsilon 0.1 accepts up to 2.1 along the axis.
    if (std::fabs(box.axis[i].Dot(d)) > box.extent[i] + epsilon) return false;
  }
  return true;
}

// Separating-axis test: the boxes are apart when their projections are apart on one of the three
// face normals of either box or one of the nine cross products of their axes. Both boxes need unit
// axes at right angles. The function returns false at the first such axis, and touching counts as
// meeting.
bool BoxBound::Intersects(const BoundingVolume& other) const {
  const BoxBound* that = SameKind<BoxBound>(other);
  if (!that) return false;
  const OrientedBox& b0 = box;
  const OrientedBox& b1 = that->box;
  const float* a = b0.extent;
  const float* b = b1.extent;
  const Vector3f d = b1.centre - b0.centre;
  float c[3][3], absC[3][3], ad[3];
  bool parallel = false;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      c[i][j] = b0.axis[i].Dot(b1.axis[j]);
      absC[i][j] = std::fabs(c[i][j]);
      // The limit corresponds to an angle of about 0.08 degrees between two axes.
      parallel = parallel || absC[i][j] > 0.999999f;
    }
    ad[i] = b0.axis[i].Dot(d);
  }
  for (int i = 0; i < 3; ++i) {
    // r1 is half the width of the other box along axis i. Aligned boxes with extents of 1 and
    // centres 2.5 apart along x give 2.5 > 1 + 1, so they are apart.
    const float r1 = b[0] * absC[i][0] + b[1] * absC[i][1] + b[2] * absC[i][2];
    if (std::fabs(ad[i]) > a[i] + r1) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float r0 = a[0] * absC[0][j] + a[1] * absC[1][j] + a[2] * absC[2][j];
    if (std::fabs(b1.axis[j].Dot(d)) > b[j] + r0) return false;
  }
  // Nearly parallel axes make the cross-product axes degenerate; the face
  // axes have decided.
  if (parallel) return true;
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // Axis A_i × B_j, with every projection written in box 0's frame.
      const float distance = std::fabs(c[i1][j] * ad[i2] - c[i2][j] * ad[i1]);
      // The cross product is not normalised; its length scales distance, r0 and r1 alike, so the
      // comparison holds. For i = 0 and j = 0, r0 is a[1] * absC[2][0] + a[2] * absC[1][0]: the
      // axis lies at right angles to A_0, so a[0] adds nothing.
      const float r0 = a[i1] * absC[i2][j] + a[i2] * absC[i1][j];
      const float r1 = b[j1] * absC[i][j2] + b[j2] * absC[i][j1];
      if (distance > r0 + r1) return false;
    }
  }
  return true;
}
