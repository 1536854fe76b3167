// A leaf Spatial for tests and benchmarks: it resolves the states handed
// down into its 14-entry array (counting the resolutions), places its model
// bound with its world matrix, answers every pick with one record (t 0), and
// logs "matrix <tag>" after its transform
// refresh, "bound <tag>" after its bound refresh and "draw <tag>" when it
// draws to an optional shared log. It streams the Spatial part alone.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/spatial.h"

inline constexpr TypeRecord kTestLeafRecord{TypeRecordAt(TypeIndex::Spatial), "OvkTestLeaf", false, true};

class TestLeaf : public Spatial {
  QB_OBJECT_TYPE_AS(TestLeaf, &kTestLeafRecord)

  TestLeaf() = default;
  explicit TestLeaf(std::vector<std::string>* shared_log, std::string label = {})
      : log(shared_log), tag(std::move(label)) {}

  void RefreshWorldTransform(float time) override {
    Spatial::RefreshWorldTransform(time);
    if (log) log->push_back("matrix " + tag);
  }
  void RefreshWorldBound() override {
    worldBound = BoundingSphere(worldMatrix.TransformPoint(modelBound.centre), modelBound.radius * worldScale);
    if (log) log->push_back("bound " + tag);
  }
  void DoPick(const Vector3f&, const Vector3f&, PickArray& results) override {
    results.push_back(std::make_unique<PickRecord>(this, 0.0f));
  }
  void Draw(Renderer*) override {
    ++draws;
    if (log) log->push_back("draw " + tag);
  }
  void PassDownRenderStates(RenderStateStack& stack) override {
    RenderState::ResolveStacks(stack, resolved);
    ++resolutions;
  }

  BoundingSphere modelBound;
  ResolvedStates resolved;
  int32_t resolutions = 0;
  int32_t draws = 0;
  std::vector<std::string>* log = nullptr;
  std::string tag;

 protected:
  ~TestLeaf() override = default;
};

inline bool TestLeaf::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<TestLeaf>, nullptr, &ConstructObject<TestLeaf>});
}
