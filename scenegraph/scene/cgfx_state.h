// The CgFX state kind: an effect file driven through the effect interface.
// For now the class holds its place in the kind table with an empty default
// state and no effect; it is enrolled like an abstract class, so a stream
// that names it fails to load.
#pragma once
#include "scenegraph/scene/render_state.h"

class CgFXEffectInterface;

class CgFXState : public RenderState {
  QB_OBJECT_TYPE(CgFXState)

  CgFXState() = default;
  int32_t GetStateType() const override { return CGFX; }
  // The effect the mesh draw runs its passes through; none yet.
  CgFXEffectInterface* GetEffectInterface() const { return nullptr; }

 protected:
  ~CgFXState() override = default;
};
