// Bezier surfaces evaluated in double straight from their Bernstein form:
// the oracle of the tessellation tests. Tensor-product nets of any degree in
// each direction (a ruled surface is one of degree 1 across), triangle nets
// over barycentric (u, v, w = 1 - u - v), and partial derivatives of any
// order through the difference nets.
#pragma once
#include <array>
#include <functional>
#include <vector>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

namespace oracle {

// Up to three components; texture coordinates leave the third at 0.
using Value = std::array<double, 3>;

Value Of(const Vector3f& v);
Value Of(const ColorRGB& c);
Value Of(const Vector2f& t);
Value Cross(const Value& a, const Value& b);
double Length(const Value& v);
// a made unit length; (0, 0, 0) when it is no longer than tolerance.
Value Unit(const Value& a, double tolerance = 1.1920929e-7);

// A grid of (rows_degree + 1) x (columns_degree + 1) control values, row by
// row; s runs down the rows, t along them, both over [0, 1].
struct TensorNet {
  int rows_degree = 0;
  int columns_degree = 0;
  std::vector<Value> points;

  const Value& at(int row, int column) const {
    return points[static_cast<size_t>(row * (columns_degree + 1) + column)];
  }
};

// ∂^(ds + dt) S / ∂s^ds ∂t^dt at (s, t).
Value Evaluate(const TensorNet& net, double s, double t, int ds = 0, int dt = 0);
// The same surface with its degree raised by one in both directions.
TensorNet Elevated(const TensorNet& net);
// The ruled surface (1 - s)·first(t) + s·second(t) between two curves of
// one degree.
TensorNet Ruled(const std::vector<Value>& first, const std::vector<Value>& second);

// A triangle net of the degree: point(i, j, k) with i + j + k = degree is the
// control value weighing u^i v^j w^k.
struct TriangleNet {
  int degree = 0;
  std::function<Value(int i, int j, int k)> point;
};
// ∂^(du + dv) S / ∂u^du ∂v^dv at (u, v), w = 1 - u - v.
Value Evaluate(const TriangleNet& net, double u, double v, int du = 0, int dv = 0);

}  // namespace oracle
