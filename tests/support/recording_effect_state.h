// A scene effect that records its updates (their times) and draws and,
// through an optional shared log, the order in which they happened among
// other objects ("update <tag>", "draw <tag>"), and runs an optional hook
// on draw. It streams the effect base part alone, so loaded chains record
// too once registered.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/effect_state.h"

inline constexpr TypeRecord kRecordingEffectStateRecord{TypeRecordAt(TypeIndex::EffectState),
                                                        "OvkRecordingEffectState", false, true};

class RecordingEffectState : public EffectState {
  QB_OBJECT_TYPE_AS(RecordingEffectState, &kRecordingEffectStateRecord)

  RecordingEffectState() = default;
  explicit RecordingEffectState(std::vector<std::string>* shared_log, std::string label = {})
      : log(shared_log), tag(std::move(label)) {}

  int32_t GetEffectType() const override { return type; }
  bool Update(float time) override {
    update_times.push_back(time);
    if (log) log->push_back("update " + tag);
    return EffectState::Update(time);
  }
  bool IsSupported() override {
    ++support_queries;
    return true;
  }
  bool Draw() override {
    ++draws;
    if (log) log->push_back("draw " + tag);
    if (on_draw) on_draw();
    return true;
  }

  int32_t type = MODEL;
  std::vector<float> update_times;
  int32_t draws = 0;
  int32_t support_queries = 0;
  std::vector<std::string>* log = nullptr;
  std::string tag;
  // Run by every draw; tests read the library's state in it.
  std::function<void()> on_draw;

 protected:
  ~RecordingEffectState() override = default;
};

inline bool RecordingEffectState::EnrollFactory() {
  return EnrollFactoryEntry(TYPE,
                            {&ReadNewObject<RecordingEffectState>, nullptr, &ConstructObject<RecordingEffectState>});
}
