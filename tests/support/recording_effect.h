// An effect for tests and benchmarks that draws nothing: it writes
// "<name> <local time>" into a call log for every render and
// "<name> initialize <reason>" for every initialize (no log: it only counts),
// and can run a hook on render. Its own segment is active over
// [from, to) once set_active is called; a new effect is never active.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/model/effect.h"
#include "engine/model/time_segment.h"

namespace test_support {

class RecordingEffect : public EffectC {
 public:
  RecordingEffect(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  explicit RecordingEffect(EditableC* source) : EffectC(source) {}

  // The effect's segment: offset, then one on/off pair in the caller's time.
  RecordingEffect* set_active(int offset, int from, int to) {
    TimeSegmentC* segment = get_time_segment();
    segment->set_offset(offset);
    segment->add_key(from);
    segment->add_key(to);
    return this;
  }

  RecordingEffect* create() override { return new RecordingEffect(name_, log_); }
  RecordingEffect* create_from(EditableC* source) override { return new RecordingEffect(source); }
  int get_gizmo_count() override { return 0; }
  GizmoC* get_gizmo(int) override { return nullptr; }
  ClassIdC get_class_id() override { return ClassIdC(0x7300, 1); }
  const char* get_class_name() override { return "Recording Effect"; }
  void set_default_file(int, FileHandleC*) override {}
  ParamC* get_tool_param(int) override { return nullptr; }
  bool hit_test(const Vector2C&) override { return false; }
  int initialize(int reason, DeviceContextC*, TimeContextC*) override {
    ++initialized;
    if (log_) log_->push_back(name_ + " initialize " + std::to_string(reason));
    return 0;
  }
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override {
    ++rendered;
    if (log_) log_->push_back(name_ + " " + std::to_string(local_time));
    if (on_render) on_render(local_time, devices, time_context);
    return 0;
  }
  RectC get_bbox() override { return RectC(); }
  Matrix2C* get_corners() override { return &corners_; }

  int rendered = 0;
  int initialized = 0;
  std::function<void(int, DeviceContextC*, TimeContextC*)> on_render;

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
  Matrix2C corners_;
};

}  // namespace test_support
