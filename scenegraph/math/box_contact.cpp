/*
 * Finds when two boxes moving at constant velocities first touch, and at which points.
 * GetBoxConfiguration records which face, edge or vertex of a box lies at each end of its
 * projection, and UpdateContactTimes narrows [tfirst, tlast] from two such projections. The times,
 * side and saved configurations carry over by reference from one axis to the next.
 * FindBoxContactSet needs their final values: it moves the boxes to tfirst, picks the two features
 * that meet, and intersects or clips them.
 */
#include "scenegraph/math/box_contact.h"

#include <cmath>

namespace {

// Face vertices by the axis the face normal runs along; [0] when N·axis <= 0, [1] when > 0.
constexpr int FACE_INDEX[3][2][8] = {
    {{5, 7, 3, 1, 0, 2, 6, 4}, {0, 2, 6, 4, 5, 7, 3, 1}},
    {{2, 3, 7, 6, 4, 5, 1, 0}, {4, 5, 1, 0, 2, 3, 7, 6}},
    {{6, 7, 5, 4, 0, 1, 3, 2}, {0, 1, 3, 2, 6, 7, 5, 4}},
};

// Edge vertices (minimum edge, then maximum edge) by the axis the edges run
// along, then the signs (<= 0 as [0], > 0 as [1]) of N along the other two axes
// in increasing order.
constexpr int EDGE_INDEX[3][2][2][4] = {
    {{{6, 7, 0, 1}, {2, 3, 4, 5}}, {{4, 5, 2, 3}, {0, 1, 6, 7}}},
    {{{5, 7, 0, 2}, {1, 3, 4, 6}}, {{4, 6, 1, 3}, {0, 2, 5, 7}}},
    {{{3, 7, 0, 4}, {1, 5, 2, 6}}, {{2, 6, 1, 5}, {0, 4, 3, 7}}},
};

template <class Vector>
using Configuration = BoxConfiguration<ContactReal<Vector>>;

// The vertices of a configuration's feature at one end; 0 for an unknown kind.
template <class Vector>
int FeaturePoints(const ContactBox<Vector>& box, const Configuration<Vector>& config, bool maxEnd,
                  Vector (&points)[CLIP_CAPACITY]) {
  // The maximum end is packed towards index 7, so its start depends on the feature's size: 7 for a
  // vertex, 6 for an edge, 4 for a face.
  int first = 0, count = 0;
  switch (config.kind) {
    case Configuration<Vector>::VERTEX:
      first = maxEnd ? 7 : 0;
      count = 1;
      break;
    case Configuration<Vector>::EDGE:
      first = maxEnd ? 6 : 0;
      count = 2;
      break;
    case Configuration<Vector>::FACE:
      first = maxEnd ? 4 : 0;
      count = 4;
      break;
    default:
      // A configuration that no axis test has filled still has kind 0, which makes
      // FindBoxContactSet return no points.
      return 0;
  }
  for (int i = 0; i < count; ++i) points[i] = BoxVertex(box, config.index[first + i]);
  return count;
}

template <class Vector>
int CopyOut(const Vector (&from)[CLIP_CAPACITY], int count, Vector* to, int room) {
  if (count > room) count = room;
  for (int i = 0; i < count; ++i) to[i] = from[i];
  return count;
}

}  // namespace

template <class Box>
auto BoxVertex(const Box& box, int k) -> decltype(box.centre) {
  auto vertex = box.centre;
  for (int i = 0; i < 3; ++i) {
    // k = 5 (binary 101) gives + on axes 0 and 2 and - on axis 1.
    const auto sign = (k >> i) & 1 ? 1 : -1;
    vertex = vertex + box.axis[i] * (sign * box.extent[i]);
  }
  return vertex;
}

