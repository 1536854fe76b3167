// What the timeline-controller tests share: raw keys from records, and one
// scene at 120 beats per minute, b 4, c 2 (2048 ticks per second) exported
// into a real parameter set; each test leaves as many live objects as it
// found.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/model/time_context.h"
#include "plugins/sceneplayer/param_set.h"
#include "scenegraph/animation/raw_keys.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/timing_warning.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/test_classes.h"

template <class R>
std::unique_ptr<RawKeys> Keys(int32_t type, const RawKeySizes& sizes, const std::vector<R>& records) {
  auto keys = std::make_unique<RawKeys>(type, sizes, static_cast<int32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) keys->Set(static_cast<int32_t>(i), records[i]);
  return keys;
}

class VindFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    RegisterTestClasses();
    live_ = Object::LiveCount();
    set = new_kvo_param_set(nullptr);
    context.InitForExport(nullptr, &time);
    context.parameterSet = set;
    TimingWarning::Reset();
  }
  void TearDown() override {
    set->release();
    TimingWarning::Reset();
    EXPECT_EQ(Object::LiveCount(), live_);
  }

  // Attaches the controller to the object, linked to the player, under the ID.
  template <class C>
  CountedRef<C> Drive(Object* object, int32_t param_id, std::unique_ptr<RawKeys> keys, int32_t key_type) {
    CountedRef<C> controller(new C);
    controller->SetParamID(param_id);
    controller->SetKeyType(key_type);
    controller->SetRawKeys(std::move(keys));
    controller->SetPlayerLink(1);
    object->AttachController(controller.Get());
    return controller;
  }
  int32_t Export(Object* controller) {
    PlayerContextScope published(&context);
    return controller->ExportParameters(&context);
  }
  void Update(Controller* controller, float seconds) {
    PlayerContextScope published(&context);
    controller->Update(seconds);
  }
  ParamC* Published(const Object* controller, int32_t param_id) {
    return set->find_parameter(controller->GetId(), param_id);
  }

  TimeContextC time{120, 4, 2};
  KVOParamSetC* set = nullptr;
  PlayerContext context;

 private:
  int32_t live_ = 0;
};
