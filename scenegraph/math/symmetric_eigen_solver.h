// Eigen decomposition of a symmetric 3x3 matrix: Householder reduction to
// tridiagonal form, then the QL algorithm with implicit shifts.
#pragma once

class SymmetricEigenSolver {
 public:
  static constexpr int SIZE = 3;

  // Starts from the symmetric matrix given row by row; only the upper triangle is read.
  explicit SymmetricEigenSolver(const float (&matrix)[SIZE][SIZE]);

  void Tridiagonalize();
  // False when an eigenvalue needs more than 32 iterations; the later
  // eigenvalues then stay unreduced.
  bool IterateQL();
  // Selection sorts of the eigenvalues that swap the matching eigenvector
  // columns; every swap toggles the rotation flag.
  void SortDecreasing();
  void SortIncreasing();

  float Eigenvalue(int i) const { return m_diag[i]; }
  // Element (row, column) of the eigenvector matrix; eigenvectors are its columns.
  float Element(int row, int column) const { return m_matrix[row][column]; }
  float& Element(int row, int column) { return m_matrix[row][column]; }
  bool IsRotation() const { return m_isRotation; }

 private:
  template <class Better>
  void Sort(Better better);

  float m_matrix[SIZE][SIZE];
  float m_diag[SIZE] = {};
  float m_subd[SIZE] = {};
  bool m_isRotation = false;
};
