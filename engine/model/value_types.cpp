#include "engine/model/value_types.h"

#include <utility>

Vector2C operator*(const Matrix2C& m, const Vector2C& v) {
  return Vector2C(m.rows[0].x * v.x + m.rows[1].x * v.y + m.rows[2].x,
                  m.rows[0].y * v.x + m.rows[1].y * v.y + m.rows[2].y);
}

Vector2C& Vector2C::operator*=(const Matrix2C& m) {
  *this = m * *this;
  return *this;
}

RectC RectC::normalized() const {
  RectC r(*this);
  if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
  if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
  return r;
}

RectC RectC::clipped(const RectC& c) const {
  RectC r = normalized();
  if (r.max.x < c.min.x) r.min.x = r.max.x = c.min.x;
  if (r.max.y < c.min.y) r.min.y = r.max.y = c.min.y;
  if (r.min.x > c.max.x) r.min.x = r.max.x = c.max.x;
  if (r.min.y > c.max.y) r.min.y = r.max.y = c.max.y;
  if (r.min.x < c.min.x) r.min.x = c.min.x;
  if (r.min.y < c.min.y) r.min.y = c.min.y;
  if (r.max.x > c.max.x) r.max.x = c.max.x;
  if (r.max.y > c.max.y) r.max.y = c.max.y;
  return r;
}

void Matrix2C::set_identity() {
  rows[0] = Vector2C(1, 0);
  rows[1] = Vector2C(0, 1);
  rows[2] = Vector2C(0, 0);
}

void Matrix2C::set_translation(const Vector2C& t) {
  set_identity();
  rows[2] = t;
}

void Matrix2C::set_scale(const Vector2C& s) {
  set_identity();
  rows[0].x = s.x;
  rows[1].y = s.y;
}

void Matrix2C::set_rotation(float angle) {
  set_identity();
  const float c = std::cos(angle), s = std::sin(angle);
  rows[0] = Vector2C(c, s);
  rows[1] = Vector2C(-s, c);
}

Matrix2C Matrix2C::operator*(const Matrix2C& b) const {
  Matrix2C r;
  for (int i = 0; i < 3; ++i) {
    const Vector2C& a = rows[i];
    r.rows[i] = Vector2C(a.x * b.rows[0].x + a.y * b.rows[1].x, a.x * b.rows[0].y + a.y * b.rows[1].y);
  }
  r.rows[2] = r.rows[2] + b.rows[2];
  return r;
}

bool point_in_quad(const Vector2C corners[4], const Vector2C& point) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2C& a = corners[i];
    const Vector2C& b = corners[j];
    if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y)) {
      const float x = a.x + (b.x - a.x) * (point.y - a.y) / (b.y - a.y);
      if (x > point.x) inside = !inside;
    }
  }
  return inside;
}
