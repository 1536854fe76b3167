/*
 * Pins down the exact float values of the angle constants and the memory layout of the
 * mathematical types. The layout checks view an object as a plain run of floats and compare it by
 * index.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "scenegraph/math/math.h"

namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(MathConstants, AngleConstantsAreTheRunTimeFloats) {
  // The volatile reads keep the compiler from folding the arithmetic, so it happens in float at
  // run time.
  volatile float one = 1.0f;
  const float pi = 4.0f * static_cast<float>(std::atan2(static_cast<double>(one), 1.0));
  EXPECT_EQ(Bits(PI), Bits(pi));
  EXPECT_EQ(Bits(PI), Bits(3.14159274f));
  volatile float ninth = 0.0055555557f;
  volatile float half = 0.5f;
  volatile float deg = 180.0f;
  EXPECT_EQ(Bits(HALF_PI), Bits(pi * half));
  EXPECT_EQ(Bits(DEG_TO_RAD), Bits(pi * ninth));
  EXPECT_EQ(Bits(RAD_TO_DEG), Bits(deg / pi));
  EXPECT_EQ(DEG_TO_RAD, 0.0174532942f);
  EXPECT_EQ(RAD_TO_DEG, 57.2957764f);
  // One ulp away from the quotients of the true π.
  EXPECT_NE(DEG_TO_RAD, static_cast<float>(M_PI / 180.0));
  EXPECT_NE(RAD_TO_DEG, static_cast<float>(180.0 / M_PI));
  // As a float this pattern is 2^-23.
  EXPECT_EQ(Bits(EPSILON), 0x34000000u);
}

TEST(MathLayout, StoredFieldsSitInOrderWithoutPadding) {
  Quaternion q(1, 2, 3, 4);
  const float* qf = reinterpret_cast<const float*>(&q);
  EXPECT_EQ(qf[0], 1.0f);  // w first
  EXPECT_EQ(qf[3], 4.0f);
  OrientedFrustum f;
  const float* ff = reinterpret_cast<const float*>(&f);
  // A default-constructed frustum must hold these 19 floats back to back.
  const float expected[19] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 2, 2, -4, -4};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(ff[i], expected[i]) << i;
  BoundingSphere s({1, 2, 3}, 4);
  const float* sf = reinterpret_cast<const float*>(&s);
  EXPECT_EQ(sf[3], 4.0f);
  Matrix4f t = MakeTranslationMatrix({5, 6, 7});
  // Elements are stored row by row, so the translation column sits at 4 * row + 3.
  EXPECT_EQ(t.m[3], 5.0f);
  EXPECT_EQ(t.m[7], 6.0f);
  EXPECT_EQ(t.m[11], 7.0f);
}

}  // namespace
