/*
 * Arithmetic on coefficient arrays where index equals power; each operation builds a new
 * polynomial and leaves its operands unchanged.
 */
#include "scenegraph/math/polynomial.h"

#include <algorithm>

Polynomial::Polynomial(int degree) : coefficients_(static_cast<size_t>(std::max(degree, 0)) + 1, 0.0f) {}

float Polynomial::Evaluate(float x) const {
  // The constructor stores at least one coefficient, so back() has an element to read; at degree 0
  // the loop does not run.
  float r = coefficients_.back();
  for (int i = Degree() - 1; i >= 0; --i) r = r * x + coefficients_[i];
  return r;
}

Polynomial Polynomial::Integral() const {
  Polynomial r(Degree() + 1);
  // 3 + 4x becomes 3x + 2x²; r[0] keeps its initial 0.
  for (int k = 0; k <= Degree(); ++k) r[k + 1] = coefficients_[k] / static_cast<float>(k + 1);
  return r;
}

namespace {

// a + sign·b, the longer operand's extra terms copied (negated for b when sign is -1).
Polynomial Combine(const Polynomial& a, const Polynomial& b, float sign) {
  Polynomial r(std::max(a.Degree(), b.Degree()));
  for (int i = 0; i <= r.Degree(); ++i) {
    if (i <= a.Degree() && i <= b.Degree()) {
      r[i] = sign < 0.0f ? a[i] - b[i] : a[i] + b[i];
    } else if (i <= a.Degree()) {
      r[i] = a[i];
    } else {
      r[i] = sign < 0.0f ? -b[i] : b[i];
    }
  }
  return r;
}

}  // namespace

Polynomial Polynomial::operator+(const Polynomial& b) const { return Combine(*this, b, 1.0f); }
Polynomial Polynomial::operator-(const Polynomial& b) const { return Combine(*this, b, -1.0f); }

Polynomial Polynomial::operator*(const Polynomial& b) const {
  Polynomial r(Degree() + b.Degree());
  for (int i = 0; i <= Degree(); ++i) {
    // Terms with equal i + j add up: (1 + 2x)(3 + x) gives 3, then 1 + 6 = 7, then 2.
    for (int j = 0; j <= b.Degree(); ++j) r[i + j] += coefficients_[i] * b[j];
  }
  return r;
}
