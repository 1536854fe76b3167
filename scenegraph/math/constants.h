// Tolerances and angle constants shared by the scene-graph mathematics.
// The angle constants are the floats that 4·atan2(1, 1) and the products below
// give at run time; the tests check the bits.
#pragma once

// The one tolerance of the value types: 2^-23.
inline constexpr float EPSILON = 1.1920929e-7f;
inline constexpr float MAX_FLOAT = 3.4028235e38f;

inline constexpr float PI = 3.14159274f;  // 4·atan2(1, 1) rounded to float
inline constexpr float HALF_PI = PI * 0.5f;
inline constexpr float DEG_TO_RAD = PI * 0.0055555557f;
inline constexpr float RAD_TO_DEG = 180.0f / PI;
