// The TextureState kind: one texture per unit (at most 4); merges the whole row when resolved. For now the class holds its place in the kind
// table with an empty default state; it is enrolled like an abstract class,
// so a stream that names it fails to load.
#pragma once
#include "scenegraph/scene/render_state.h"

class TextureState : public RenderState {
  QB_OBJECT_TYPE(TextureState)

  TextureState() = default;
  int32_t GetStateType() const override { return TEXTURE; }

 protected:
  ~TextureState() override = default;
};
