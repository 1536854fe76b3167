// The LightState kind: the lights a geometry is lit by (at most 8); merges the whole row when resolved. For now the class holds its place in the kind
// table with an empty default state; it is enrolled like an abstract class,
// so a stream that names it fails to load.
#pragma once
#include "scenegraph/scene/render_state.h"

class LightState : public RenderState {
  QB_OBJECT_TYPE(LightState)

  LightState() = default;
  int32_t GetStateType() const override { return LIGHT; }

 protected:
  ~LightState() override = default;
};
