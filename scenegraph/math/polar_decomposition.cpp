/*
 * Splits an affine matrix into translation, sign, rotation, stretch axes and stretch factors, and
 * inverts such a split without rebuilding the matrix. PolarDecomposition separates an orthogonal
 * factor from a symmetric one, SpectralDecomposition diagonalises the symmetric one, FromMatrix
 * turns both rotations into quaternions, and Snuggle then reorders the factors so that the stretch
 * rotation is as small as it can be. A singular matrix leaves the Newton loop through the rank 2
 * and rank 1 routines.
 */
#include "scenegraph/math/polar_decomposition.h"

#include <cmath>
#include <utility>

#include "scenegraph/math/matrix4f.h"

namespace {

constexpr int X = 0, Y = 1, Z = 2, W = 3;
constexpr double SQRT_HALF = 0.7071067811865476;

// A 3x3 matrix in 4x4 storage, indexed [row][column].
struct HMatrix {
  // The 3x3 helpers leave the last row and column alone, so this default keeps m[W][W] at 1 for
  // FromMatrix.
  float a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  float* operator[](int row) { return a[row]; }
  const float* operator[](int row) const { return a[row]; }
};

using Quat = AffineVector;

HMatrix Transpose3(const HMatrix& m) {
  HMatrix t;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
  }
  return t;
}

HMatrix Multiply3(const HMatrix& a, const HMatrix& b) {
  HMatrix ab;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) ab[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return ab;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Transpose of the inverse times the determinant.
HMatrix AdjointTranspose(const HMatrix& m) {
  HMatrix adj;
  Cross3(m[1], m[2], adj[0]);
  Cross3(m[2], m[0], adj[1]);
  Cross3(m[0], m[1], adj[2]);
  return adj;
}

// Largest absolute column sum (one-norm) or row sum (infinity-norm).
float Norm(const HMatrix& m, bool columns) {
  float largest = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float sum = columns ? std::fabs(m[0][i]) + std::fabs(m[1][i]) + std::fabs(m[2][i])
                              : std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2]);
    if (largest < sum) largest = sum;
  }
  return largest;
}

float NormOne(const HMatrix& m) { return Norm(m, true); }
float NormInf(const HMatrix& m) { return Norm(m, false); }

// Column holding the largest absolute element, -1 for the zero matrix.
int FindMaxColumn(const HMatrix& m) {
  float largest = 0.0f;
  int column = -1;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float value = std::fabs(m[i][j]);
      if (value > largest) {
        largest = value;
        column = j;
      }
    }
  }
  return column;
}

// Householder vector that zeroes all components of v but the last.
void MakeReflector(const float* v, float* u) {
  float s = std::sqrt(Dot3(v, v));
  u[0] = v[0];
  u[1] = v[1];
  // Adding s with the sign of v[2] avoids cancellation; v = (0, 0, 3) ends up mapped to (0, 0,
  // -3).
  u[2] = v[2] + (v[2] < 0.0f ? -s : s);
  // A squared length of 2 makes the reflection I - u·uᵀ, with no division when it is applied. A
  // zero v would divide by zero here.
  s = std::sqrt(2.0f / Dot3(u, u));
  u[0] *= s;
  u[1] *= s;
  u[2] *= s;
}

// Computes (I - u·uᵀ)·m. A reflection undoes itself, so the rank routines use the same vectors to
// reduce m and to carry q back.
void ReflectColumns(HMatrix& m, const float* u) {
  for (int i = 0; i < 3; ++i) {
    const float s = u[0] * m[0][i] + u[1] * m[1][i] + u[2] * m[2][i];
    for (int j = 0; j < 3; ++j) m[j][i] -= u[j] * s;
  }
}

void ReflectRows(HMatrix& m, const float* u) {
  for (int i = 0; i < 3; ++i) {
    const float s = Dot3(u, m[i]);
    for (int j = 0; j < 3; ++j) m[i][j] -= u[j] * s;
  }
}

