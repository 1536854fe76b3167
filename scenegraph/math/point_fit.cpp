/*
 * Fits a centre, axes or a line to the flagged points of an array and encloses those points in a
 * sphere, capsule, box or lozenge. Mean and covariance feed an eigen solver, whose sorted axes
 * orient every shape but the sphere, which needs the mean alone. Further passes over the same
 * points then measure the extents, so points and flags must not change during a call. The shapes
 * contain the points up to rounding but are not the smallest possible. Each public function
 * returns false when no point is flagged.
 */
#include "scenegraph/math/point_fit.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/symmetric_eigen_solver.h"

namespace {

// Flags needs count entries, and any nonzero value selects its point. Visitors capture by
// reference, so their running sums and extremes end up in the caller's locals.
template <class Visit>
void ForEachFlagged(int count, const Vector3f* points, const unsigned char* flags, Visit visit) {
  for (int i = 0; i < count; ++i) {
    if (flags[i]) visit(points[i]);
  }
}

// Mean and the covariance sums xx, xy, xz, yy, yz, zz of the flagged points,
// each divided by their number; false when none is flagged.
// Mean of the flagged points and their number (0 leaves mean untouched).
int Mean(int count, const Vector3f* points, const unsigned char* flags, Vector3f& mean) {
  int n = 0;
  Vector3f sum = Vector3f::ZERO;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    sum += p;
    ++n;
  });
  if (n > 0) mean = sum * (1.0f / static_cast<float>(n));
  return n;
}

// Takes two passes, because the deviations need the finished mean. Returning early for n = 0
// avoids the division by zero and leaves cov unset.
bool MeanAndCovariance(int count, const Vector3f* points, const unsigned char* flags,
                       Vector3f& mean, float (&cov)[6]) {
  const int n = Mean(count, points, flags, mean);
  if (n == 0) return false;
  const float inverse = 1.0f / static_cast<float>(n);
  for (float& c : cov) c = 0.0f;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const Vector3f d = p - mean;
    cov[0] += d.x * d.x;
    cov[1] += d.x * d.y;
    cov[2] += d.x * d.z;
    cov[3] += d.y * d.y;
    cov[4] += d.y * d.z;
    cov[5] += d.z * d.z;
  });
  // Divides by n, not n - 1: values 0 and 2 have mean 1 and variance (1 + 1) / 2 = 1. A single
  // point gives all zeros and still succeeds.
  for (float& c : cov) c *= inverse;
  return true;
}

// Eigen decomposition of the symmetric matrix; the first eigenvector is
// negated when the sorts leave no rotation flag.
void SolveAxes(const float (&matrix)[3][3], bool increasing, Vector3f (&axis)[3], float (&value)[3]) {
  SymmetricEigenSolver solver(matrix);
  solver.Tridiagonalize();
  solver.IterateQL();
  if (increasing) {
    solver.SortIncreasing();
  } else {
    solver.SortDecreasing();
  }
  // An eigenvector stays one when its sign flips, so negating a single column changes the
  // handedness of the axes without spoiling the decomposition.
  if (!solver.IsRotation()) {
    for (int row = 0; row < 3; ++row) solver.Element(row, 0) = -solver.Element(row, 0);
  }
  for (int i = 0; i < 3; ++i) {
    axis[i] = Vector3f(solver.Element(0, i), solver.Element(1, i), solver.Element(2, i));
    value[i] = solver.Eigenvalue(i);
  }
}

}  // namespace

