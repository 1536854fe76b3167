/*
 * Blends morph targets into a geometry's vertices from time-sorted keys, and saves and loads those
 * keys. Contributors turns a time into at most four key indices with weights; Evaluate turns these
 * into targets, either one per key or a weight list summed over the keys, and Blend writes the
 * weighted sum. The search needs the keys in time order, so Load sorts them even after a failed
 * read. The number of weights is not part of a key's record, so weight keys must be loaded with
 * the value_count they were saved with.
 */
#include "scenegraph/animation/channel_track.h"

#include <algorithm>

#include "scenegraph/animation/track_chunks.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/geometry.h"

// --- keys ---

int ChannelKeyC::Save(FileSaverC* saver, int32_t) {
  FieldWriterC out(saver);
  out.put(time_);
  for (float v : {tension_, continuity_, bias_, inA_, inB_, outA_, outB_}) out.put(v);
  return out.result();
}

int ChannelKeyC::Load(FileLoaderC* loader, int32_t) {
  // The whole record is checked before a field is assigned, so a failed read leaves the key's
  // fields as they were.
  FieldRecordC in(loader, kBaseRecordBytes);
  if (!in.ok()) return in.result();
  time_ = in.get<int32_t>();
  for (float* v : {&tension_, &continuity_, &bias_, &inA_, &inB_, &outA_, &outB_}) *v = in.get<float>();
  return 0;
}

int IntChannelKeyC::Save(FileSaverC* saver, int32_t value_count) {
  FieldWriterC out(saver);
  out.keep(ChannelKeyC::Save(saver, value_count));
  out.put(value_);
  return out.result();
}

int IntChannelKeyC::Load(FileLoaderC* loader, int32_t value_count) {
  if (const int code = ChannelKeyC::Load(loader, value_count); code != 0) return code;
  FieldReaderC in(loader);
  value_ = in.get<int32_t>();
  return in.result();
}

float FloatsChannelKeyC::GetValue(int32_t index) const {
  return index >= 0 && index < ValueCount() ? values_[static_cast<size_t>(index)] : 0.0f;
}

void FloatsChannelKeyC::SetValue(int32_t index, float value) {
  if (index >= 0 && index < ValueCount()) values_[static_cast<size_t>(index)] = value;
}

int FloatsChannelKeyC::Save(FileSaverC* saver, int32_t value_count) {
  FieldWriterC out(saver);
  out.keep(ChannelKeyC::Save(saver, value_count));
  // The record holds exactly value_count weights: a key with 2 weights saved with a count of 4
  // writes two zeros after them, and surplus weights are dropped.
  for (int32_t i = 0; i < value_count && out.ok(); ++i) out.put(GetValue(i));
  return out.result();
}

int FloatsChannelKeyC::Load(FileLoaderC* loader, int32_t value_count) {
  if (const int code = ChannelKeyC::Load(loader, value_count); code != 0) return code;
  values_.clear();
  // One weight at a time: a count the chunk cannot hold fails at its end
  // rather than allocating first.
  FieldReaderC in(loader);
  for (int32_t i = 0; i < value_count; ++i) {
    const float weight = in.get<float>();
    if (!in.ok()) return in.result();
    values_.push_back(weight);
  }
  return 0;
}

// --- ChannelTrackC ---

ChannelKeyC* ChannelTrackC::AddKey() {
  // The class must match the kind, because Evaluate casts to it and passes over a key of the other
  // class.
  ChannelKeyC* key = nullptr;
  if (kind_ == kTargetKind) key = new IntChannelKeyC;
  if (kind_ == kWeightKind) key = new FloatsChannelKeyC;
  return Append(key);
}

