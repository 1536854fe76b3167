/*
 * Merges a row of texture states into one, unit by unit. ResolveStack fills a new state through
 * MergeStack, which has PickFromRow choose plain pointers before the state takes them.
 */
#include "scenegraph/scene/texture_state.h"

#include "scenegraph/core/factory_map.h"

QB_OBJECT_ENROLL(TextureState)

void TextureState::SetTexture(int32_t unit, Texture* texture) {
  if (unit >= 0 && unit < kMaxTextures) HoldAt(unit, texture);
}

CountedRef<Texture> TextureState::RemoveTexture(int32_t unit) { return TakeAt(unit); }

int32_t TextureState::GetTextureCount() const { return HeldCount(); }

RenderState* TextureState::ResolveStack(int32_t count, RenderState* const* entries) {
  auto* merged = new TextureState;
  merged->MergeStack(count, entries);
  return merged;
}

void TextureState::MergeStack(int32_t count, RenderState* const* entries) {
  // Picked first and stored after, as a refill keeps what it holds again.
  Texture* picked[kMaxTextures];
  PickFromRow(count, entries, picked);
  TakePicks(picked);
}

bool TextureState::PickFromRow(int32_t count, RenderState* const* entries, Texture* (&picked)[kMaxTextures]) {
  for (Texture*& unit : picked) unit = nullptr;
  bool alone = true;
  int32_t empty = kMaxTextures;
  // Runs from the highest entry down, so a filled unit is never replaced: with units 0 and 1 on
  // top and 1 and 2 below, the lower entry adds only unit 2, leaving empty at 1. Once empty is 0,
  // lower entries are not looked at and cannot clear alone.
  for (int32_t e = count; e >= 0 && empty > 0; --e) {
    // The row holds texture states only; anything else adds nothing.
    const TextureState* state = ObjectCast<TextureState>(entries[e]);
    if (state == nullptr) {
      alone = false;
      continue;
    }
    for (size_t unit = 0; unit < kMaxTextures; ++unit) {
      if (picked[unit] || !state->held_[unit]) continue;
      picked[unit] = state->held_[unit].Get();
      --empty;
    }
  }
  return alone;
}
