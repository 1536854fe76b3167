/*
 * Integrates a callback by repeated halving of the trapezoid rule, with extrapolation to cancel
 * the leading error terms.
 */
#include "scenegraph/math/romberg.h"

namespace {
constexpr int kOrder = 5;
}

float IntegrateRomberg(float a, float b, RombergIntegrand integrand, void* user_data) {
  if (integrand == nullptr) return 0.0f;
  float r0[kOrder];
  float r1[kOrder];
  float h = b - a;
  r0[0] = h * (integrand(a, user_data) + integrand(b, user_data)) / 2.0f;
  for (int i = 2, midpoints = 1; i <= kOrder; ++i, midpoints *= 2) {
    float sum = 0.0f;
    // Only the new midpoints are sampled, 1, 2, 4 then 8; with both ends that makes 17 calls.
    for (int j = 1; j <= midpoints; ++j) sum += integrand(a + h * (static_cast<float>(j) - 0.5f), user_data);
    r1[0] = (r0[0] + h * sum) / 2.0f;
    float power = 4.0f;
    for (int k = 1; k < i; ++k, power *= 4.0f) r1[k] = (power * r1[k - 1] - r0[k - 1]) / (power - 1.0f);
    for (int k = 0; k < i; ++k) r0[k] = r1[k];
    h /= 2.0f;
  }
  return r0[kOrder - 1];
}
