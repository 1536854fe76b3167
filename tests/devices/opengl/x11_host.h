// A host program's own X11 window, on a connection of its own, for device
// windows to live in. Kept apart from Xlib's headers, whose macros clash with
// the test framework's names.
#pragma once
#include <cstdint>
#include <vector>

class HostWindow {
 public:
  enum class Input { key_press, key_release, motion, button_press, button_release, enter, other };
  struct Event {
    Input kind;
    int x, y;
    bool synthetic;  // sent by a client, as a child's forwarding sends it
  };

  HostWindow() = default;
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // A mapped top-level window that listens to key, pointer and entry input.
  bool open(int width, int height);
  // Destroys the window (and with it every child); the connection stays.
  void destroy();
  uint64_t id() const { return window_; }
  // As the X server holds them now.
  std::vector<uint64_t> children() const;
  bool geometry(uint64_t window, int* x, int* y, int* width, int* height) const;
  // The events that arrived within the time, oldest first.
  std::vector<Event> take_events(int wait_ms);
  // A window id that names no window on the server.
  uint64_t unused_id() const;

 private:
  void* display_ = nullptr;
  uint64_t window_ = 0;
};