template <class Vector>
BoxConfiguration<ContactReal<Vector>> GetBoxConfiguration(const Vector& axis,
                                                          const ContactBox<Vector>& box) {
  using Real = ContactReal<Vector>;
  const Real eps = BoxContactTraits<Vector>::EPS;
  Real d[3], spread[3];
  bool perpendicular[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = axis.Dot(box.axis[i]);
    spread[i] = box.extent[i] * std::fabs(d[i]);
    perpendicular[i] = std::fabs(d[i]) < eps;
  }

  Configuration<Vector> config;
  // Two perpendicular box axes span a face, one is the direction of an edge, and none leaves a
  // vertex. A zero axis, such as the cross product of parallel edges, counts as a face with radius
  // 0: both intervals become [0, 0], and UpdateContactTimes accepts them without changing the
  // times.
  int faceAxis = -1, edgeAxis = -1;
  if (perpendicular[0]) {
    if (perpendicular[1]) {
      faceAxis = 2;
    } else if (perpendicular[2]) {
      faceAxis = 1;
    } else {
      edgeAxis = 0;
    }
  } else if (perpendicular[1]) {
    if (perpendicular[2]) {
      faceAxis = 0;
    } else {
      edgeAxis = 1;
    }
  } else if (perpendicular[2]) {
    edgeAxis = 2;
  }

  Real radius;
  if (faceAxis >= 0) {
    config.kind = Configuration<Vector>::FACE;
    radius = spread[faceAxis];
    const int* index = FACE_INDEX[faceAxis][d[faceAxis] > 0 ? 1 : 0];
    for (int i = 0; i < 8; ++i) config.index[i] = index[i];
  } else if (edgeAxis >= 0) {
    config.kind = Configuration<Vector>::EDGE;
    // a and b are the other two axes in increasing order, as EDGE_INDEX expects: edgeAxis 1 gives
    // 0 and 2.
    const int a = edgeAxis == 0 ? 1 : 0;
    const int b = edgeAxis == 2 ? 1 : 2;
    radius = spread[a] + spread[b];
    const int* index = EDGE_INDEX[edgeAxis][d[a] > 0 ? 1 : 0][d[b] > 0 ? 1 : 0];
    config.index[0] = index[0];
    config.index[1] = index[1];
    config.index[6] = index[2];
    config.index[7] = index[3];
  } else {
    config.kind = Configuration<Vector>::VERTEX;
    radius = spread[0] + spread[1] + spread[2];
    // The lowest vertex takes the + side of each axis with d <= 0, and 7 - low flips all three
    // bits. For d = (0.5, -0.5, 0.7) low is 2 and the highest vertex is 5.
    int low = 0;
    for (int i = 0; i < 3; ++i) {
      if (d[i] <= 0) low |= 1 << i;
    }
    config.index[0] = low;
    config.index[7] = 7 - low;
  }
  const Real centre = axis.Dot(box.centre);
  config.min = centre - radius;
  config.max = centre + radius;
  return config;
}

template <class Vector>
bool UpdateContactTimes(const Vector& axis, const Vector& velocity,
                        const BoxConfiguration<ContactReal<Vector>>& config0,
                        const BoxConfiguration<ContactReal<Vector>>& config1,
                        ContactReal<Vector> tmax, ContactReal<Vector>& tfirst,
                        ContactReal<Vector>& tlast, int& side,
                        BoxConfiguration<ContactReal<Vector>>& saved0,
                        BoxConfiguration<ContactReal<Vector>>& saved1) {
  using Real = ContactReal<Vector>;
  const Real speed = velocity.Dot(axis);
  // Box 1 approaching from one side: it must close the gap in time and leave
  // no later than any other axis allows.
  auto approach = [&](Real gap, Real leave, int newSide) {
    // For side 1 the gap, leave and speed are all negative, so the quotients are still positive
    // times.
    Real t = gap / speed;
    // On a tie the earlier axis stays. Side and configurations change only together with tfirst,
    // so they describe the same axis.
    if (t > tfirst) {
      tfirst = t;
      side = newSide;
      saved0 = config0;
      saved1 = config1;
    }
    if (tfirst > tmax) return false;
    t = leave / speed;
    if (t < tlast) tlast = t;
    return !(tfirst > tlast);
  };
  // Only a positive speed closes this gap. With box 0 at [0, 2], box 1 at [-3, -1] and speed 2,
  // contact starts at 1 / 2 = 0.5 and ends at 5 / 2 = 2.5.
  if (config1.max < config0.min) {
    if (speed <= 0) return false;
    return approach(config0.min - config1.max, config0.max - config1.min, 0);
  }
  if (config0.max < config1.min) {
    if (speed >= 0) return false;
    return approach(config0.max - config1.min, config0.min - config1.max, 1);
  }
  // Intervals that already overlap set no first contact; they only limit tlast to the moment box 1
  // has passed through. At speed 0 they never part, and nothing is divided.
  if (speed > 0 || speed < 0) {
    const Real t = (speed > 0 ? config0.max - config1.min : config0.min - config1.max) / speed;
    if (t < tlast) tlast = t;
    if (tfirst > tlast) return false;
  }
  return true;
}

