// What the effect tests share: a timeline controller that ramps its member
// linearly over its time range (recording every update), and a mesh whose
// corners sit where the test puts them.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/scene/tri_mesh.h"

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
