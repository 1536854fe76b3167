// A controller that records every update (its time) and, through an
// optional shared log, the order in which controllers ran. It streams the
// controller base part alone, so loaded chains record too once registered.
// An optional hook runs on every update (to look at the scene mid-pass).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

inline constexpr TypeRecord kRecordingControllerRecord{TypeRecordAt(TypeIndex::Controller), "OvkRecordingController",
                                                       false, true};

class RecordingController : public Controller {
  QB_OBJECT_TYPE_AS(RecordingController, &kRecordingControllerRecord)

  RecordingController() = default;
  explicit RecordingController(int32_t update_mode, std::vector<std::string>* shared_log = nullptr,
                               std::string label = {})
      : log(shared_log), tag(std::move(label)) {
    mode = update_mode;
  }

  bool Update(float time) override {
    times.push_back(time);
    if (log) log->push_back(tag);
    if (on_update) on_update(time);
    return true;
  }

  std::vector<float> times;
  std::function<void(float)> on_update;
  std::vector<std::string>* log = nullptr;
  std::string tag;

 protected:
  ~RecordingController() override = default;
};

inline bool RecordingController::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<RecordingController>, nullptr, &ConstructObject<RecordingController>});
}
