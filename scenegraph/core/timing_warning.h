// The timing warning of the timeline controllers: one process-wide flag,
// clear at start. The first key track whose keys miss the player's tick
// quantum shows the warning and sets the flag, so that one pass over a scene
// warns once; whoever binds or exports a scene clears it before the pass.
// The scene graph links no toolkit: the player sets the hook that shows the
// box; without one the warning is a line of debugger output.
#pragma once

class TimingWarning {
 public:
  // Shows a box captioned caption with the warning icon and no owner.
  using BoxHook = void (*)(const char* caption, const char* text);

  static bool Shown() { return shown_; }
  static void SetShown() { shown_ = true; }
  static void Reset() { shown_ = false; }

  // Null goes back to debugger output.
  static void SetBoxHook(BoxHook hook) { hook_ = hook; }
  static BoxHook GetBoxHook() { return hook_; }

  // Shows text once per pass: nothing while the flag is set, otherwise the
  // box (or the line) and then the flag.
  static void Warn(const char* text);

 private:
  static bool shown_;
  static BoxHook hook_;
};