int32_t ChannelTrackC::Contributors(int32_t ticks, Contributor (&out)[4]) const {
  const std::vector<ChannelKeyC*>& keys = keys_;
  const int32_t count = KeyCount();
  if (count == 0) return 0;
  // Finds the first key at or after the ticks. Keys at 0, 100 and 200 with ticks 150 give i = 2,
  // so the segment runs from key 1 to key 2 with f = 0.5.
  const auto found = std::lower_bound(keys.begin(), keys.end(), ticks,
                                      [](const ChannelKeyC* key, int32_t t) { return key->GetTime() < t; });
  const int32_t i = static_cast<int32_t>(found - keys.begin());
  if (count == 1 || (i == 0 && ticks < keys[0]->GetTime())) {
    out[0] = {kind_ == kTargetKind ? kTargetZero : 0, 1.0f};
    return 1;
  }
  // These starting values serve ticks past the last key, where i equals count: both name the last
  // key, which then stands alone.
  int32_t left = count - 1, right = count - 1;
  float f = 0.0f;
  // Reached only with ticks exactly on the first key, so f stays 0 and key 0 is returned alone.
  if (i == 0) {
    left = 0;
    right = 1;
  } else if (i < count) {
    // The key before i lies earlier than the ticks, key i not: the segment
    // is never empty.
    left = i - 1;
    right = i;
    const int64_t from = keys[static_cast<size_t>(left)]->GetTime(), to = keys[static_cast<size_t>(right)]->GetTime();
    f = static_cast<float>(int64_t(ticks) - from) / static_cast<float>(to - from);
  }
  if (left == right || f == 0.0f) {
    out[0] = {left, 1.0f};
    return 1;
  }
  // Two keys have no further neighbour to shape a tangent, so the blend is linear.
  if (count == 2) {
    out[0] = {left, 1.0f - f};
    out[1] = {right, f};
    return 2;
  }
  // Hermite basis: h1 and h2 weigh the end values, h3 and h4 the left and right tangents. At f =
  // 0.5 they are 0.5, 0.5, 0.125 and -0.125. As tangents are built from differences between keys,
  // the final weights still add up to 1.
  const float f2 = f * f, f3 = f2 * f;
  const float h1 = 2.0f * f3 - 3.0f * f2 + 1.0f;
  const float h2 = 3.0f * f2 - 2.0f * f3;
  const float h3 = f3 - 2.0f * f2 + f;
  const float h4 = f3 - f2;
  const ChannelKeyC& l = *keys[static_cast<size_t>(left)];
  const ChannelKeyC& r = *keys[static_cast<size_t>(right)];
  // Inner segment: the left tangent is outA * (left - before) + outB * (right - left), the right
  // one inA * (right - left) + inB * (after - right). Collecting the factors per key gives the
  // four weights, which may be negative.
  if (left > 0 && right != count - 1) {
    out[0] = {left - 1, -l.GetOutA() * h3};
    out[1] = {left, h1 + (l.GetOutA() - l.GetOutB()) * h3 - r.GetInA() * h4};
    out[2] = {right, h2 + l.GetOutB() * h3 + (r.GetInA() - r.GetInB()) * h4};
    out[3] = {right + 1, r.GetInB() * h4};
    return 4;
  }
  // Last segment: no key follows the right one, so its tangent is (1 - tension) / 2 * (3 * (right
  // - left) - left tangent). s is h4 times that factor, e what remains for the left tangent.
  // Tension 0 at f = 0.5 gives s = -0.0625 and e = 0.1875.
  if (left > 0) {
    const float s = (1.0f - r.GetTension()) * h4 * 0.5f;
    const float e = h3 - s;
    out[0] = {left - 1, -e * l.GetOutA()};
    out[1] = {left, h1 - 3.0f * s + e * (l.GetOutA() - l.GetOutB())};
    out[2] = {right, h2 + 3.0f * s + e * l.GetOutB()};
    return 3;
  }
  // First segment, the mirror case: the left tangent is derived from the right one, so s scales h3
  // and e belongs to the right tangent. At least three keys exist here, so key 2 is valid.
  const float s = (1.0f - l.GetTension()) * h3 * 0.5f;
  const float e = h4 - s;
  out[0] = {0, h1 - 3.0f * s - e * r.GetInA()};
  out[1] = {1, h2 + 3.0f * s + e * (r.GetInA() - r.GetInB())};
  out[2] = {2, e * r.GetInB()};
  return 3;
}

namespace {

struct WeightedTarget {
  const Vector3f* vertices;
  float weight;
};

// vertex j = Σ weight × target vertex j for j < count, the sum in target
// order. Each vertex reads all its sources before it is written, so a
// target may be the geometry's own container.
template <size_t N>
void BlendFixed(const WeightedTarget* sources, Vector3f* out, int32_t count) {
  // Each source in a variable of its own, so that the loop keeps them in
  // registers.
  const Vector3f* const a = sources[0].vertices;
  const Vector3f* const b = N > 1 ? sources[1].vertices : nullptr;
  const Vector3f* const c = N > 2 ? sources[2].vertices : nullptr;
  const Vector3f* const d = N > 3 ? sources[3].vertices : nullptr;
  const float wa = sources[0].weight, wb = N > 1 ? sources[1].weight : 0.0f, wc = N > 2 ? sources[2].weight : 0.0f,
              wd = N > 3 ? sources[3].weight : 0.0f;
  for (int32_t j = 0; j < count; ++j) {
    float x = wa * a[j].x, y = wa * a[j].y, z = wa * a[j].z;
    if constexpr (N > 1) {
      x += wb * b[j].x;
      y += wb * b[j].y;
      z += wb * b[j].z;
    }
    if constexpr (N > 2) {
      x += wc * c[j].x;
      y += wc * c[j].y;
      z += wc * c[j].z;
    }
    if constexpr (N > 3) {
      x += wd * d[j].x;
      y += wd * d[j].y;
      z += wd * d[j].z;
    }
    out[j] = Vector3f(x, y, z);
  }
}

// A target-kind track yields at most four sources; a weight-kind track adds one per usable target
// and may need the general loop below.
void Blend(const std::vector<WeightedTarget>& sources, Vector3f* out, int32_t count) {
  switch (sources.size()) {
    case 1: return BlendFixed<1>(sources.data(), out, count);
    case 2: return BlendFixed<2>(sources.data(), out, count);
    case 3: return BlendFixed<3>(sources.data(), out, count);
    case 4: return BlendFixed<4>(sources.data(), out, count);
    default: break;
  }
  for (int32_t j = 0; j < count; ++j) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (const WeightedTarget& source : sources) {
      const Vector3f& v = source.vertices[j];
      x += source.weight * v.x;
      y += source.weight * v.y;
      z += source.weight * v.z;
    }
    out[j] = Vector3f(x, y, z);
  }
}

}  // namespace

