// What the scene tests share: the scene-graph classes (and the recording
// controller) registered once before any test, and a held new object.
#pragma once
#include <gtest/gtest.h>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/recording_controller.h"

class SceneClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    register_scene_graph_classes();
    RecordingController::EnrollFactory();
  }
};

// One environment for the whole test binary, whichever files include this.
inline const auto* const kSceneClassesEnvironment = ::testing::AddGlobalTestEnvironment(new SceneClassesEnvironment);

template <class T>
CountedRef<T> Make() {
  return CountedRef<T>(new T);
}
