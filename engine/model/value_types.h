// Small value types that travel through every plug-in interface; all floats
// are 32-bit. Layout and the presence of virtual destructors are part of the
// binary interface with plug-in modules, so they are kept as declared.
#pragma once
#include <cmath>

class Matrix2C;

class Vector2C {
 public:
  Vector2C() : x(0), y(0) {}
  Vector2C(float x_, float y_) : x(x_), y(y_) {}
  Vector2C(const Vector2C& o) : x(o.x), y(o.y) {}
  Vector2C& operator=(const Vector2C& o) {
    x = o.x;
    y = o.y;
    return *this;
  }
  virtual ~Vector2C() {}

  bool operator==(const Vector2C& o) const { return x == o.x && y == o.y; }
  Vector2C operator-() const { return Vector2C(-x, -y); }
  Vector2C operator+(const Vector2C& o) const { return Vector2C(x + o.x, y + o.y); }
  Vector2C operator-(const Vector2C& o) const { return Vector2C(x - o.x, y - o.y); }
  Vector2C operator*(float s) const { return Vector2C(x * s, y * s); }
  // Transforms the point in place (row vector times the matrix).
  Vector2C& operator*=(const Matrix2C& m);

  float x, y;
};

class RectC {
 public:
  RectC() {}
  RectC(const Vector2C& min_, const Vector2C& max_) : min(min_), max(max_) {}
  RectC(const RectC& o) : min(o.min), max(o.max) {}
  RectC& operator=(const RectC& o) {
    min = o.min;
    max = o.max;
    return *this;
  }
  virtual ~RectC() {}

  // A copy with min <= max on each axis.
  RectC normalized() const;
  // Clipped to clip; a rectangle wholly outside collapses onto the nearest edge.
  RectC clipped(const RectC& clip) const;
  Vector2C centre() const { return (min + max) * 0.5f; }
  // Signed: max - min of the rectangle as it stands.
  Vector2C size() const { return max - min; }

  Vector2C min, max;
};

// 2D affine transform for row vectors: (x, y) maps to
// (a x + c y + e, b x + d y + f) with rows (a, b), (c, d), (e, f).
class Matrix2C {
 public:
  Matrix2C() {}  // all zero, not the identity
  Matrix2C(const Matrix2C& o) {
    for (int i = 0; i < 3; ++i) rows[i] = o.rows[i];
  }
  Matrix2C& operator=(const Matrix2C& o) {
    for (int i = 0; i < 3; ++i) rows[i] = o.rows[i];
    return *this;
  }
  virtual ~Matrix2C() {}

  // Defined here, small as they are, so that a chain of them (an effect's
  // placement every frame) is worked out in registers.
  void set_identity() {
    rows[0] = Vector2C(1, 0);
    rows[1] = Vector2C(0, 1);
    rows[2] = Vector2C(0, 0);
  }
  void set_translation(const Vector2C& t) {
    set_identity();
    rows[2] = t;
  }
  void set_scale(const Vector2C& s) {
    set_identity();
    rows[0].x = s.x;
    rows[1].y = s.y;
  }
  void set_rotation(float angle) {  // radians
    set_identity();
    const float c = std::cos(angle), s = std::sin(angle);
    rows[0] = Vector2C(c, s);
    rows[1] = Vector2C(-s, c);
  }
  // A point transformed by A * B is transformed by A, then by B.
  Matrix2C operator*(const Matrix2C& b) const {
    Matrix2C r;
    for (int i = 0; i < 3; ++i) {
      const Vector2C& a = rows[i];
      r.rows[i] = Vector2C(a.x * b.rows[0].x + a.y * b.rows[1].x, a.x * b.rows[0].y + a.y * b.rows[1].y);
    }
    r.rows[2] = r.rows[2] + b.rows[2];
    return r;
  }

  Vector2C rows[3];
};

inline Vector2C operator*(const Matrix2C& m, const Vector2C& v) {
  return Vector2C(m.rows[0].x * v.x + m.rows[1].x * v.y + m.rows[2].x,
                  m.rows[0].y * v.x + m.rows[1].y * v.y + m.rows[2].y);
}

inline Vector2C& Vector2C::operator*=(const Matrix2C& m) {
  *this = m * *this;
  return *this;
}

// Crossing-number test: true when the point lies inside the quadrilateral.
bool point_in_quad(const Vector2C corners[4], const Vector2C& point);

class ColorC {
 public:
  ColorC(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  ColorC(const ColorC& o) = default;
  ColorC& operator=(const ColorC& o) = default;

  float r, g, b, a;
};

class Vector3C {
 public:
  Vector3C(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  Vector3C(const Vector3C& o) : x(o.x), y(o.y), z(o.z) {}
  Vector3C& operator=(const Vector3C& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    return *this;
  }
  virtual ~Vector3C() {}

  bool operator==(const Vector3C& o) const { return x == o.x && y == o.y && z == o.z; }

  float x, y, z;
};