void ChannelTrackC::Evaluate(const MorphTargets* targets, Geometry* geometry, int32_t ticks) const {
  if (targets == nullptr || geometry == nullptr || (kind_ != kTargetKind && kind_ != kWeightKind)) return;
  SmartVector3fDataContainer* vertices = geometry->vertices.Get();
  Vector3f* out = vertices ? vertices->GetArray() : nullptr;
  if (out == nullptr) return;
  // Each target used lowers this further, so no array is passed its end. A geometry of 12 vertices
  // with targets of 10 and 8 gets 8 written; the rest keep their values.
  int32_t count = std::min(geometry->vertexQuantity, vertices->GetCount());
  const auto target_at = [targets](int64_t index) -> const SmartVector3fDataContainer* {
    // The index can come straight from a key and may be negative or too large; such a contributor
    // is dropped and the others keep their weights.
    if (index < 0 || index >= static_cast<int64_t>(targets->size())) return nullptr;
    const SmartVector3fDataContainer* target = (*targets)[static_cast<size_t>(index)].Get();
    return target && target->GetArray() ? target : nullptr;
  };
  std::vector<WeightedTarget> sources;
  const auto use = [&](const SmartVector3fDataContainer* target, float weight) {
    count = std::min(count, target->GetCount());
    sources.push_back({target->GetArray(), weight});
  };
  Contributor contributors[4];
  const int32_t used = Contributors(ticks, contributors);
  if (kind_ == kTargetKind) {
    // Without keys nothing was filled in, so target 0 at full weight takes the first place and the
    // loop runs once.
    if (used == 0) contributors[0] = {kTargetZero, 1.0f};
    for (int32_t c = 0; c < std::max(used, 1); ++c) {
      const Contributor& contributor = contributors[c];
      int64_t index = 0;
      if (contributor.key != kTargetZero) {
        const auto* key = dynamic_cast<const IntChannelKeyC*>(GetKey(contributor.key));
        if (key == nullptr) continue;
        index = key->GetValue();
      }
      if (const SmartVector3fDataContainer* target = target_at(index)) use(target, contributor.weight);
    }
  } else {
    std::vector<float> weights(targets->size(), 0.0f);
    if (used == 0 && !weights.empty()) weights[0] = 1.0f;
    for (int32_t c = 0; c < used; ++c) {
      const auto* key = dynamic_cast<const FloatsChannelKeyC*>(GetKey(contributors[c].key));
      if (key == nullptr) continue;
      const int32_t n = std::min(key->ValueCount(), static_cast<int32_t>(weights.size()));
      // Each key's list is scaled by the key's share and summed per target: shares 0.75 and 0.25
      // of weights 0.4 and 0.8 give 0.5.
      for (int32_t i = 0; i < n; ++i) weights[static_cast<size_t>(i)] += contributors[c].weight * key->GetValue(i);
    }
    for (size_t i = 0; i < weights.size(); ++i) {
      if (const SmartVector3fDataContainer* target = target_at(static_cast<int64_t>(i))) use(target, weights[i]);
    }
  }
  // Without a usable target the geometry keeps its vertices.
  if (sources.empty()) return;
  Blend(sources, out, count);
}

int ChannelTrackC::Save(FileSaverC* saver, int32_t value_count) {
  return track_chunks::Save(saver, kind_, ortBefore_, ortAfter_, static_cast<uint32_t>(keys_.size()),
                            [this, saver, value_count](FieldWriterC& out) {
                              for (ChannelKeyC* key : keys_) {
                                if (out.ok()) out.keep(key->Save(saver, value_count));
                              }
                            });
}

int ChannelTrackC::Load(FileLoaderC* loader, int32_t value_count) {
  const int code = track_chunks::Load(
      loader, kind_, ortBefore_, ortAfter_,
      [this, value_count]() -> uint64_t {
        // The size of one key lets the loader test the key count against the chunk's bytes. Five
        // weights need 32 + 20 = 52 bytes. A negative count is taken as 0, matching the weight
        // loop, which then reads nothing.
        if (kind_ == kTargetKind) return ChannelKeyC::kBaseRecordBytes + 4;
        if (kind_ == kWeightKind) return ChannelKeyC::kBaseRecordBytes + 4 * uint64_t(std::max(value_count, 0));
        return 0;
      },
      [this, loader, value_count] {
        ChannelKeyC* key = AddKey();
        const int read = key->Load(loader, value_count);
        // The key joined the track before it was read, so a failed one is taken out again and
        // freed; keys read earlier stay.
        if (read != 0) delete RemoveKey(KeyCount() - 1);
        return read;
      });
  SortKeys();
  Prepare();
  return code;
}