template <class Vector>
bool TestContactAxis(const Vector& axis, const ContactBox<Vector>& box0,
                     const ContactBox<Vector>& box1, const Vector& velocity,
                     ContactReal<Vector> tmax, ContactReal<Vector>& tfirst,
                     ContactReal<Vector>& tlast, int& side,
                     BoxConfiguration<ContactReal<Vector>>& saved0,
                     BoxConfiguration<ContactReal<Vector>>& saved1) {
  const auto config0 = GetBoxConfiguration(axis, box0);
  const auto config1 = GetBoxConfiguration(axis, box1);
  return UpdateContactTimes(axis, velocity, config0, config1, tmax, tfirst, tlast, side, saved0,
                            saved1);
}

template <class Vector>
int FindBoxContactSet(const ContactBox<Vector>& box0, const Vector& velocity0,
                      const ContactBox<Vector>& box1, const Vector& velocity1, int side,
                      const BoxConfiguration<ContactReal<Vector>>& config0,
                      const BoxConfiguration<ContactReal<Vector>>& config1,
                      ContactReal<Vector> tfirst, Vector (&points)[8]) {
  ContactBox<Vector> moved0 = box0;
  ContactBox<Vector> moved1 = box1;
  // Each box moves by its own velocity here, not the relative one of the axis tests. Translation
  // keeps the orientation, so the saved vertex numbers still name the same features.
  moved0.centre = box0.centre + velocity0 * tfirst;
  moved1.centre = box1.centre + velocity1 * tfirst;

  // Side 1: box 0's maximum end meets box 1's minimum end; side 0 the reverse.
  Vector feature0[CLIP_CAPACITY], feature1[CLIP_CAPACITY];
  const int count0 = FeaturePoints(moved0, config0, side == 1, feature0);
  const int count1 = FeaturePoints(moved1, config1, side != 1, feature1);
  if (count0 == 0 || count1 == 0) return 0;
  // A vertex touching any feature is itself the contact point.
  if (count0 == 1) return CopyOut(feature0, 1, points, 8);
  if (count1 == 1) return CopyOut(feature1, 1, points, 8);
  if (count0 == 2 && count1 == 2) {
    Vector crossing[2];
    const int count = IntersectEdges(feature0[0], feature0[1], feature1[0], feature1[1], crossing);
    for (int i = 0; i < count; ++i) points[i] = crossing[i];
    return count;
  }
  // An edge against a face, or box 0's face against box 1's: clip the smaller
  // feature (box 0's when both are faces) by the other's side planes.
  const bool clipFirst = count0 <= count1;
  // The feature buffer is clipped in place. The other feature has four points here, since the
  // vertex and edge-edge cases have returned.
  Vector (&clipped)[CLIP_CAPACITY] = clipFirst ? feature0 : feature1;
  const Vector (&against)[CLIP_CAPACITY] = clipFirst ? feature1 : feature0;
  int count = clipFirst ? count0 : count1;
  const Vector face[4] = {against[0], against[1], against[2], against[3]};
  ClipAgainstFace(clipped, count, face);
  return CopyOut(clipped, count, points, 8);
}

template <class Vector>
void ClipAgainstPlane(Vector (&points)[CLIP_CAPACITY], int& count, const Vector& normal,
                      ContactReal<Vector> constant) {
  using Real = ContactReal<Vector>;
  // A full buffer is refused because clipping can add a vertex.
  if (count < 0 || count >= CLIP_CAPACITY) {
    count = 0;
    return;
  }
  // The term |c|·eps pushes points on the plane inside.
  const Real push = std::fabs(constant) * BoxContactTraits<Vector>::EPS;
  Real value[CLIP_CAPACITY];
  int inside = 0;
  for (int i = 0; i < count; ++i) {
    value[i] = normal.Dot(points[i]) - constant + push;
    if (value[i] >= 0) ++inside;
  }
  if (inside == count) return;
  if (inside == 0) {
    count = 0;
    return;
  }
  // The value at in is >= 0 and at out below 0, so the divisor is positive. Values 3 and -1 put
  // the crossing 3 / 4 of the way from in to out.
  auto crossing = [&](int in, int out) {
    return points[in] + (points[out] - points[in]) * (value[in] / (value[in] - value[out]));
  };
  // The polygon walk below would treat a segment as a closed loop and emit its crossing twice, so
  // only the outside end is replaced.
  if (count == 2) {
    const int out = value[0] >= 0 ? 1 : 0;
    points[out] = crossing(1 - out, out);
    return;
  }
  Vector kept[CLIP_CAPACITY];
  int n = 0;
  auto keep = [&](const Vector& p) {
    if (n < CLIP_CAPACITY) kept[n++] = p;
  };
  // The walk starts with the edge from the last vertex to the first. Adding the crossing before
  // the vertex keeps the order around the polygon; a square with one corner outside becomes a
  // pentagon.
  for (int i = 0, previous = count - 1; i < count; previous = i++) {
    const bool isIn = value[i] >= 0;
    const bool wasIn = value[previous] >= 0;
    if (isIn != wasIn) keep(isIn ? crossing(i, previous) : crossing(previous, i));
    if (isIn) keep(points[i]);
  }
  for (int i = 0; i < n; ++i) points[i] = kept[i];
  count = n;
}

