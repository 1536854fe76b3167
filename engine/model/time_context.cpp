/*
 * Converts between time units and ticks by way of seconds, using a tick rate worked out from the
 * tempo once, at construction, and kept unchanged after that.
 */
#include "engine/model/time_context.h"

double tempo_ticks_per_second(int bpm, int b, int c) {
  if (c == 0) return 256.0 * bpm * b / 60.0;
  // With 120, 4 and 2 this is 128 * 120 * 4 * 2 / 60 = 2048 ticks per second.
  return (256.0 / c) * bpm * b * c * (1.0 / 60.0);
}

TimeContextC::TimeContextC(int bpm, int b, int c)
    : bpm_(bpm),
      b_(b),
      c_(c),
      ticks_per_second_(tempo_ticks_per_second(bpm, b, c)),
      seconds_per_tick_(1.0 / ticks_per_second_),
      frame_value_(0) {}

TimeContextC::~TimeContextC() {}

double TimeContextC::to_ticks(double value, double units_per_second) {
  return value / units_per_second * ticks_per_second_;
}

double TimeContextC::from_ticks(double ticks, double units_per_second) {
  return ticks / ticks_per_second_ * units_per_second;
}

int TimeContextC::get_bpm() { return bpm_; }
int TimeContextC::get_b() { return b_; }
int TimeContextC::get_c() { return c_; }
int TimeContextC::get_frame_value() { return frame_value_; }
void TimeContextC::set_frame_value(int value) { frame_value_ = value; }
