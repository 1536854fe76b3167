// Playing a nested composition inside the frame of an outer one, by the main
// loop's rules (render_layers). Compositions can name each other, directly or
// in a cycle, so a composition already being played is not entered again and
// at most kMaxNesting nested plays run inside each other. Main thread only.
#pragma once
#include <cstdint>

class DeviceContextC;
class SceneC;
class TimeContextC;

inline constexpr int kMaxNesting = 8;

class NestedPlayC {
 public:
  // Enters the composition unless it is null, already being played by an
  // enclosing nested play, or kMaxNesting plays are running.
  explicit NestedPlayC(SceneC* scene);
  ~NestedPlayC();
  NestedPlayC(const NestedPlayC&) = delete;
  NestedPlayC& operator=(const NestedPlayC&) = delete;

  bool entered() const { return entered_; }
  // One frame of the composition's layers at time t; nothing unless entered.
  void play(int32_t t, DeviceContextC* devices, TimeContextC* time_context);

  // Nested plays running now.
  static int depth();

 private:
  SceneC* scene_;
  bool entered_;
};

class GraphicsDeviceC;

// The context's graphics device (its first device of that family), or null.
GraphicsDeviceC* graphics_device_of(DeviceContextC* devices);
