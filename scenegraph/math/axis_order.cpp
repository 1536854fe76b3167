/*
 * Reorders a vector's components by table: order 2 turns (x, y, z) into (y, z, x).
 */
#include "scenegraph/math/axis_order.h"

Vector3f PermuteAxes(const Vector3f& v, int order) {
  if (order < 0 || order >= AXIS_ORDER_COUNT) return v;
  const int* row = AXIS_ORDER[order];
  return {v[row[0]], v[row[1]], v[row[2]]};
}
