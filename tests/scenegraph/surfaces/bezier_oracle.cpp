/*
 * Evaluates Bezier surfaces and their derivatives in double precision by summing control values
 * under Bernstein weights. A derivative is not differentiated directly: each order replaces the
 * net by one of scaled neighbour differences, a degree lower, and the evaluation calls itself
 * until no order is left. Tensor nets store those differences, while triangle nets compute them on
 * demand through a closure. Elevated and Ruled build nets for the same evaluation.
 */
#include "tests/scenegraph/surfaces/bezier_oracle.h"

#include <cmath>

namespace oracle {

namespace {

Value Add(const Value& a, const Value& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Value Sub(const Value& a, const Value& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Value Scale(const Value& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// Each step leaves a whole binomial, so the division is exact: for n = 4, k = 2 the result goes 1,
// 3, 6.
double Binomial(int n, int k) {
  double result = 1;
  for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

// std::pow(0, 0) is 1, so at x = 0 the weight of i = 0 is exactly 1 and the corners come out
// right.
double Bernstein(int n, int i, double x) {
  if (i < 0 || i > n) return 0;
  return Binomial(n, i) * std::pow(x, i) * std::pow(1 - x, n - i);
}

// The net of ∂S/∂s (or ∂S/∂t): degree times the neighbouring differences.
TensorNet DifferenceNet(const TensorNet& net, bool down_rows) {
  TensorNet d;
  d.rows_degree = net.rows_degree - (down_rows ? 1 : 0);
  d.columns_degree = net.columns_degree - (down_rows ? 0 : 1);
  // Past the last degree the net stays without points; Evaluate sees the negative degree and
  // returns zero.
  if (d.rows_degree < 0 || d.columns_degree < 0) return d;
  // The degree before lowering: control values 0, 1, 4 of degree 2 give 2 and 6.
  const double degree = down_rows ? net.rows_degree : net.columns_degree;
  for (int i = 0; i <= d.rows_degree; ++i) {
    for (int j = 0; j <= d.columns_degree; ++j) {
      const Value& next = down_rows ? net.at(i + 1, j) : net.at(i, j + 1);
      d.points.push_back(Scale(Sub(next, net.at(i, j)), degree));
    }
  }
  return d;
}

}  // namespace

Value Of(const Vector3f& v) { return {v.x, v.y, v.z}; }
Value Of(const ColorRGB& c) { return {c.r, c.g, c.b}; }
Value Of(const Vector2f& t) { return {t.x, t.y, 0}; }

Value Cross(const Value& a, const Value& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Length(const Value& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Value Unit(const Value& a, double tolerance) {
  const double length = Length(a);
  return length > tolerance ? Scale(a, 1 / length) : Value{0, 0, 0};
}

Value Evaluate(const TensorNet& net, double s, double t, int ds, int dt) {
  if (ds > 0) return Evaluate(DifferenceNet(net, true), s, t, ds - 1, dt);
  if (dt > 0) return Evaluate(DifferenceNet(net, false), s, t, ds, dt - 1);
  Value sum{0, 0, 0};
  if (net.rows_degree < 0 || net.columns_degree < 0) return sum;
  for (int i = 0; i <= net.rows_degree; ++i) {
    for (int j = 0; j <= net.columns_degree; ++j) {
      const double weight = Bernstein(net.rows_degree, i, s) * Bernstein(net.columns_degree, j, t);
      sum = Add(sum, Scale(net.at(i, j), weight));
    }
  }
  return sum;
}

TensorNet Elevated(const TensorNet& net) {
  // Raise one direction at a time: Q_i = (i/(n+1))·P_(i-1) + (1 - i/(n+1))·P_i.
  auto raise = [](const TensorNet& in, bool down_rows) {
    TensorNet out;
    out.rows_degree = in.rows_degree + (down_rows ? 1 : 0);
    out.columns_degree = in.columns_degree + (down_rows ? 0 : 1);
    const int raised = down_rows ? out.rows_degree : out.columns_degree;
    for (int i = 0; i <= out.rows_degree; ++i) {
      for (int j = 0; j <= out.columns_degree; ++j) {
        const int k = down_rows ? i : j;
        // From degree 2 to 3, the new point 1 is a third of old point 0 and two thirds of old
        // point 1. The tests on k skip the neighbour that does not exist at either end.
        const double a = static_cast<double>(k) / raised;
        Value value{0, 0, 0};
        if (k > 0) value = Add(value, Scale(down_rows ? in.at(i - 1, j) : in.at(i, j - 1), a));
        if (k < raised) value = Add(value, Scale(in.at(i, j), 1 - a));
        out.points.push_back(value);
      }
    }
    return out;
  };
  return raise(raise(net, true), false);
}

// Both curves need the same number of points, as the degree is read from the first alone.
TensorNet Ruled(const std::vector<Value>& first, const std::vector<Value>& second) {
  TensorNet net;
  net.rows_degree = 1;
  net.columns_degree = static_cast<int>(first.size()) - 1;
  net.points = first;
  net.points.insert(net.points.end(), second.begin(), second.end());
  return net;
}

Value Evaluate(const TriangleNet& net, double u, double v, int du, int dv) {
  const int n = net.degree;
  if (du > 0 || dv > 0) {
    // A constant has no slope, and stopping here keeps the degree from going below 0.
    if (n == 0) return {0, 0, 0};
    // ∂/∂u moves weight from w to u, ∂/∂v from w to v.
    const bool along_u = du > 0;
    TriangleNet d;
    d.degree = n - 1;
    // Holds net by reference, which works because d is used up before this call returns.
    d.point = [&net, n, along_u](int i, int j, int k) {
      const Value ahead = along_u ? net.point(i + 1, j, k) : net.point(i, j + 1, k);
      return Scale(Sub(ahead, net.point(i, j, k + 1)), n);
    };
    return Evaluate(d, u, v, du - (along_u ? 1 : 0), dv - (along_u ? 0 : 1));
  }
  const double w = 1 - u - v;
  Value sum{0, 0, 0};
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; i + j <= n; ++j) {
      const int k = n - i - j;
      // The two binomials multiply to n!/(i! j! k!): 3 x 2 = 6 for i = j = k = 1.
      const double weight = Binomial(n, i) * Binomial(n - i, j) * std::pow(u, i) * std::pow(v, j) * std::pow(w, k);
      sum = Add(sum, Scale(net.point(i, j, k), weight));
    }
  }
  return sum;
}

}  // namespace oracle