template <class Vector>
void ClipAgainstFace(Vector (&points)[CLIP_CAPACITY], int& count, const Vector (&face)[4]) {
  for (int i = 0; i < 4; ++i) {
    // The face's own edge serves as the normal. With right-angled corners, F0 - F3 is the inward
    // normal of the side plane through F2F3, whichever way the vertices run around the face.
    const Vector& previous = face[(i + 3) % 4];
    const Vector normal = face[i] - previous;
    ClipAgainstPlane(points, count, normal, normal.Dot(previous));
  }
}

template <class Vector>
int IntersectEdges(const Vector& p0, const Vector& p1, const Vector& q0, const Vector& q1,
                   Vector (&points)[2]) {
  using Real = ContactReal<Vector>;
  const Vector d0 = p1 - p0;
  const Vector d1 = q1 - q0;
  const Real length0 = d0.SquaredLength();
  const Real length1 = d1.SquaredLength();
  // A zero edge leaves no direction to intersect along; its point is the contact.
  if (length0 == 0 || length1 == 0) {
    points[0] = length0 == 0 ? p0 : q0;
    return 1;
  }
  // The squared length of m is length0·length1·sin² of the angle between the edges, so the test
  // compares sin² with the tolerance whatever the edge lengths.
  const Vector m = d0.Cross(d1);
  if (m.SquaredLength() < length0 * length1 * BoxContactTraits<Vector>::EPS) {
    Vector overlap[CLIP_CAPACITY] = {p0, p1};
    int count = 2;
    // The two planes stand at q0 and q1, facing each other. A segment leaves ClipAgainstPlane with
    // both points or none, so the count ends as 2 or 0.
    ClipAgainstPlane(overlap, count, d1, d1.Dot(q0));
    ClipAgainstPlane(overlap, count, -d1, -d1.Dot(q1));
    for (int i = 0; i < count; ++i) points[i] = overlap[i];
    return count;
  }
  // k is normal to the plane holding edge P and m, and t is where Q's line crosses it. The divisor
  // works out as minus the squared length of m, hence the parallel case must return first. t is
  // not limited to [0, 1], so the edges are expected to meet.
  const Vector k = d0.Cross(m);
  const Real t = (k.Dot(p0) - k.Dot(q0)) / (k.Dot(q1) - k.Dot(q0));
  points[0] = q0 + d1 * t;
  return 1;
}

#define QB_INSTANTIATE_BOX_CONTACT(V)                                                             \
  template V BoxVertex(const ContactBox<V>&, int);                                                \
  template BoxConfiguration<ContactReal<V>> GetBoxConfiguration(const V&, const ContactBox<V>&);  \
  template bool UpdateContactTimes(const V&, const V&, const Configuration<V>&,                   \
                                   const Configuration<V>&, ContactReal<V>, ContactReal<V>&,      \
                                   ContactReal<V>&, int&, Configuration<V>&, Configuration<V>&);  \
  template bool TestContactAxis(const V&, const ContactBox<V>&, const ContactBox<V>&, const V&,   \
                                ContactReal<V>, ContactReal<V>&, ContactReal<V>&, int&,           \
                                Configuration<V>&, Configuration<V>&);                            \
  template int FindBoxContactSet(const ContactBox<V>&, const V&, const ContactBox<V>&, const V&,  \
                                 int, const Configuration<V>&, const Configuration<V>&,           \
                                 ContactReal<V>, V (&)[8]);                                       \
  template void ClipAgainstPlane(V (&)[CLIP_CAPACITY], int&, const V&, ContactReal<V>);           \
  template void ClipAgainstFace(V (&)[CLIP_CAPACITY], int&, const V (&)[4]);                      \
  template int IntersectEdges(const V&, const V&, const V&, const V&, V (&)[2]);

// The template definitions are visible only in this .cpp, so callers link against these two sets;
// another vector type needs its own traits and line here.
QB_INSTANTIATE_BOX_CONTACT(Vector3f)
QB_INSTANTIATE_BOX_CONTACT(Vector3d)
