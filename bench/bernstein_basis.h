// The quadratic or cubic Bernstein basis, and its slope, at the n + 1
// parameters k / n of a grid line, for the benchmarks' floors.
#pragma once
#include <cstdint>
#include <vector>

namespace bench {

// value[k * (degree + 1) + i] and slope[...] at k / n.
struct Basis {
  std::vector<float> value, slope;
  Basis(int32_t degree, int32_t n) {
    for (int32_t k = 0; k <= n; ++k) {
      const float t = float(k) / float(n), u = 1 - t;
      if (degree == 2) {
        value.insert(value.end(), {u * u, 2 * u * t, t * t});
        slope.insert(slope.end(), {-2 * u, 2 * (u - t), 2 * t});
      } else {
        value.insert(value.end(), {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t});
        slope.insert(slope.end(), {-3 * u * u, 3 * u * (u - 2 * t), 3 * t * (2 * u - t), 3 * t * t});
      }
    }
  }
};

}  // namespace bench
