#include "plugins/sceneplayer/scene_time.h"

#include <optional>

#include "engine/model/time_context.h"
#include "platform/message_box.h"
#include "scenegraph/core/timing_warning.h"

namespace sceneplayer {
namespace {

std::optional<TimeContextC>& storage() {
  static std::optional<TimeContextC> context;
  if (!context) context.emplace(120, 4, 2);
  return context;
}

}  // namespace

TimeContextC* own_time_context() { return &*storage(); }

void adopt_time_context(TimeContextC* source) {
  if (source == nullptr || source == own_time_context()) return;
  // The context cannot be assigned: it is made anew in the same place, so
  // pointers to it stay valid.
  const int bpm = source->get_bpm(), b = source->get_b(), c = source->get_c();
  const int frame = source->get_frame_value();
  std::optional<TimeContextC>& context = storage();
  context.emplace(bpm, b, c);
  context->set_frame_value(frame);
}

void begin_timing_pass() {
  TimingWarning::SetBoxHook(
      [](const char* caption, const char* text) { platform::message_box(caption, text, platform::BoxIcon::warning); });
  TimingWarning::Reset();
}

}  // namespace sceneplayer