// Orthogonal factor of a matrix of rank 1 or 0 (the identity for rank 0).
HMatrix OrthogonalOfRank1(HMatrix m) {
  HMatrix q;
  const int column = FindMaxColumn(m);
  if (column < 0) return q;
  float v1[3] = {m[0][column], m[1][column], m[2][column]};
  MakeReflector(v1, v1);
  // At rank 1 the columns are multiples of one vector, so this leaves only the last row;
  // reflecting the rows then leaves only m[2][2], whose sign decides the factor.
  ReflectColumns(m, v1);
  float v2[3] = {m[2][0], m[2][1], m[2][2]};
  MakeReflector(v2, v2);
  ReflectRows(m, v2);
  // A singular matrix leaves the sign along its null space free: a second sign
  // change keeps the factor a rotation, as the determinant of 0 counts as positive.
  if (m[2][2] < 0.0f) q[1][1] = q[2][2] = -1.0f;
  ReflectColumns(q, v1);
  ReflectRows(q, v2);
  return q;
}

// Orthogonal factor of a matrix of rank 2 or less, from its adjoint transpose.
HMatrix OrthogonalOfRank2(HMatrix m, const HMatrix& adjT) {
  // The columns of adjT are orthogonal to those of m, so the largest one is the left null
  // direction at rank 2. An all-zero adjT means rank 1 or 0.
  const int column = FindMaxColumn(adjT);
  if (column < 0) return OrthogonalOfRank1(m);
  float v1[3] = {adjT[0][column], adjT[1][column], adjT[2][column]};
  MakeReflector(v1, v1);
  ReflectColumns(m, v1);
  float v2[3];
  // The last row is now zero, so the cross product of the other two is the right null direction;
  // turning it onto Z leaves a 2x2 block.
  Cross3(m[0], m[1], v2);
  MakeReflector(v2, v2);
  ReflectRows(m, v2);
  const float w = m[0][0], x = m[0][1], y = m[1][0], z = m[1][1];
  HMatrix q;
  float c, s;
  const bool positive = w * z > x * y;
  if (positive) {
    c = z + w;
    s = y - x;
  } else {
    // Block diag(3, -2) gives c = -5 and s = 0, normalised to -1 and 0; q becomes diag(1, -1, -1),
    // and its transpose times the block has the positive entries 3 and 2.
    c = z - w;
    s = y + x;
  }
  const float d = std::sqrt(c * c + s * s);
  c /= d;
  s /= d;
  if (positive) {
    q[0][0] = c;
    q[0][1] = -s;
    q[1][0] = s;
    q[1][1] = c;
  } else {
    // The reflection of the 2x2 block turns into a rotation by flipping the
    // null direction, which the symmetric factor does not see.
    q[0][0] = -c;
    q[0][1] = s;
    q[1][0] = s;
    q[1][1] = c;
    q[2][2] = -1.0f;
  }
  ReflectColumns(q, v1);
  ReflectRows(q, v2);
  return q;
}

// Scaled Newton iteration (on the transpose) for M = Q·S; returns det. Rounding
// can keep an ill-conditioned float matrix from meeting the tolerance, so the
// iteration stops after a bounded number of steps with its last iterate.
float PolarDecomposition(const HMatrix& m, HMatrix& q, HMatrix& s) {
  constexpr float TOLERANCE = 1.0e-6f;
  constexpr int MAX_STEPS = 100;
  HMatrix mk = Transpose3(m);
  float mOne = NormOne(mk), mInf = NormInf(mk);
  float det = 0.0f;
  for (int step = 0; step < MAX_STEPS; ++step) {
    const HMatrix adjT = AdjointTranspose(mk);
    det = Dot3(mk[0], adjT[0]);
    if (det == 0.0f) {
      mk = OrthogonalOfRank2(mk, adjT);
      break;
    }
    const float gamma =
        std::sqrt(std::sqrt((NormOne(adjT) * NormInf(adjT)) / (mOne * mInf)) / std::fabs(det));
    const float g1 = gamma * 0.5f;
    const float g2 = 0.5f / (gamma * det);
    HMatrix e = mk;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // adjT / det is the inverse transpose; averaging with it drives the singular values to 1
        // and keeps the determinant's sign.
        mk[i][j] = g1 * mk[i][j] + g2 * adjT[i][j];
        e[i][j] -= mk[i][j];
      }
    }
    const float eOne = NormOne(e);
    mOne = NormOne(mk);
    mInf = NormInf(mk);
    if (!(eOne > mOne * TOLERANCE)) break;
  }
  q = Transpose3(mk);
  s = Multiply3(mk, m);
  // Rounding leaves s slightly asymmetric, and SpectralDecomposition reads only one element of
  // each mirrored pair.
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) s[i][j] = s[j][i] = 0.5f * (s[i][j] + s[j][i]);
  }
  // This belongs to the last iterate examined, not to m: near 1 or -1 after convergence, 0 on the
  // singular path. DecomposeAffine needs only the sign.
  return det;
}

