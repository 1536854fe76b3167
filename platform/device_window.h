// Device windows: SDL windows with an OpenGL compatibility context each
// (double buffer, RGB 8 bits, no alpha, depth 24, stencil 8). All contexts,
// window and off-screen alike, share lists and textures through one
// process-wide main context: it comes with the first context and dies with its
// last user, and every new context is created while a sharing one is current.
// Escape, the window's close request, SDL's quit event and a caught quit
// signal post device_quit_message to the thread that created the window, which
// stays open. A window can also live inside a host program's X11 window: a
// child that the host places and sizes, which may pass its input on to the
// host and then leaves Escape to it. Windows and contexts
// belong to the thread that made them; nothing here makes GL calls.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/display_modes.h"

namespace platform {

constexpr uint32_t device_quit_message = 0x806E;

struct DeviceWindowDesc {
  const char* title = "";
  int width = 640;  // client size
  int height = 480;
  bool visible = true;  // a window made for fullscreen shows once it is
  // The host's X11 window to live in, at (0, 0) and 1 x 1 pixel until moved;
  // 0 for a window of its own.
  uint64_t parent = 0;
  // A child only: key, pointer and cursor-entry input goes on to the parent,
  // and Escape and close requests are not taken as asking to stop.
  bool forward_input = false;
};

class DeviceWindow {
 public:
  DeviceWindow() = default;
  ~DeviceWindow();
  DeviceWindow(const DeviceWindow&) = delete;
  DeviceWindow& operator=(const DeviceWindow&) = delete;

  // Window and its own shared context, which is current on success. False
  // leaves nothing behind (no window, no context).
  bool create(const DeviceWindowDesc& desc);
  // Leaves no context current when the window's was; the desktop mode
  // returns with a fullscreen window.
  void destroy();
  bool is_open() const { return window_ != nullptr; }
  // False also for a child whose window went with its parent.
  bool make_current();
  void swap();
  void show();
  void client_size(int* width, int* height) const;
  // Switches the display to the mode (the nearest the system has to it).
  bool enter_fullscreen(const DisplayMode& mode);
  // Back to the desktop mode with the given client size.
  bool leave_fullscreen(int width, int height);
  std::string title() const;
  // The X11 window; 0 without one.
  uint64_t native_id() const;
  // The window's own context (SDL_GLContext), for handles that name it.
  void* native_context() const { return context_; }
  // A child: its place and size within the parent (false when that failed).
  bool move_within_parent(int x, int y, int width, int height);
  // A child whose X11 window is gone (its parent was destroyed): frames draw
  // nothing and destroy only frees what is left.
  bool is_lost() const { return lost_; }
  bool is_child() const { return parent_ != 0; }
  // Called from pump_device_events with the new client size.
  void set_resize_handler(std::function<void(int width, int height)> handler);

 private:
  friend class SharedContext;
  friend void pump_device_events();
  friend struct DeviceWindowEvents;
  void* window_ = nullptr;   // SDL_Window*
  void* context_ = nullptr;  // SDL_GLContext
  uint32_t owner_thread_ = 0;
  uint32_t created_ticks_ = 0;  // SDL's milliseconds when the window was made
  std::function<void(int, int)> on_resize_;
  uint64_t parent_ = 0;  // the host's window of a child
  uint64_t child_ = 0;   // a child's own X11 window
  bool forward_input_ = false;
  bool lost_ = false;
  int offset_x_ = 0, offset_y_ = 0;  // a child's place within its parent
};

// A context of its own, shared with all others, made current on a device
// window (the off-screen buffer draws into framebuffer objects through it).
// The window must outlive the context.
class SharedContext {
 public:
  SharedContext() = default;
  ~SharedContext();
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;

  // The caller's current context stays current.
  bool create(DeviceWindow* window);
  // No context is current afterwards when this one was.
  void destroy();
  bool is_open() const { return context_ != nullptr; }
  bool make_current();
  bool is_current() const;

 private:
  void* window_ = nullptr;  // SDL_Window* of the device window
  void* context_ = nullptr;
};

// The context that every device window's context shares with, made ahead on
// an unmapped window of its own, for the time a dialog waits, with the first
// top-level device window's own context: that window then makes none.
// while_current runs with the main context current (GL's entry points can
// be looked up then); no context is current on return. It goes with its
// window when the last context sharing with it does, as one made by a device
// window would. False (nothing made) when no context can be had; true at
// once when there is one already.
bool prepare_main_context(void (*while_current)() = nullptr);

// The calling thread's current context with its window, to restore later.
struct CurrentContext {
  void* window = nullptr;
  void* context = nullptr;
};
CurrentContext current_context();
void restore_context(const CurrentContext& saved);

// Handles the pending window events of every device window: Escape, close
// requests, the quit event and a caught quit signal post device_quit_message;
// size changes reach the resize handlers. Keys pressed before their window
// existed are dropped.
void pump_device_events();

// A GL entry point of the loaded GL library; null when missing.
void* gl_proc_address(const char* name);

// Tests: while set, creating a context fails.
void inject_context_failure(bool fail);

}  // namespace platform
