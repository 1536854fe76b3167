// Polynomial with float coefficients, lowest power first.
#pragma once
#include <vector>

class Polynomial {
 public:
  // Degree d has d + 1 coefficients, all 0; a negative degree is taken as 0.
  explicit Polynomial(int degree = 0);

  int Degree() const { return static_cast<int>(coefficients_.size()) - 1; }
  float operator[](int i) const { return coefficients_[i]; }
  float& operator[](int i) { return coefficients_[i]; }

  // Horner's rule from the highest coefficient.
  float Evaluate(float x) const;
  // The antiderivative with constant term 0 (degree + 1).
  Polynomial Integral() const;

  Polynomial operator+(const Polynomial& b) const;
  Polynomial operator-(const Polynomial& b) const;
  Polynomial operator*(const Polynomial& b) const;

 private:
  std::vector<float> coefficients_;
};
