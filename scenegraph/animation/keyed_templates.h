// The template steps of KeyedVindController, for the source files of its
// concrete classes.
#pragma once
#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene_param_set.h"
#include "engine/model/time_context.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/player_context.h"

// The five TCB values of a raw key into a player key.
template <class Tcb>
void SetTcb(FloatKeyC& key, const Tcb& tcb) {
  key.set_ease_in(tcb.easeIn);
  key.set_ease_out(tcb.easeOut);
  key.set_tension(tcb.tension);
  key.set_continuity(tcb.continuity);
  key.set_bias(tcb.bias);
}

// Builds a player track from the raw keys; set_values(i, key) fills in the value of raw key i. The
// result is null without raw keys, a player context with a time context, or a new track.
template <class SetValues>
ControllerC* KeyedVindController::BuildTrack(int32_t value_type, SetValues&& set_values) {
  PlayerContext* context = PlayerContext::Current();
  if (!rawKeys_ || context == nullptr || context->timeContext == nullptr) return nullptr;
  ControllerC* track = new_controller(value_type);
  if (track == nullptr) return nullptr;
  CopyORTTo(track);
  // When the timing check fails, the track is still returned, with its out-of-range types set but
  // no keys.
  if (!CheckTimingSync(rawKeys_->Times())) return track;
  const uint32_t flags = PlayerKeyFlags();
  for (int32_t i = 0; i < rawKeys_->Count(); ++i) {
    // Time is passed as a count of 1/65536 units together with that rate: 1.5 goes in as 98304.
    const double ticks = context->timeContext->to_ticks(static_cast<double>(rawKeys_->TimeAt(i)) * 65536.0, 65536.0);
    auto* key = static_cast<FloatKeyC*>(track->add_key(truncate_to_int(ticks)));
    if (key == nullptr) continue;
    key->set_flags(flags);
    set_values(i, *key);
  }
  // Sorting and tangents wait until the keys have been added and their values set.
  track->sort_keys();
  track->compute_tangents();
  return track;
}

template <class C>
DumpTree* KeyedVindController::DumpKeyed(C* object, bool expand) {
  return DumpPart<C, VindController>(object, expand, [this] {
    // The second count comes from the published parameter's track and may differ from the raw
    // count.
    ParamC* param = PublishedParameter();
    ControllerC* track = param ? param->get_controller() : nullptr;
    return DumpLines{FormatInt("raw key count =", rawKeys_ ? rawKeys_->Count() : 0),
                     FormatInt("vind key count =", track ? track->get_key_count() : 0)};
  });
}
