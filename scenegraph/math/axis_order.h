// The six axis orders of Euler rotations (0 is x, 1 is y, 2 is z).
#pragma once

#include "scenegraph/math/vector3f.h"

inline constexpr int AXIS_ORDER_COUNT = 6;
inline constexpr int AXIS_ORDER[AXIS_ORDER_COUNT][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Component i of the result is component AXIS_ORDER[order][i] of v. The order
// comes from stream data: any index outside 0 to 5 returns v unchanged.
Vector3f PermuteAxes(const Vector3f& v, int order);
