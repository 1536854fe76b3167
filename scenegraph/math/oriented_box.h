// Oriented box: centre, three unit axes and the half-lengths along them (15 floats).
#pragma once
#include <type_traits>

#include "scenegraph/math/vector3f.h"

struct OrientedBox {
  Vector3f centre;
  Vector3f axis[3] = {Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z};
  float extent[3] = {};
};

static_assert(sizeof(OrientedBox) == 60);
static_assert(std::is_standard_layout_v<OrientedBox> && std::is_trivially_copyable_v<OrientedBox>);
