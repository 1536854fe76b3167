#include "scenegraph/math/distance.h"

#include <cmath>
#include <initializer_list>

#include "scenegraph/math/constants.h"

namespace {

void Store(float* out, float value) {
  if (out) *out = value;
}

// Minimiser over [0, 1] of a·u² + 2·g·u (a >= 0). A zero a never divides: the
// linear term alone decides, and u = 0 when it is zero too.
float ClampedParameter(float g, float a) {
  if (g >= 0.0f) return 0.0f;
  if (-g >= a) return 1.0f;
  return -g / a;
}

// Closest pair of the segments P0 + s·V0 and P1 + t·V1 in terms of the quadratic
// Q(s, t) = a00·s² + 2·a01·s·t + a11·t² + 2·b0·s + 2·b1·t + c.
struct SegmentQuadratic {
  float a00, a01, a11, b0, b1;

  float BestS(float t) const { return ClampedParameter(a01 * t + b0, a00); }
  float BestT(float s) const { return ClampedParameter(a01 * s + b1, a11); }
};

// The running minimum of the candidate closest pairs; a later candidate wins
// only when strictly closer.
struct Candidates {
  float best = MAX_FLOAT;
  float param[4] = {};
  bool any = false;

  void Offer(float value, float p0, float p1, float p2 = 0.0f, float p3 = 0.0f) {
    if (any && !(value < best)) return;
    any = true;
    best = value;
    param[0] = p0;
    param[1] = p1;
    param[2] = p2;
    param[3] = p3;
  }
};

// Edge i of a rectangle in the order t = 0, s = 0, t = 1, s = 1: the segment,
// the parameter it runs along (0 for s, 1 for t) and the other one's fixed value.
struct RectangleEdge {
  Segment segment;
  int along;
  float fixed;
};

RectangleEdge EdgeOf(const Rectangle& rectangle, int i) {
  const int along = i % 2;
  const float fixed = i < 2 ? 0.0f : 1.0f;
  const Vector3f& run = along == 0 ? rectangle.edge0 : rectangle.edge1;
  const Vector3f& across = along == 0 ? rectangle.edge1 : rectangle.edge0;
  return {Segment{rectangle.origin + across * fixed, run}, along, fixed};
}

}  // namespace

float DistanceSquaredPointLine(const Line& line, const Vector3f& point, float* t) {
  const Vector3f diff = point - line.origin;
  const float vv = line.direction.SquaredLength();
  const float param = vv == 0.0f ? 0.0f : diff.Dot(line.direction) / vv;
  Store(t, param);
  return std::fabs((diff - line.direction * param).SquaredLength());
}

float DistanceSquaredPointSegment(const Vector3f& point, const Segment& segment, float* t) {
  const Vector3f diff = point - segment.origin;
  const float d = diff.Dot(segment.direction);
  const float vv = segment.direction.SquaredLength();
  float param;
  if (d <= 0.0f) {
    param = 0.0f;
  } else if (d >= vv) {
    param = 1.0f;
  } else {
    param = d / vv;
  }
  Store(t, param);
  return std::fabs((diff - segment.direction * param).SquaredLength());
}

float DistanceSquaredSegments(const Segment& segment0, const Segment& segment1, float* s, float* t) {
  const Vector3f& v0 = segment0.direction;
  const Vector3f& v1 = segment1.direction;
  const Vector3f delta = segment0.origin - segment1.origin;
  const SegmentQuadratic q{v0.SquaredLength(), -v0.Dot(v1), v1.SquaredLength(), v0.Dot(delta),
                           -v1.Dot(delta)};
  auto distance = [&](float ps, float pt) {
    return std::fabs((delta + v0 * ps - v1 * pt).SquaredLength());
  };

  Candidates best;
  // The free minimum, when the segments are not parallel and it lies inside the
  // unit square.
  const float det = std::fabs(q.a00 * q.a11 - q.a01 * q.a01);
  if (det >= EPSILON) {
    const float sn = q.a01 * q.b1 - q.a11 * q.b0;
    const float tn = q.a01 * q.b0 - q.a00 * q.b1;
    if (sn >= 0.0f && sn <= det && tn >= 0.0f && tn <= det) {
      best.Offer(distance(sn / det, tn / det), sn / det, tn / det);
    }
  }
  // Otherwise the minimum lies on an edge of the square: an end point of one
  // segment against the other. These are checked even after an inside minimum,
  // since rounding passes nearly parallel segments of some length as not parallel
  // and their free minimum is then unreliable.
  for (float end : {0.0f, 1.0f}) {
    const float bestT = q.BestT(end);
    best.Offer(distance(end, bestT), end, bestT);
    const float bestS = q.BestS(end);
    best.Offer(distance(bestS, end), bestS, end);
  }
  Store(s, best.param[0]);
  Store(t, best.param[1]);
  return best.best;
}