// Jacobi rotations in double precision: S = U·K·Uᵀ; returns K's diagonal.
Quat SpectralDecomposition(const HMatrix& s, HMatrix& u) {
  constexpr int NEXT[3] = {Y, Z, X};
  u = HMatrix();
  double diag[3] = {s[X][X], s[Y][Y], s[Z][Z]};
  double off[3] = {s[Y][Z], s[Z][X], s[X][Y]};
  for (int sweep = 20; sweep > 0; --sweep) {
    const double sum = std::fabs(off[X]) + std::fabs(off[Y]) + std::fabs(off[Z]);
    if (sum == 0.0) break;
    for (int i = Z; i >= X; --i) {
      const int p = NEXT[i];
      const int q = NEXT[p];
      const double absOff = std::fabs(off[i]);
      if (!(absOff > 0.0)) continue;
      const double g = 100.0 * absOff;
      const double h = diag[q] - diag[p];
      const double absH = std::fabs(h);
      double t;
      // With off[i] lost beside h, theta would be huge and its square could overflow, so the limit
      // off / h is used.
      if (absH + g == absH) {
        t = off[i] / h;
      } else {
        const double theta = 0.5 * h / off[i];
        // The smaller root keeps the turn within 45 degrees. Diagonals 2 and 2 with off 1 give
        // theta 0 and t 1, hence diagonals 1 and 3.
        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        if (theta < 0.0) t = -t;
      }
      const double c = 1.0 / std::sqrt(t * t + 1.0);
      const double sn = t * c;
      const double tau = sn / (c + 1.0);
      const double ta = t * off[i];
      off[i] = 0.0;
      diag[p] -= ta;
      diag[q] += ta;
      const double offQ = off[q];
      off[q] -= sn * (off[p] + tau * off[q]);
      off[p] += sn * (offQ - tau * off[p]);
      for (int j = Z; j >= X; --j) {
        const double a = u[j][p];
        const double b = u[j][q];
        u[j][p] = static_cast<float>(a - sn * (b + tau * a));
        u[j][q] = static_cast<float>(b + sn * (a - tau * b));
      }
    }
  }
  return Quat{static_cast<float>(diag[X]), static_cast<float>(diag[Y]),
              static_cast<float>(diag[Z]), 1.0f};
}

Quat QuatConjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Hamilton product l·r in x, y, z, w storage.
Quat QuatMultiply(const Quat& l, const Quat& r) {
  return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y, l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
          l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}

float& Component(Quat& q, int i) { return i == X ? q.x : i == Y ? q.y : i == Z ? q.z : q.w; }

Quat FromMatrix(const HMatrix& m) {
  Quat q;
  const double trace = static_cast<double>(m[X][X]) + m[Y][Y] + m[Z][Z];
  if (trace >= 0.0) {
    double s = std::sqrt(trace + m[W][W]);
    q.w = static_cast<float>(s * 0.5);
    s = 0.5 / s;
    q.x = static_cast<float>((m[Z][Y] - m[Y][Z]) * s);
    q.y = static_cast<float>((m[X][Z] - m[Z][X]) * s);
    q.z = static_cast<float>((m[Y][X] - m[X][Y]) * s);
  } else {
    // Dividing by the component of the largest diagonal element avoids a small divisor. A
    // half-turn about Z, diag(-1, -1, 1), picks Z with s = 2, giving z = 1 and zero elsewhere.
    int h = X;
    if (m[Y][Y] > m[X][X]) h = Y;
    if (m[Z][Z] > m[h][h]) h = Z;
    const int i = h, j = (h + 1) % 3, k = (h + 2) % 3;
    double s = std::sqrt(static_cast<double>((m[i][i] - (m[j][j] + m[k][k])) + m[W][W]));
    Component(q, i) = static_cast<float>(s * 0.5);
    s = 0.5 / s;
    Component(q, j) = static_cast<float>((m[i][j] + m[j][i]) * s);
    Component(q, k) = static_cast<float>((m[k][i] + m[i][k]) * s);
    q.w = static_cast<float>((m[k][j] - m[j][k]) * s);
  }
  if (m[W][W] != 1.0f) {
    const float scale = 1.0f / std::sqrt(m[W][W]);
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
  }
  return q;
}

void SwapFactors(float* ka, int i, int j) { std::swap(ka[i], ka[j]); }

