// Squared distances between points, lines, segments and rectangles, with the
// parameters of a closest pair through optional outputs (pass nullptr to skip).
// A zero direction or edge contributes parameter 0: a zero segment acts as its
// origin and a rectangle with a zero edge as the segment along the other edge.
#pragma once
#include <type_traits>

#include "scenegraph/math/vector3f.h"

// The points origin + t·direction for every t; the direction may have any length.
struct Line {
  Vector3f origin;
  Vector3f direction;
};

// The points origin + t·direction for t in [0, 1]: direction is the whole segment.
struct Segment {
  Vector3f origin;
  Vector3f direction;
};

// The points origin + s·edge0 + t·edge1 for s, t in [0, 1]; the edges are
// expected to be perpendicular.
struct Rectangle {
  Vector3f origin;
  Vector3f edge0;
  Vector3f edge1;
};

static_assert(sizeof(Segment) == 24 && sizeof(Rectangle) == 36);
static_assert(std::is_trivially_copyable_v<Segment> && std::is_trivially_copyable_v<Rectangle>);

float DistanceSquaredPointLine(const Line& line, const Vector3f& point, float* t = nullptr);
float DistanceSquaredPointSegment(const Vector3f& point, const Segment& segment, float* t = nullptr);
float DistanceSquaredSegments(const Segment& segment0, const Segment& segment1, float* s = nullptr,
                              float* t = nullptr);
float DistanceSquaredPointRectangle(const Rectangle& rectangle, const Vector3f& point,
                                    float* s = nullptr, float* t = nullptr);
float DistanceSquaredSegmentRectangle(const Segment& segment, const Rectangle& rectangle,
                                      float* r = nullptr, float* s = nullptr, float* t = nullptr);
float DistanceSquaredRectangles(const Rectangle& rectangle0, const Rectangle& rectangle1,
                                float* s0 = nullptr, float* t0 = nullptr, float* s1 = nullptr,
                                float* t1 = nullptr);
