#include "scenegraph/scene/light_state.h"

#include "scenegraph/core/factory_map.h"

QB_OBJECT_ENROLL(LightState)

int32_t LightState::AttachLight(Light* light) {
  if (light == nullptr) return kMaxLights;
  int32_t empty = kMaxLights;
  for (int32_t i = 0; i < kMaxLights; ++i) {
    const Light* held = held_[static_cast<size_t>(i)].Get();
    if (held == nullptr) {
      if (empty == kMaxLights) empty = i;
    } else if (held->GetId() == light->GetId()) {
      return kMaxLights;
    }
  }
  if (empty < kMaxLights) HoldAt(empty, light);
  return empty;
}

int32_t LightState::DetachLight(Light* light) {
  if (light == nullptr) return kMaxLights;
  for (int32_t i = 0; i < kMaxLights; ++i) {
    const Light* held = held_[static_cast<size_t>(i)].Get();
    if (held && held->GetId() == light->GetId()) {
      HoldAt(i, nullptr);
      return i;
    }
  }
  return kMaxLights;
}

CountedRef<Light> LightState::RemoveLight(int32_t i) { return TakeAt(i); }

int32_t LightState::GetLightCount() const { return HeldCount(); }

RenderState* LightState::ResolveStack(int32_t count, RenderState* const* entries) {
  auto* merged = new LightState;
  merged->MergeStack(count, entries);
  return merged;
}

void LightState::MergeStack(int32_t count, RenderState* const* entries) {
  // The picks are gathered first and stored after, so that a refill keeps
  // the lights it holds again without dropping and retaking them.
  Light* picked[kMaxLights];
  PickFromRow(count, entries, picked);
  TakePicks(picked);
}

bool LightState::PickFromRow(int32_t count, RenderState* const* entries, Light* (&picked)[kMaxLights]) {
  // Every slot empty first: a fixed run of stores, where filling the rest
  // after the last pick costs a call.
  for (Light*& pick : picked) pick = nullptr;
  int32_t ids[kMaxLights];
  int32_t held = 0;
  bool alone = true;
  for (int32_t e = 0; e <= count; ++e) {
    // The row holds light states only; anything else adds nothing.
    const LightState* state = ObjectCastOwnClassFirst<LightState>(entries[e]);
    if (state == nullptr) {
      alone = false;
      continue;
    }
    // Unrolled: a state holds a light or two in eight slots, and the loop's
    // own count costs as much as the test of an empty slot.
#pragma GCC unroll 8
    for (size_t s = 0; s < kMaxLights; ++s) {
      Light* light = state->held_[s].Get();
      if (light == nullptr) continue;
      const int32_t id = light->GetId();
      // Latest pick first: a light repeated down the path is most often
      // one the state above brought.
      int32_t k = held - 1;
      while (k >= 0 && ids[k] != id) --k;
      if (k >= 0) {
        alone = false;
        continue;
      }
      ids[held] = id;
      picked[held] = light;
      // Full: nothing further in the row is looked at.
      if (++held == kMaxLights) return false;
    }
  }
  return alone;
}

bool LightState::PicksStillHold(Light* const (&picked)[kMaxLights]) {
  for (int32_t i = 1; i < kMaxLights && picked[i]; ++i) {
    const int32_t id = picked[i]->GetId();
    for (int32_t k = 0; k < i; ++k) {
      if (picked[k]->GetId() == id) return false;
    }
  }
  return true;
}
