// Contact of two oriented boxes moving at constant velocities: the projection
// of a box onto an axis, the per-axis first and last contact times, the contact
// set at first contact, and clipping of segments and convex polygons. Written
// once for floats on Vector3f/OrientedBox and doubles on Vector3d/OrientedBoxd.
#pragma once

#include "scenegraph/math/oriented_box.h"
#include "scenegraph/math/vector3d.h"
#include "scenegraph/math/vector3f.h"

// The double-precision twin of OrientedBox: centre, three unit axes, half-lengths.
struct OrientedBoxd {
  Vector3d centre;
  Vector3d axis[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  double extent[3] = {};
};

template <class Vector>
struct BoxContactTraits;

template <>
struct BoxContactTraits<Vector3f> {
  using Real = float;
  using Box = OrientedBox;
  static constexpr float EPS = 1.1920929e-7f;
};

template <>
struct BoxContactTraits<Vector3d> {
  using Real = double;
  using Box = OrientedBoxd;
  static constexpr double EPS = 2.220446e-16;
};

template <class Vector>
using ContactReal = typename BoxContactTraits<Vector>::Real;
template <class Vector>
using ContactBox = typename BoxContactTraits<Vector>::Box;

// A box projected onto an axis: which feature lies at each end of [min, max].
// Vertex numbers sit at the minimum end first: a face in index 0..3 and 4..7
// (each in order around the face), an edge in 0, 1 and 6, 7, a vertex in 0 and 7.
template <class Real>
struct BoxConfiguration {
  static constexpr int FACE = 6;
  static constexpr int EDGE = 7;
  static constexpr int VERTEX = 8;

  int kind = 0;
  int index[8] = {};
  Real min = 0;
  Real max = 0;
};

// Room of a clipping buffer: each plane adds at most one vertex to a convex
// polygon, so an 8-gon clipped by the four side planes of a face fits.
inline constexpr int CLIP_CAPACITY = 12;

// Vertex k = centre + sum of ±extent_i·axis_i, + where bit i of k is set.
template <class Box>
auto BoxVertex(const Box& box, int k) -> decltype(box.centre);

template <class Vector>
BoxConfiguration<ContactReal<Vector>> GetBoxConfiguration(const Vector& axis,
                                                          const ContactBox<Vector>& box);

// The velocity is box 1's relative to box 0. Narrows [tfirst, tlast] by this
// axis; false when the boxes cannot touch within [0, tmax]. A later first
// contact records its side (0: box 1 below box 0 on the axis, 1: above) and
// both configurations.
template <class Vector>
bool UpdateContactTimes(const Vector& axis, const Vector& velocity,
                        const BoxConfiguration<ContactReal<Vector>>& config0,
                        const BoxConfiguration<ContactReal<Vector>>& config1,
                        ContactReal<Vector> tmax, ContactReal<Vector>& tfirst,
                        ContactReal<Vector>& tlast, int& side,
                        BoxConfiguration<ContactReal<Vector>>& saved0,
                        BoxConfiguration<ContactReal<Vector>>& saved1);

template <class Vector>
bool TestContactAxis(const Vector& axis, const ContactBox<Vector>& box0,
                     const ContactBox<Vector>& box1, const Vector& velocity,
                     ContactReal<Vector> tmax, ContactReal<Vector>& tfirst,
                     ContactReal<Vector>& tlast, int& side,
                     BoxConfiguration<ContactReal<Vector>>& saved0,
                     BoxConfiguration<ContactReal<Vector>>& saved1);

// The contact points of the boxes moved to time tfirst, from the configurations
// and side saved by the axis tests; returns their count (0 to 8).
template <class Vector>
int FindBoxContactSet(const ContactBox<Vector>& box0, const Vector& velocity0,
                      const ContactBox<Vector>& box1, const Vector& velocity1, int side,
                      const BoxConfiguration<ContactReal<Vector>>& config0,
                      const BoxConfiguration<ContactReal<Vector>>& config1,
                      ContactReal<Vector> tfirst, Vector (&points)[8]);

// Keeps the part of a point, segment (count 2) or convex polygon (vertices in
// order) with normal·x >= constant; points on the plane count as inside. A count
// outside 0 to CLIP_CAPACITY - 1 gives count 0 and leaves the points alone.
template <class Vector>
void ClipAgainstPlane(Vector (&points)[CLIP_CAPACITY], int& count, const Vector& normal,
                      ContactReal<Vector> constant);

// Clips against the four side planes through the edges of the face F0..F3.
template <class Vector>
void ClipAgainstFace(Vector (&points)[CLIP_CAPACITY], int& count, const Vector (&face)[4]);

// The contact of edges P0P1 and Q0Q1: their overlap when parallel (0 to 2
// points), else one point on Q0Q1. A zero-length edge contributes its one point.
template <class Vector>
int IntersectEdges(const Vector& p0, const Vector& p1, const Vector& q0, const Vector& q1,
                   Vector (&points)[2]);
