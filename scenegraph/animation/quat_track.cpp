/*
 * Stores rotation keys and turns them into a rotation at a given tick. Keys arrive through AddKey
 * or Load; they have to be in time order before Prepare, which derives axis, angle and tangents
 * from neighbouring keys. Evaluate relies on both steps: it searches the sorted times, then blends
 * the two keys around the tick, by slerp or by an eased squad over the prepared tangents. After a
 * key is changed, Prepare has to run again or the tangents stay stale.
 */
#include "scenegraph/animation/quat_track.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/animation/track_chunks.h"

// --- QuatKeyC ---

int QuatKeyC::Save(FileSaverC* saver) {
  // Eleven values of 4 bytes give the 44 of kRecordBytes; the order has to match Load.
  FieldWriterC out(saver);
  for (float v : {value_.w, value_.x, value_.y, value_.z}) out.put(v);
  out.put(time_);
  for (float v : {easeIn_, easeOut_, tension_, continuity_, bias_}) out.put(v);
  out.put(spins_);
  return out.result();
}

int QuatKeyC::Load(FileLoaderC* loader) {
  FieldRecordC in(loader, kRecordBytes);
  // A short record leaves the key as it was, since no field is assigned before this check.
  if (!in.ok()) return in.result();
  value_.w = in.get<float>();
  value_.x = in.get<float>();
  value_.y = in.get<float>();
  value_.z = in.get<float>();
  time_ = in.get<int32_t>();
  easeIn_ = in.get<float>();
  easeOut_ = in.get<float>();
  tension_ = in.get<float>();
  continuity_ = in.get<float>();
  bias_ = in.get<float>();
  spins_ = in.get<int32_t>();
  return 0;
}

// --- QuatTrackC ---

QuatKeyC* QuatTrackC::AddKey() { return Append(new QuatKeyC); }

// Speeds up over the first a of the segment, runs evenly, and slows down over the last b. The
// pieces meet: at u = a both the first and the middle formula give k * a. With a = b = 0.5, k is 1
// and u = 0.25 gives 0.125.
float QuatTrackC::Ease(float u, float a, float b) {
  if (u == 0.0f || u == 1.0f) return u;
  const float sum = a + b;
  if (sum == 0.0f) return u;
  // Ramps longer than the segment are scaled to fill it exactly: 0.9 and 0.6 become 0.6 and 0.4.
  // This also keeps the divisor of k at 1 or more.
  if (sum > 1.0f) {
    a /= sum;
    b /= sum;
  }
  const float k = 1.0f / (2.0f - a - b);
  // Not reached with a = 0, as u is above 0 for a segment parameter, so the division holds; b = 0
  // likewise ends in the middle piece.
  if (u < a) return u * u * k / a;
  if (u < 1.0f - b) return k * (2.0f * u - a);
  const float rest = 1.0f - u;
  return 1.0f - rest * rest * k / b;
}

namespace {

// Log of the step from `from` to `to`, the far end flipped onto the near
// hemisphere; a key with spins turns about its own axis instead.
Quaternion StepLog(const Quaternion& from, const Quaternion& to, int32_t spins, const Vector3f& spin_axis, bool to_is_key) {
  // A quaternion with w = 0 and a unit axis is a half turn about that axis, whatever the number of
  // spins.
  if (spins != 0) return Quaternion(0.0f, spin_axis).Log();
  if (to_is_key) {
    // q and -q are the same rotation, and a dot product of 0 or more picks the shorter way. Only
    // the neighbour changes sign, because the tangents are built onto the key's own value.
    const Quaternion near = from.Dot(to) < 0.0f ? from.Negate() : from;
    return (near.Inverse() * to).Log();
  }
  const Quaternion near = to.Dot(from) < 0.0f ? to.Negate() : to;
  return (from.Inverse() * near).Log();
}

}  // namespace

void QuatTrackC::PrepareKey(QuatKeyC& key, const QuatKeyC* previous, const QuatKeyC* next) {
  const Quaternion q = key.Value();
  Quaternion lp, ln;
  if (previous) lp = StepLog(previous->Value(), q, key.GetSpins(), key.Axis(), true);
  if (next) ln = StepLog(q, next->Value(), next->GetSpins(), next->Axis(), false);
  // An end key without a neighbour uses its one step on both sides. With tension, continuity and
  // bias at 0 its tangents then equal its own value.
  if (!previous) lp = ln;
  if (!next) ln = lp;
  const float t = key.GetTension(), c = key.GetContinuity(), b = key.GetBias();
  const float one_t = 1.0f - t;
  // With all three parameters at 0 both sums are the mean of lp and ln, and for evenly spaced keys
  // both tangents become q * exp((lp - ln) / 4). Tension 1 makes both sums zero.
  const Quaternion ds = lp * (one_t * (1.0f + c) * (1.0f + b) / 2.0f) + ln * (one_t * (1.0f - c) * (1.0f - b) / 2.0f);
  const Quaternion dd = lp * (one_t * (1.0f - c) * (1.0f + b) / 2.0f) + ln * (one_t * (1.0f + c) * (1.0f - b) / 2.0f);
  float fin = 1.0f, fout = 1.0f;
  // Neighbours on one tick have no span to share out.
  if (previous && next && next->GetTime() != previous->GetTime()) {
    // Weighs the tangents by uneven spacing: keys at 0, 100 and 400 give fin 0.5 and fout 1.5. A
    // continuity of 1 or -1 switches this off, leaving both at 1. The 64-bit differences cannot
    // overflow.
    const float s = 2.0f / static_cast<float>(int64_t(next->GetTime()) - previous->GetTime());
    const float abs_c = std::fabs(c);
    fin = abs_c + (1.0f - abs_c) * static_cast<float>(int64_t(key.GetTime()) - previous->GetTime()) * s;
    fout = abs_c + (1.0f - abs_c) * static_cast<float>(int64_t(next->GetTime()) - key.GetTime()) * s;
  }
  key.SetOutTangent(q * ((ds * fout - ln) * 0.5f).Exp());
  key.SetInTangent(q * ((lp - dd * fin) * 0.5f).Exp());
}