// Rotates the three factors one place: left moves each towards the front.
void CycleFactors(float* ka, bool left) {
  if (left) {
    const float first = ka[0];
    ka[0] = ka[1];
    ka[1] = ka[2];
    ka[2] = first;
  } else {
    const float last = ka[2];
    ka[2] = ka[1];
    ka[1] = ka[0];
    ka[0] = last;
  }
}

float Signed(bool negative, double value) { return static_cast<float>(negative ? -value : value); }

// The axis permutation p (with free turns about repeated stretch factors) that
// brings q·p closest to the identity; permutes k to match.
Quat Snuggle(Quat q, AffineVector& k) {
  const float half = 0.5f;
  const float root = static_cast<float>(SQRT_HALF);
  float ka[3] = {k.x, k.y, k.z};
  int turn = -1;
  // turn is the axis whose factor differs from an equal pair, W when all three are equal and -1
  // when all differ.
  if (ka[X] == ka[Y]) {
    turn = ka[X] == ka[Z] ? W : Z;
  } else if (ka[X] == ka[Z]) {
    turn = Y;
  } else if (ka[Y] == ka[Z]) {
    turn = X;
  }
  Quat p;
  if (turn >= 0) {
    const Quat xToZ{0.0f, root, 0.0f, root};
    const Quat yToZ{root, 0.0f, 0.0f, root};
    const Quat ppmm{half, half, -half, -half};
    const Quat pppp{half, half, half, half};
    const Quat mpmm{-half, half, -half, -half};
    const Quat pppm{half, half, half, -half};
    const Quat q0001{0.0f, 0.0f, 0.0f, 1.0f};
    const Quat q1000{1.0f, 0.0f, 0.0f, 0.0f};
    Quat toZ;
    switch (turn) {
      case X:
        toZ = xToZ;
        q = QuatMultiply(q, toZ);
        SwapFactors(ka, X, Z);
        break;
      case Y:
        toZ = yToZ;
        q = QuatMultiply(q, toZ);
        SwapFactors(ka, Y, Z);
        break;
      case Z:
        toZ = q0001;
        break;
      default:
        return QuatConjugate(q);
    }
    q = QuatConjugate(q);
    // The odd factor now sits at Z. The scores compare leaving it there with moving it to X or Y:
    // (2, 2, 5) stays, becomes (5, 2, 2) or becomes (2, 5, 2).
    double mag[3] = {static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w - 0.5,
                     static_cast<double>(q.x) * q.z - static_cast<double>(q.y) * q.w,
                     static_cast<double>(q.y) * q.z + static_cast<double>(q.x) * q.w};
    bool neg[3];
    for (int i = 0; i < 3; ++i) {
      neg[i] = mag[i] < 0.0;
      if (neg[i]) mag[i] = -mag[i];
    }
    int win;
    if (mag[0] > mag[1]) {
      win = mag[0] > mag[2] ? 0 : 2;
    } else {
      win = mag[1] > mag[2] ? 1 : 2;
    }
    switch (win) {
      case 0:
        p = neg[0] ? q1000 : q0001;
        break;
      case 1:
        p = neg[1] ? ppmm : pppp;
        CycleFactors(ka, false);
        break;
      default:
        p = neg[2] ? mpmm : pppm;
        CycleFactors(ka, true);
        break;
    }
    const Quat qp = QuatMultiply(q, p);
    // t is the length of qp's z and w part, at least sqrt(0.5). The opposite turn about Z removes
    // the z component, which the equal factors at X and Y leave free.
    const double t = std::sqrt(mag[win] + 0.5);
    p = QuatMultiply(p, Quat{0.0f, 0.0f, static_cast<float>(-qp.z / t), static_cast<float>(qp.w / t)});
    p = QuatMultiply(toZ, QuatConjugate(p));
  } else {
    float qa[4] = {q.x, q.y, q.z, q.w};
    float pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool neg[4];
    bool parity = false;
    for (int i = 0; i < 4; ++i) {
      neg[i] = qa[i] < 0.0f;
      if (neg[i]) qa[i] = -qa[i];
      parity = parity != neg[i];
    }
    // The indices of the two largest components, hi the larger.
    int lo = qa[0] > qa[1] ? 0 : 1;
    int hi = qa[2] > qa[3] ? 2 : 3;
    if (qa[lo] > qa[hi]) {
      if (qa[lo ^ 1] > qa[hi]) {
        hi = lo;
        lo ^= 1;
      } else {
        std::swap(hi, lo);
      }
    } else if (qa[hi ^ 1] > qa[lo]) {
      lo = hi ^ 1;
    }
    // These are the dot products of q with the nearest permutation of each kind: four, two or one
    // non-zero components. For (0.1, 0.7, 0.1, 0.7) they are 0.8, 0.99 and 0.7, so the
    // two-component case wins.
    const double all = (static_cast<double>(qa[0]) + qa[1] + qa[2] + qa[3]) * 0.5;
    const double two = (static_cast<double>(qa[hi]) + qa[lo]) * SQRT_HALF;
    const double big = qa[hi];
    if (all > two) {
      if (all > big) {
        for (int i = 0; i < 4; ++i) pa[i] = Signed(neg[i], 0.5);
        CycleFactors(ka, parity);
      } else {
        pa[hi] = Signed(neg[hi], 1.0);
      }
    } else if (two > big) {
      pa[hi] = Signed(neg[hi], SQRT_HALF);
      pa[lo] = Signed(neg[lo], SQRT_HALF);
      if (lo > hi) std::swap(hi, lo);
      // A pair with w is a quarter-turn about axis lo and exchanges the other two: lo = Y leads to
      // swapping Z and X. A pair without w exchanges its own two axes.
      if (hi == W) {
        constexpr int NEXT[3] = {1, 2, 0};
        hi = NEXT[lo];
        lo = 3 - hi - lo;
      }
      SwapFactors(ka, hi, lo);
    } else {
      pa[hi] = Signed(neg[hi], 1.0);
    }
    p = Quat{-pa[0], -pa[1], -pa[2], pa[3]};
  }
  k.x = ka[X];
  k.y = ka[Y];
  k.z = ka[Z];
  return p;
}

}  // namespace

