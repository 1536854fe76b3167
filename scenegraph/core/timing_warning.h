// The timing warning of the timeline controllers: one process-wide flag,
// clear at start. The first key track whose keys miss the player's tick
// quantum shows the warning and sets the flag, so that one pass over a scene
// warns once; whoever binds or exports a scene clears it before the pass.
#pragma once

class TimingWarning {
 public:
  static bool Shown() { return shown_; }
  static void SetShown() { shown_ = true; }
  static void Reset() { shown_ = false; }

 private:
  static bool shown_;
};
