// A render state of any kind that records how it is used: the rows it
// resolves (count of each call) and the times its controllers ran at. Not
// streamed; tests attach it in code.
#pragma once
#include <vector>

#include "scenegraph/scene/render_state.h"

inline constexpr TypeRecord kRecordingStateRecord{TypeRecordAt(TypeIndex::RenderState), "OvkRecordingState", false,
                                                  false};

class RecordingState : public RenderState {
  QB_OBJECT_TYPE_AS(RecordingState, &kRecordingStateRecord)

  explicit RecordingState(int32_t kind) : kind_(kind) {}

  int32_t GetStateType() const override { return kind_; }
  RenderState* ResolveStack(int32_t count, RenderState* const* entries) override {
    resolved_counts.push_back(count);
    return RenderState::ResolveStack(count, entries);
  }
  void RunControllers(float time) override {
    run_times.push_back(time);
    RenderState::RunControllers(time);
  }

  std::vector<int32_t> resolved_counts;
  std::vector<float> run_times;

 protected:
  ~RecordingState() override = default;

 private:
  int32_t kind_;
};

inline bool RecordingState::EnrollFactory() { return false; }
