// The LightState kind: the lights a geometry is lit by, at most eight, no
// two of them with the same Object ID when filled through AttachLight (a
// stream may bring any slots). Resolving a row merges every state of it, so
// lights attached at different levels of the scene combine.
#pragma once
#include <cstddef>

#include "scenegraph/scene/held_objects_state.h"
#include "scenegraph/scene/light.h"

class LightState : public HeldObjectsState<LightState, Light, 8> {
  QB_OBJECT_TYPE(LightState)

  static constexpr int32_t kMaxLights = 8;

  LightState() = default;

  int32_t GetStateType() const override { return LIGHT; }

  // A new state with the distinct lights (by Object ID) of the row, bottom
  // first and each state's slots in order; the first eight met are kept.
  RenderState* ResolveStack(int32_t count, RenderState* const* entries) override;
  // The same merge into this state, in place of what it held.
  void MergeStack(int32_t count, RenderState* const* entries);
  // The lights that merge keeps, in slot order (null after the last); false
  // when it left one out (a repeated ID, or a full state) or met an entry
  // that is no light state, since then the result hangs on more than what
  // the light states of the row hold.
  static bool PickFromRow(int32_t count, RenderState* const* entries, Light* (&picked)[kMaxLights]);
  // Picks of an earlier merge that left nothing out are the merge of the
  // same states while the picked lights still carry distinct IDs.
  static bool PicksStillHold(Light* const (&picked)[kMaxLights]);

  // Slot i (0 to 7), uncounted; null outside. Inline: the renderer asks
  // for every slot of every mesh's light state.
  Light* GetLight(int32_t i) const { return HeldAt(i); }
  // Into the first empty slot, whose index it answers; kMaxLights for null,
  // for a light whose ID a held light carries, and when every slot is full.
  int32_t AttachLight(Light* light);
  // Empties the first slot holding a light of that ID and answers its index;
  // kMaxLights for null or when none does.
  int32_t DetachLight(Light* light);
  // Empties slot i and hands over what it held; null outside 0 to 7.
  CountedRef<Light> RemoveLight(int32_t i);
  int32_t GetLightCount() const;

 protected:
  ~LightState() override = default;
};
