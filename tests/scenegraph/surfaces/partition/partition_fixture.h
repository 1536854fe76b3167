// What the surface tests share: the classes registered once, a recording
// renderer with a perspective camera, and probe leaves that log their draws.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/scene/camera.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/test_leaf.h"

class SurfacesTest : public LiveObjectTest {
 protected:
  static void SetUpTestSuite() {
    register_scene_graph_classes();
    TestLeaf::EnrollFactory();
  }
  void SetUp() override {
    LiveObjectTest::SetUp();
    renderer_ = new RecordingRenderer;
    camera_ = new Camera;
    camera_->SetPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    renderer_->SetCamera(camera_.Get());
  }
  void TearDown() override {
    renderer_ = nullptr;
    camera_ = nullptr;
    LiveObjectTest::TearDown();
  }
  // A camera at the location looking along the direction (any up).
  void Look(const Vector3f& location, Vector3f direction) {
    direction.Normalize();
    Vector3f up = std::abs(direction.y) < 0.9f ? Vector3f::UNIT_Y : Vector3f::UNIT_X;
    Vector3f left = up.Cross(direction);
    left.Normalize();
    up = direction.Cross(left);
    camera_->SetFrame(location, left, up, direction);
  }
  TestLeaf* Probe(const std::string& tag) { return new TestLeaf(&log_, tag); }

  CountedRef<RecordingRenderer> renderer_;
  CountedRef<Camera> camera_;
  std::vector<std::string> log_;
};
