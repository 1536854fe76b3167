// Affine polar decomposition: M = T · F · R(q) · R(u) · K · R(u)⁻¹, with T the
// translation, F the sign of the determinant, R(q) the essential rotation,
// R(u) the axes of the stretch and K the stretch factors along them.
#pragma once
#include <type_traits>

// Four floats stored x, y, z, w: a translation (w 0), a quaternion (w last)
// or stretch factors (w 1).
struct AffineVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// The result of Matrix4f::DecomposeAffine, 17 floats.
struct AffineDecomposition {
  AffineVector t;  // translation
  AffineVector q;  // essential rotation
  AffineVector u;  // stretch rotation
  AffineVector k;  // stretch factors
  float f = 1.0f;  // sign of the determinant, 1 or -1
};

static_assert(sizeof(AffineDecomposition) == 17 * sizeof(float));
static_assert(std::is_standard_layout_v<AffineDecomposition>);

// The decomposition of the inverse transform; a zero stretch factor stays 0.
AffineDecomposition InvertAffineDecomposition(const AffineDecomposition& parts);