void QuatTrackC::Prepare() {
  const std::vector<QuatKeyC*>& keys = keys_;
  // Done for the whole track first, because PrepareKey also reads the axis of the next key.
  for (QuatKeyC* key : keys) {
    float angle = 0.0f;
    Vector3f axis;
    key->Value().ToAxisAngle(angle, axis);
    key->SetAngle(angle);
    key->SetAxis(axis);
  }
  const size_t count = keys.size();
  if (count < 2) return;
  for (size_t k = 1; k + 1 < count; ++k) PrepareKey(*keys[k], keys[k - 1], keys[k + 1]);
  // On a looping side the end key takes the key at the other end as its neighbour. With two keys
  // that would be the neighbour it already has.
  const bool looped_before = ortBefore_ == 3 && count >= 3;
  const bool looped_after = ortAfter_ == 3 && count >= 3;
  PrepareKey(*keys[0], looped_before ? keys[count - 1] : nullptr, keys[1]);
  PrepareKey(*keys[count - 1], keys[count - 2], looped_after ? keys[0] : nullptr);
}

Quaternion QuatTrackC::Evaluate(int32_t ticks) const {
  const std::vector<QuatKeyC*>& keys = keys_;
  if (keys.empty()) return Quaternion::IDENTITY;
  const QuatKeyC& first_key = *keys.front();
  const QuatKeyC& last_key = *keys.back();
  if (keys.size() == 1) return first_key.Value();
  const int64_t first = first_key.GetTime(), last = last_key.GetTime();
  const auto repeats = [](int32_t type) { return type == 2 || type == 3; };
  int64_t t = ticks;
  // Keys all on one tick have no range to repeat.
  if (t < first) {
    if (!repeats(ortBefore_) || last == first) return first_key.Value();
    // The remainder is zero or negative here, so it counts back from the last key: with keys from
    // 0 to 100, tick -30 becomes 70.
    t = last + (t - first) % (last - first);
  } else if (t >= last) {
    if (!repeats(ortAfter_) || last == first) return last_key.Value();
    // With keys from 0 to 100, tick 250 becomes 50, and tick 100 itself becomes 0, the first key.
    t = first + (t - first) % (last - first);
  }
  if (t <= first) return first_key.Value();
  if (t >= last) return last_key.Value();
  // The first key after t: first < t < last, so it has a key before it at
  // an earlier tick and the segment is never empty.
  const auto right =
      std::upper_bound(keys.begin(), keys.end(), t, [](int64_t v, const QuatKeyC* key) { return v < key->GetTime(); });
  const QuatKeyC& r = **right;
  const QuatKeyC& l = **(right - 1);
  const float u = static_cast<float>(t - l.GetTime()) / static_cast<float>(int64_t(r.GetTime()) - l.GetTime());
  if (kind_ == kLinearKind) return Quaternion::Slerp(u, l.Value(), r.Value());
  // The ease covers one segment, so it joins the left key's way out with the right key's way in;
  // the spins also come from the right key.
  const float e = Ease(u, l.GetEaseOut(), r.GetEaseIn());
  return Quaternion::Squad(e, l.Value(), r.Value(), l.OutTangent(), r.InTangent(), r.GetSpins());
}

int QuatTrackC::Save(FileSaverC* saver) {
  return track_chunks::Save(saver, kind_, ortBefore_, ortAfter_, static_cast<uint32_t>(keys_.size()),
                            [this, saver](FieldWriterC& out) {
                              for (QuatKeyC* key : keys_) {
                                // After a failed write the remaining keys are skipped.
                                if (out.ok()) out.keep(key->Save(saver));
                              }
                            });
}

int QuatTrackC::Load(FileLoaderC* loader) {
  const int code = track_chunks::Load(
      loader, kind_, ortBefore_, ortAfter_,
      [] { return uint64_t(QuatKeyC::kRecordBytes); },
      [this, loader] {
        auto* key = new QuatKeyC;
        const int read = key->Load(loader);
        if (read != 0) {
          // The key belongs to this function until Append takes it, so a failed read has to delete
          // it here.
          delete key;
          return read;
        }
        Append(key);
        return 0;
      });
  // Runs after a failed load as well, so the keys read up to then can be evaluated.
  SortKeys();
  Prepare();
  return code;
}