float DistanceSquaredPointRectangle(const Rectangle& rectangle, const Vector3f& point, float* s,
                                    float* t) {
  const Vector3f delta = rectangle.origin - point;
  float f = delta.Dot(delta);
  const Vector3f* edges[2] = {&rectangle.edge0, &rectangle.edge1};
  float param[2];
  for (int i = 0; i < 2; ++i) {
    const float d = delta.Dot(*edges[i]);
    const float ee = edges[i]->SquaredLength();
    if (-d < 0.0f || ee == 0.0f) {
      param[i] = 0.0f;
    } else if (-d <= ee) {
      param[i] = -d / ee;
      f += d * param[i];
    } else {
      param[i] = 1.0f;
      f += ee + 2.0f * d;
    }
  }
  Store(s, param[0]);
  Store(t, param[1]);
  return std::fabs(f);
}

float DistanceSquaredSegmentRectangle(const Segment& segment, const Rectangle& rectangle, float* r,
                                      float* s, float* t) {
  // The difference of the two points is delta + r·d[0] + s·d[1] + t·d[2].
  const Vector3f delta = segment.origin - rectangle.origin;
  const Vector3f d[3] = {segment.direction, -rectangle.edge0, -rectangle.edge1};
  float a[3][3];
  float b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = d[i].Dot(delta);
    for (int j = 0; j < 3; ++j) a[i][j] = d[i].Dot(d[j]);
  }
  const float cof00 = a[1][1] * a[2][2] - a[1][2] * a[1][2];
  const float cof01 = a[0][2] * a[1][2] - a[0][1] * a[2][2];
  const float cof02 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  const float cof11 = a[0][0] * a[2][2] - a[0][2] * a[0][2];
  const float cof12 = a[0][2] * a[0][1] - a[0][0] * a[1][2];
  const float cof22 = a[0][0] * a[1][1] - a[0][1] * a[0][1];
  const float det = a[0][0] * cof00 + a[0][1] * cof01 + a[0][2] * cof02;

  // The free minimum when the segment is not parallel to the rectangle and it
  // lies inside the unit cube; then, as for two segments, every face of the cube.
  Candidates best;
  if (std::fabs(det) >= EPSILON) {
    const float x[3] = {-(cof00 * b[0] + cof01 * b[1] + cof02 * b[2]) / det,
                        -(cof01 * b[0] + cof11 * b[1] + cof12 * b[2]) / det,
                        -(cof02 * b[0] + cof12 * b[1] + cof22 * b[2]) / det};
    bool inside = true;
    for (float xi : x) inside = inside && xi >= 0.0f && xi <= 1.0f;
    if (inside) {
      best.Offer(std::fabs((delta + d[0] * x[0] + d[1] * x[1] + d[2] * x[2]).SquaredLength()), x[0],
                 x[1], x[2]);
    }
  }

  for (int i = 0; i < 4; ++i) {
    const RectangleEdge edge = EdgeOf(rectangle, i);
    float pr, pe;
    const float value = DistanceSquaredSegments(segment, edge.segment, &pr, &pe);
    float st[2];
    st[edge.along] = pe;
    st[1 - edge.along] = edge.fixed;
    best.Offer(value, pr, st[0], st[1]);
  }
  for (float end : {0.0f, 1.0f}) {
    float ps, pt;
    const float value =
        DistanceSquaredPointRectangle(rectangle, segment.origin + segment.direction * end, &ps, &pt);
    best.Offer(value, end, ps, pt);
  }
  Store(r, best.param[0]);
  Store(s, best.param[1]);
  Store(t, best.param[2]);
  return best.best;
}

float DistanceSquaredRectangles(const Rectangle& rectangle0, const Rectangle& rectangle1, float* s0,
                                float* t0, float* s1, float* t1) {
  Candidates best;
  const Rectangle* rects[2] = {&rectangle0, &rectangle1};
  for (int which = 0; which < 2; ++which) {
    for (int i = 0; i < 4; ++i) {
      const RectangleEdge edge = EdgeOf(*rects[which], i);
      float r, s, t;
      const float value = DistanceSquaredSegmentRectangle(edge.segment, *rects[1 - which], &r, &s, &t);
      float own[2];
      own[edge.along] = r;
      own[1 - edge.along] = edge.fixed;
      if (which == 0) {
        best.Offer(value, own[0], own[1], s, t);
      } else {
        best.Offer(value, s, t, own[0], own[1]);
      }
    }
  }
  Store(s0, best.param[0]);
  Store(t0, best.param[1]);
  Store(s1, best.param[2]);
  Store(t1, best.param[3]);
  return best.best;
}
