// The TextureState kind: one texture per unit, at most four. Resolving a row
// merges every state of it, so that textures attached at different levels
// of the scene combine: each unit takes the texture of the nearest state
// that has one for it.
#pragma once
#include "scenegraph/scene/held_objects_state.h"
#include "scenegraph/scene/texture.h"

class TextureState : public HeldObjectsState<TextureState, Texture, 4> {
  QB_OBJECT_TYPE(TextureState)

  static constexpr int32_t kMaxTextures = 4;

  TextureState() = default;
  int32_t GetStateType() const override { return TEXTURE; }

  // A new state: per unit, the texture of the topmost entry of the row that
  // has one there.
  RenderState* ResolveStack(int32_t count, RenderState* const* entries) override;
  // The same merge into this state, in place of what it held.
  void MergeStack(int32_t count, RenderState* const* entries);
  // The textures that merge keeps, per unit; false when it met an entry
  // that is no texture state (else the result hangs on nothing but the
  // units of the row's states).
  static bool PickFromRow(int32_t count, RenderState* const* entries, Texture* (&picked)[kMaxTextures]);
  static bool PicksStillHold(Texture* const (&)[kMaxTextures]) { return true; }

  // Unit 0 to 3, uncounted; null outside. Inline: the renderer asks for
  // every unit of every state it applies.
  Texture* GetTexture(int32_t unit) const { return HeldAt(unit); }
  // The unit holds the texture (null empties it); units outside 0 to 3 are
  // ignored.
  void SetTexture(int32_t unit, Texture* texture);
  // Empties the unit and hands over what it held; null outside 0 to 3.
  CountedRef<Texture> RemoveTexture(int32_t unit);
  int32_t GetTextureCount() const;

 protected:
  ~TextureState() override = default;
};
