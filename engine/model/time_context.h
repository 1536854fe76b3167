// The composition's tempo as a conversion between time units and ticks, the
// integer time of the whole engine. The scene player copies the six fields
// one by one, so their order and widths are part of the binary interface
// with plug-in modules, as is the order of the virtual operations.
#pragma once
#include <cstdint>

class TimeContextC {
 public:
  TimeContextC(int bpm, int b, int c);
  TimeContextC(const TimeContextC&) = delete;
  TimeContextC& operator=(const TimeContextC&) = delete;

  virtual ~TimeContextC();
  // value / units_per_second * ticks per second.
  virtual double to_ticks(double value, double units_per_second);
  // ticks / ticks per second * units_per_second.
  virtual double from_ticks(double ticks, double units_per_second);
  virtual int get_bpm();
  virtual int get_b();
  virtual int get_c();
  virtual int get_frame_value();
  virtual void set_frame_value(int value);

  double ticks_per_second() const { return ticks_per_second_; }
  double seconds_per_tick() const { return seconds_per_tick_; }

 private:
  int32_t bpm_;
  int32_t b_;
  int32_t c_;
  double ticks_per_second_;
  double seconds_per_tick_;
  int32_t frame_value_;
};

// Ticks per second of a tempo: 256 x bpm x b / 60, evaluated in the stored
// order through c so that every c != 0 gives the same bits as ever; c = 0
// takes the direct form, where the stored order would divide by zero.
double tempo_ticks_per_second(int bpm, int b, int c);
