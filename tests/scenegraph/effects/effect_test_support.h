// What the effect tests share: a timeline controller that ramps its member
// linearly over its time range (recording every update), a mesh whose
// corners sit where the test puts them, and reads of an effect's stored
// fields.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/stream_bytes.h"

inline constexpr TypeRecord kRampRecord{TypeRecordAt(TypeIndex::VindController), "OvkTestRamp", false, true};

// Writes from + (to - from) * (time - minTime) / (maxTime - minTime) into
// each of the member's components (one float, or three).
class Ramp : public VindController {
  QB_OBJECT_TYPE_AS(Ramp, &kRampRecord)

  Ramp(int32_t parameter_id, float start, float end, float min_time, float max_time, int components = 1)
      : from(start), to(end), components_(components) {
    SetParamID(parameter_id);
    minTime = min_time;
    maxTime = max_time;
  }
  bool Update(float time) override {
    times.push_back(time);
    const float value = from + (to - from) * (time - minTime) / (maxTime - minTime);
    const ParamKind kind = components_ == 3 ? ParamKind::Float3 : ParamKind::Float;
    auto* member = static_cast<float*>(GetObject() ? GetObject()->FindParameter(GetParamID(), kind) : nullptr);
    if (member)
      for (int i = 0; i < components_; ++i) member[i] = value;
    return true;
  }
  void ComputeTimeRange() override {}
  ParamC* BuildPlayerParameter() override { return nullptr; }
  bool ReservedQuery() override { return false; }

  float from, to;
  std::vector<float> times;

 protected:
  ~Ramp() override = default;

 private:
  int components_;
};

inline bool Ramp::EnrollFactory() { return false; }

// A triangle list over the given corner positions (normals all +z), its
// triangles a fan from corner 0.
inline CountedRef<TriMesh> MeshWithCorners(const std::vector<Vector3f>& corners) {
  const auto n = static_cast<int32_t>(corners.size());
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(n));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(n));
  for (int32_t i = 0; i < n; ++i) {
    (*vertices)[i] = corners[static_cast<size_t>(i)];
    (*normals)[i] = Vector3f(0, 0, 1);
  }
  const int32_t triangles = n >= 3 ? n - 2 : 0;
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3 * triangles));
  for (int32_t t = 0; t < triangles; ++t) {
    (*indices)[3 * t] = 0;
    (*indices)[3 * t + 1] = t + 1;
    (*indices)[3 * t + 2] = t + 2;
  }
  return CountedRef<TriMesh>(
      new TriMesh(n, vertices.Get(), normals.Get(), nullptr, nullptr, triangles, indices.Get()));
}

// The stored words of an effect's own fields (after its owner and next
// links) in the stream of the top-level object that reaches it; empty when
// that stream does not hold the effect.
inline std::vector<uint32_t> StoredEffectWords(Object* top_level, const Object* effect, size_t count) {
  const Bytes bytes = SaveBytes({top_level});
  const std::vector<size_t> starts = RecordStarts({top_level});
  ObjectStream order;
  order.Insert(top_level);
  order.RegisterAll();
  const auto& registered = order.Registered();
  const auto found = std::find(registered.begin(), registered.end(), effect);
  std::vector<uint32_t> words;
  if (found != registered.end()) {
    const size_t at = starts[static_cast<size_t>(found - registered.begin())] +
                      static_cast<size_t>(effect->Object::StreamBytes()) + 8;
    for (size_t k = 0; k < count && at + 4 * k + 4 <= bytes.size(); ++k) {
      uint32_t word;
      std::memcpy(&word, bytes.data() + at + 4 * k, 4);
      words.push_back(word);
    }
  }
  order.ClearRegistry();
  return words;
}

inline uint32_t Word(float value) { return std::bit_cast<uint32_t>(value); }
inline uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

// The factory map offers a default creator that makes an object of the class.
inline void ExpectDefaultCreator(const TypeRecord* record) {
  const FactoryEntry* entry = FindFactory(record->name);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->default_creator, nullptr);
  Object* made = entry->default_creator();
  EXPECT_EQ(made->TypeRecordOf(), record);
  EXPECT_TRUE(Object::DeleteUnreferenced(made));
}
