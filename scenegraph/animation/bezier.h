// Bezier easing of the timeline controllers: the parameter search along a
// cubic whose control values are the handle times, one segment between two
// keys with their handles, and a key track evaluated segment by segment with
// the values of the player track and the handles of the raw keys.
#pragma once
#include <cstdint>

#include "engine/model/controller.h"

// The cubic P0 + c1·t + c2·t² + c3·t³ through the four control values.
float CubicBezierValue(float p0, float p1, float p2, float p3, float t);
// The t in [0, 1] where the cubic reaches x, by bisection: at most 50 halvings,
// ending as soon as the value is within 0.0001 of x; at least one is taken.
float SolveBezierParameter(float p0, float p1, float p2, float p3, float x);
// The solver's t, with x at or beyond the ends giving exactly 0 or 1.
float EaseBezierParameter(float p0, float p1, float p2, float p3, float x);

// A key's handle: 4 bytes the stream carries as found, the time as a fraction
// of the segment and the value as an offset from the key's value.
struct BezierHandle {
  uint32_t reserved;
  float time;
  float value;
};
static_assert(sizeof(BezierHandle) == 12);

// Flags of a Bezier raw key: the segment that ends at the key, or the one
// that starts at it, is a step.
inline constexpr uint32_t kBezierStepIn = 0x2;
inline constexpr uint32_t kBezierStepOut = 0x4;

// One component of the segment from the left key (value, out-handle) to the
// right key (value, in-handle), f of the way along it.
float EvaluateBezierSegment(float f, float left, const BezierHandle& out, float right, const BezierHandle& in);

// What the track evaluation needs of one raw Bezier key: its flags and its
// in- and out-handles, one per component.
struct BezierKeyHandles {
  uint32_t flags = 0;
  BezierHandle in[FloatKeyC::kMaxChannels] = {};
  BezierHandle out[FloatKeyC::kMaxChannels] = {};
};

// Evaluates components values at ticks (already mapped into the key range):
// key values from the player track, handles from the raw keys, handles_at(i)
// giving those of raw key i. False, out untouched, when the track is missing
// or empty or its key count differs from raw_count.
template <class HandlesAt>
bool EvaluateBezierTrack(ControllerC* track, int32_t raw_count, HandlesAt&& handles_at, int32_t ticks,
                         int32_t components, float* out) {
  if (track == nullptr || raw_count <= 0 || track->key_count() != raw_count) return false;
  if (track->type() == CONTROLLER_FILE || components < 1 || components > FloatKeyC::kMaxChannels) return false;
  const auto key_at = [track](int32_t i) { return static_cast<FloatKeyC*>(track->get_key(i)); };
  int32_t right = 0;
  while (right < raw_count && key_at(right)->time() <= ticks) ++right;
  const auto copy = [&](const FloatKeyC* key) {
    for (int32_t c = 0; c < components; ++c) out[c] = key->values()[c];
  };
  if (right == 0) {
    copy(key_at(0));
    return true;
  }
  const FloatKeyC* left_key = key_at(right - 1);
  if (right == raw_count) {
    copy(left_key);
    return true;
  }
  const BezierKeyHandles left = handles_at(right - 1), next = handles_at(right);
  if ((left.flags & kBezierStepOut) || (next.flags & kBezierStepIn)) {
    copy(left_key);
    return true;
  }
  const FloatKeyC* right_key = key_at(right);
  const int64_t span = static_cast<int64_t>(right_key->time()) - left_key->time();
  const float f = static_cast<float>(static_cast<int64_t>(ticks) - left_key->time()) / static_cast<float>(span);
  for (int32_t c = 0; c < components; ++c) {
    out[c] = EvaluateBezierSegment(f, left_key->values()[c], left.out[c], right_key->values()[c], next.in[c]);
  }
  return true;
}