bool FitPointDistribution(int count, const Vector3f* points, const unsigned char* flags,
                          Vector3f& centre, Vector3f (&axis)[3], float (&value)[3]) {
  centre = Vector3f::ZERO;
  float c[6];
  if (!MeanAndCovariance(count, points, flags, centre, c)) return false;
  const float matrix[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
  // Increasing order puts the direction of least spread in axis 0 and of greatest spread in axis
  // 2; EncloseLozenge relies on this.
  SolveAxes(matrix, true, axis, value);
  return true;
}

bool FitLine(int count, const Vector3f* points, const unsigned char* flags, Line& line) {
  line.origin = Vector3f::ZERO;
  float c[6];
  if (!MeanAndCovariance(count, points, flags, line.origin, c)) return false;
  // This is trace·I - covariance, which has the same eigenvectors but reversed order of
  // eigenvalues. Variances 4, 1, 0 along x, y, z become 1, 4, 5; sorted decreasingly, the last
  // axis is x, the direction of greatest spread.
  const float matrix[3][3] = {
      {c[3] + c[5], -c[1], -c[2]}, {-c[1], c[0] + c[5], -c[4]}, {-c[2], -c[4], c[0] + c[3]}};
  Vector3f axis[3];
  float value[3];
  SolveAxes(matrix, false, axis, value);
  line.direction = axis[2];
  return true;
}

// The sphere is centred on the mean, so uneven points enlarge it: 0, 1 and 5 on a line give centre
// 2 and radius 3, though 2.5 would suffice.
bool EncloseSphere(int count, const Vector3f* points, const unsigned char* flags,
                   BoundingSphere& sphere) {
  if (Mean(count, points, flags, sphere.centre) == 0) return false;
  float largest = 0.0f;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    largest = std::max(largest, (p - sphere.centre).SquaredLength());
  });
  sphere.radius = std::sqrt(largest);
  return true;
}

bool EncloseCapsule(int count, const Vector3f* points, const unsigned char* flags,
                    Segment& segment, float& radius) {
  Line line;
  if (!FitLine(count, points, flags, line)) return false;
  float r2 = 0.0f;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    r2 = std::max(r2, DistanceSquaredPointLine(line, p));
  });
  Vector3f w = line.direction;
  Vector3f u, v;
  Vector3f::CompleteOrthonormalBasis(w, true, u, v);

  // The segment must reach every point's end cap: from w + h down and w - h up.
  float tmin = MAX_FLOAT;
  // The inverted start values are always replaced, since FitLine has succeeded and so at least one
  // point is flagged.
  float tmax = -MAX_FLOAT;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const Vector3f d = p - line.origin;
    const float pu = u.Dot(d), pv = v.Dot(d), pw = w.Dot(d);
    // A ball of the capsule's radius centred on the line covers this point from pw - h to pw + h.
    // With radius 1, points at ±3 on the line have h = 1 and give a segment from -2 to 2. The fabs
    // keeps rounding from handing sqrt a negative number for the farthest point.
    const float h = std::sqrt(std::fabs(r2 - pu * pu - pv * pv));
    tmin = std::min(tmin, pw + h);
    tmax = std::max(tmax, pw - h);
  });
  // Otherwise the ranges of all points share the stretch from tmax to tmin, so one ball at its
  // middle holds them all and the capsule shrinks to a sphere.
  if (tmax > tmin) {
    segment.origin = line.origin + w * tmin;
    segment.direction = w * (tmax - tmin);
  } else {
    segment.origin = line.origin + w * ((tmin + tmax) * 0.5f);
    segment.direction = Vector3f::ZERO;
  }
  radius = std::sqrt(r2);
  return true;
}

bool EncloseBox(int count, const Vector3f* points, const unsigned char* flags, OrientedBox& box) {
  float value[3];
  if (!FitPointDistribution(count, points, flags, box.centre, box.axis, value)) return false;
  float lo[3] = {}, hi[3] = {};
  bool first = true;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const Vector3f d = p - box.centre;
    for (int i = 0; i < 3; ++i) {
      const float projection = box.axis[i].Dot(d);
      // The first point seeds both limits; starting from the zeros would force the mean into the
      // range.
      lo[i] = first ? projection : std::min(lo[i], projection);
      hi[i] = first ? projection : std::max(hi[i], projection);
    }
    first = false;
  });
  Vector3f centre = box.centre;
  for (int i = 0; i < 3; ++i) {
    // The limits are offsets from the mean, so -1 and 3 move the centre by 1 along the axis and
    // give a half-length of 2.
    centre += box.axis[i] * ((lo[i] + hi[i]) * 0.5f);
    box.extent[i] = (hi[i] - lo[i]) * 0.5f;
  }
  box.centre = centre;
  return true;
}

