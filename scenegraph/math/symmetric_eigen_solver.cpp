/*
 * Finds the eigenvalues and eigenvectors of a symmetric 3x3 matrix in steps that share and
 * overwrite the same members. The constructor copies the matrix, Tridiagonalize replaces that copy
 * by a basis and moves the values to a diagonal and a subdiagonal, and IterateQL turns these into
 * eigenvalues and the basis into eigenvectors. Tridiagonalize has to run once, before IterateQL,
 * because afterwards m_matrix no longer holds the input.
 */
#include "scenegraph/math/symmetric_eigen_solver.h"

#include <cmath>
#include <utility>

SymmetricEigenSolver::SymmetricEigenSolver(const float (&matrix)[SIZE][SIZE]) {
  for (int row = 0; row < SIZE; ++row) {
    for (int column = 0; column < SIZE; ++column) {
      m_matrix[row][column] = row <= column ? matrix[row][column] : matrix[column][row];
    }
  }
}

void SymmetricEigenSolver::Tridiagonalize() {
  const float m00 = m_matrix[0][0], m01 = m_matrix[0][1], m02 = m_matrix[0][2];
  const float m11 = m_matrix[1][1], m12 = m_matrix[1][2], m22 = m_matrix[2][2];
  // A zero corner means the matrix is tridiagonal already, so its entries are copied and the basis
  // is the identity.
  if (m02 == 0.0f) {
    m_diag[0] = m00;
    m_diag[1] = m11;
    m_diag[2] = m22;
    m_subd[0] = m01;
    m_subd[1] = m12;
    m_subd[2] = 0.0f;
    const float identity[SIZE][SIZE] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int row = 0; row < SIZE; ++row) {
      for (int column = 0; column < SIZE; ++column) m_matrix[row][column] = identity[row][column];
    }
    return;
  }
  // The reflection mixes the last two axes so that (m01, m02) falls into one entry: 3 and 4 give
  // length 5, b = 0.6, c = 0.8 and a zero corner.
  const float length = std::sqrt(m01 * m01 + m02 * m02);
  const float b = m01 / length;
  const float c = m02 / length;
  const float q = 2.0f * b * m12 + c * (m22 - m11);
  m_diag[0] = m00;
  m_diag[1] = m11 + c * q;
  m_diag[2] = m22 - c * q;
  m_subd[0] = length;
  m_subd[1] = m12 - b * q;
  m_subd[2] = 0.0f;
  const float reflector[SIZE][SIZE] = {{1, 0, 0}, {0, b, c}, {0, c, -b}};
  for (int row = 0; row < SIZE; ++row) {
    for (int column = 0; column < SIZE; ++column) m_matrix[row][column] = reflector[row][column];
  }
}

bool SymmetricEigenSolver::IterateQL() {
  constexpr int MAX_ITERATIONS = 32;
  float* d = m_diag;
  float* e = m_subd;
  for (int i0 = 0; i0 < SIZE; ++i0) {
    int iteration = 0;
    for (; iteration < MAX_ITERATIONS; ++iteration) {
      int m = i0;
      for (; m <= SIZE - 2; ++m) {
        const float dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        // The entry counts as zero once adding it no longer changes the float sum, so the test
        // scales with the neighbouring diagonal values.
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == i0) break;

      float g = (d[i0 + 1] - d[i0]) / (2.0f * e[i0]);
      float r = std::sqrt(g * g + 1.0f);
      // Taking the sign of r from g keeps the divisor at least 1 in magnitude.
      g = d[m] - d[i0] + e[i0] / (g < 0.0f ? g - r : g + r);
      float s = 1.0f, c = 1.0f, p = 0.0f;
      for (int i = m - 1; i >= i0; --i) {
        float f = s * e[i];
        const float b = c * e[i];
        // Dividing the smaller by the larger keeps the ratio within 1, so its square cannot
        // overflow.
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0f);
          e[i + 1] = f * r;
          s = 1.0f / r;
          c *= s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0f);
          e[i + 1] = g * r;
          c = 1.0f / r;
          s *= c;
        }
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0f * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        // The basis columns take the same rotation as the tridiagonal matrix; otherwise they would
        // not end as its eigenvectors.
        for (int k = 0; k < SIZE; ++k) {
          f = m_matrix[k][i + 1];
          m_matrix[k][i + 1] = s * m_matrix[k][i] + c * f;
          m_matrix[k][i] = c * m_matrix[k][i] - s * f;
        }
      }
      d[i0] -= p;
      e[i0] = g;
      e[m] = 0.0f;
    }
    if (iteration == MAX_ITERATIONS) return false;
  }
  return true;
}

template <class Better>
void SymmetricEigenSolver::Sort(Better better) {
  for (int i0 = 0; i0 <= SIZE - 2; ++i0) {
    int chosen = i0;
    for (int i = i0 + 1; i < SIZE; ++i) {
      // Both orders compare strictly, so equal eigenvalues cause no swap.
      if (better(m_diag[i], m_diag[chosen])) chosen = i;
    }
    if (chosen == i0) continue;
    std::swap(m_diag[i0], m_diag[chosen]);
    for (int row = 0; row < SIZE; ++row) std::swap(m_matrix[row][i0], m_matrix[row][chosen]);
    m_isRotation = !m_isRotation;
  }
}

void SymmetricEigenSolver::SortDecreasing() {
  Sort([](float a, float b) { return a > b; });
}

void SymmetricEigenSolver::SortIncreasing() {
  Sort([](float a, float b) { return a < b; });
}