AffineDecomposition Matrix4f::DecomposeAffine() const {
  AffineDecomposition parts;
  const Matrix4f& a = *this;
  parts.t = AffineVector{a(0, 3), a(1, 3), a(2, 3), 0.0f};
  HMatrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = a(i, j);
  }
  HMatrix q, s, u;
  const float det = PolarDecomposition(m, q, s);
  if (det < 0.0f) {
    // Negating a 3x3 matrix flips its determinant, so q becomes a rotation, as FromMatrix
    // requires, and f keeps the sign.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) q[i][j] = -q[i][j];
    }
    parts.f = -1.0f;
  } else {
    parts.f = 1.0f;
  }
  parts.q = FromMatrix(q);
  parts.k = SpectralDecomposition(s, u);
  parts.u = FromMatrix(u);
  const Quat p = Snuggle(parts.u, parts.k);
  // Snuggle has reordered k in place, so u must take the same p or the factors would belong to the
  // wrong axes.
  parts.u = QuatMultiply(parts.u, p);
  return parts;
}

AffineDecomposition InvertAffineDecomposition(const AffineDecomposition& parts) {
  AffineDecomposition inverse;
  inverse.f = parts.f;
  inverse.q = QuatConjugate(parts.q);
  // Inverting Q·U·K·Uᵀ gives Qᵀ·(Q·U)·K⁻¹·(Q·U)ᵀ, the same form with q·u as the stretch rotation.
  inverse.u = QuatMultiply(parts.q, parts.u);
  auto reciprocal = [](float v) { return v == 0.0f ? 0.0f : 1.0f / v; };
  inverse.k = AffineVector{reciprocal(parts.k.x), reciprocal(parts.k.y), reciprocal(parts.k.z), parts.k.w};
  // The negated translation goes through the inverse linear part: into the stretch axes, scaled,
  // and back out by p. With a uniform stretch of 2, f = -1 and t.x = 4, the x value runs -4, -2
  // and finally 2.
  Quat t{-parts.t.x, -parts.t.y, -parts.t.z, 0.0f};
  t = QuatMultiply(QuatConjugate(inverse.u), QuatMultiply(t, inverse.u));
  t = Quat{inverse.k.x * t.x, inverse.k.y * t.y, inverse.k.z * t.z, 0.0f};
  const Quat p = QuatMultiply(inverse.q, inverse.u);
  t = QuatMultiply(p, QuatMultiply(t, QuatConjugate(p)));
  // A translation's w is 0; the rotations above leave only rounding there.
  inverse.t = inverse.f > 0.0f ? Quat{t.x, t.y, t.z, 0.0f} : Quat{-t.x, -t.y, -t.z, 0.0f};
  return inverse;
}