bool EncloseLozenge(int count, const Vector3f* points, const unsigned char* flags,
                    Rectangle& rectangle, float& radius) {
  Vector3f c;
  Vector3f axis[3];
  float value[3];
  if (!FitPointDistribution(count, points, flags, c, axis, value)) return false;

  // Thickness along axis 0 gives the radius; the rectangle lies in the plane of
  // axes 2 (edge 0) and 1 (edge 1) through the middle of that thickness.
  float wmin = MAX_FLOAT, wmax = -MAX_FLOAT;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const float w = axis[0].Dot(p - c);
    wmin = std::min(wmin, w);
    wmax = std::max(wmax, w);
  });
  const float rho = (wmax - wmin) * 0.5f;
  const float rho2 = rho * rho;
  // Moving c to the middle of the slab bounds every |w| by rho, which the half-chords below depend
  // on.
  c += axis[0] * ((wmin + wmax) * 0.5f);

  float amin = MAX_FLOAT, amax = -MAX_FLOAT, bmin = MAX_FLOAT, bmax = -MAX_FLOAT;
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const Vector3f d = p - c;
    const float u = axis[2].Dot(d), v = axis[1].Dot(d), w = axis[0].Dot(d);
    // As in EncloseCapsule, h is how far along an axis a ball of radius rho in the middle plane
    // can sit from this point and still reach it.
    const float h = std::sqrt(std::fabs(rho2 - w * w));
    amin = std::min(amin, u + h);
    amax = std::max(amax, u - h);
    bmin = std::min(bmin, v + h);
    bmax = std::max(bmax, v - h);
  });
  // Crossed limits mean one position along this axis serves every point, so the extent collapses
  // to the middle.
  if (amin >= amax) amin = amax = (amin + amax) * 0.5f;
  if (bmin >= bmax) bmin = bmax = (bmin + bmax) * 0.5f;

  // A point beyond a corner of the rectangle in both directions pulls that
  // corner out until the point lies on its end sphere.
  ForEachFlagged(count, points, flags, [&](const Vector3f& p) {
    const Vector3f d = p - c;
    const float u = axis[2].Dot(d), v = axis[1].Dot(d);
    float* aExtreme = u > amax ? &amax : (u < amin ? &amin : nullptr);
    float* bExtreme = v > bmax ? &bmax : (v < bmin ? &bmin : nullptr);
    if (!aExtreme || !bExtreme) return;
    const float du = u - *aExtreme, dv = v - *bExtreme;
    const float w = axis[0].Dot(d);
    const float planar = du * du + dv * dv;
    if (rho2 < planar + w * w) {
      // Places the corner at distance sqrt(rho2 - w²) from the point within the plane. With rho =
      // 4, w = 0, du = 3 and dv = 4, t is -4/5 and the corner lands 2.4 and 3.2 short of the
      // point, exactly 4 away. Both offsets are nonzero here, so planar is not a zero divisor.
      const float t = -std::sqrt(std::fabs((rho2 - w * w) / planar));
      *aExtreme = u + t * du;
      *bExtreme = v + t * dv;
    }
  });

  // Limits are compared again because the corner pass may have widened a collapsed extent. One
  // that is still collapsed gives a zero edge, leaving a segment or a single point as the core.
  const float a0 = amin < amax ? amin : (amin + amax) * 0.5f;
  const float b0 = bmin < bmax ? bmin : (bmin + bmax) * 0.5f;
  rectangle.origin = c + axis[2] * a0 + axis[1] * b0;
  rectangle.edge0 = amin < amax ? axis[2] * (amax - amin) : Vector3f::ZERO;
  rectangle.edge1 = bmin < bmax ? axis[1] * (bmax - bmin) : Vector3f::ZERO;
  radius = rho;
  return true;
}
