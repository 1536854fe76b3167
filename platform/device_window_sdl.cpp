#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/child_window_x11.h"
#include "platform/device_window.h"
#include "platform/quit_signals.h"
#include "platform/sdl_video.h"
#include "platform/thread.h"

namespace platform {
namespace {

SDL_GLContext main_context = nullptr;
int main_context_users = 0;
// The unmapped window of a main context made ahead of the first device
// window, which goes with that context, and the context made with it for
// that window.
SDL_Window* main_context_window = nullptr;
SDL_GLContext context_made_ahead = nullptr;
std::atomic<bool> context_failure{false};
std::vector<DeviceWindow*> open_windows;

void set_pixel_format_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

void delete_main_context() {
  if (context_made_ahead) SDL_GL_DeleteContext(context_made_ahead);
  context_made_ahead = nullptr;
  SDL_GL_DeleteContext(main_context);
  main_context = nullptr;
  if (!main_context_window) return;
  SDL_DestroyWindow(main_context_window);
  main_context_window = nullptr;
  stop_sdl_video();
}

// A new context on the window, shared with the main context (made first when
// there is none) and current on return; null on failure.
SDL_GLContext create_shared_context(SDL_Window* window, bool child = false) {
  if (context_failure.load()) return nullptr;
  set_pixel_format_attributes();
  // A child's window carries its visual: a plain context takes it as it is,
  // where a profile context would pick a configuration of its own.
  if (child) SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  // The context made ahead has the attributes of a top-level window's.
  if (context_made_ahead && !child) {
    SDL_GLContext context = context_made_ahead;
    context_made_ahead = nullptr;
    if (SDL_GL_MakeCurrent(window, context) == 0) {
      ++main_context_users;
      return context;
    }
    SDL_GL_DeleteContext(context);
  }
  if (!main_context) {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    main_context = SDL_GL_CreateContext(window);
    if (!main_context) return nullptr;
  } else if (SDL_GL_MakeCurrent(window, main_context) != 0) {
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (context) {
    ++main_context_users;
  } else {
    SDL_GL_MakeCurrent(window, nullptr);
    if (main_context_users == 0) delete_main_context();
  }
  return context;
}

void delete_shared_context(SDL_Window* window, SDL_GLContext context) {
  if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(context);
  if (main_context_users > 0) --main_context_users;
  if (main_context_users == 0 && main_context) delete_main_context();
}

bool find_sdl_mode(const DisplayMode& mode, SDL_DisplayMode* out) {
  SDL_DisplayMode want{};
  want.w = mode.width;
  want.h = mode.height;
  return SDL_GetClosestDisplayMode(0, &want, out) != nullptr;
}

SDL_SysWMinfo wm_info(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) info.subsystem = SDL_SYSWM_UNKNOWN;
  return info;
}

void* x11_display(SDL_Window* window) {
  const SDL_SysWMinfo info = wm_info(window);
  return info.subsystem == SDL_SYSWM_X11 ? static_cast<void*>(info.info.x11.display) : nullptr;
}

uint64_t x11_window(SDL_Window* window) {
  const SDL_SysWMinfo info = wm_info(window);
  return info.subsystem == SDL_SYSWM_X11 ? static_cast<uint64_t>(info.info.x11.window) : 0;
}

// A child's window may be gone with its parent: what is left goes without an
// X error reaching Xlib's default handler, which would end the process.
void free_window(SDL_Window* window, SDL_GLContext context, bool child) {
  auto free_both = [&] {
    if (context) delete_shared_context(window, context);
    SDL_DestroyWindow(window);
  };
  if (child)
    x11::trapped(x11_display(window), free_both);
  else
    free_both();
}

}  // namespace

bool prepare_main_context(void (*while_current)()) {
  if (main_context) return true;
  if (context_failure.load() || !start_sdl_video()) return false;
  // The device windows' attributes, so that the context can be made current on them.
  set_pixel_format_attributes();
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = nullptr;
  if (window) {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    context = SDL_GL_CreateContext(window);
  }
  if (!context) {
    if (window) SDL_DestroyWindow(window);
    stop_sdl_video();
    return false;
  }
  main_context = context;
  main_context_window = window;
  if (while_current) while_current();
  // The first device window's own, shared with it; without it that window makes one.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  context_made_ahead = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_GL_MakeCurrent(window, nullptr);
  return true;
}

DeviceWindow::~DeviceWindow() { destroy(); }

bool DeviceWindow::create(const DeviceWindowDesc& desc) {
  destroy();
  if (!start_sdl_video()) return false;
  set_pixel_format_attributes();
  // A child is an X11 window of ours that SDL only borrows, so that SDL never
  // waits on a window that went with its parent.
  const uint64_t child = desc.parent ? x11::create_child(desc.parent) : 0;
  SDL_Window* window = nullptr;
  if (child) {
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(child)));
  } else if (!desc.parent) {
    const Uint32 flags = SDL_WINDOW_OPENGL | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    window = SDL_CreateWindow(desc.title ? desc.title : "", 0, 0, desc.width, desc.height, flags);
  }
  SDL_GLContext context = window ? create_shared_context(window, child != 0) : nullptr;
  if (!context) {
    if (window) free_window(window, nullptr, child != 0);
    if (child) x11::destroy_child(child);
    stop_sdl_video();
    return false;
  }
  window_ = window;
  context_ = context;
  owner_thread_ = current_thread_id();
  created_ticks_ = SDL_GetTicks();
  parent_ = desc.parent;
  child_ = child;
  forward_input_ = child && desc.forward_input;
  lost_ = false;
  offset_x_ = offset_y_ = 0;
  open_windows.push_back(this);
  return true;
}

void DeviceWindow::destroy() {
  if (!window_) return;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  open_windows.erase(std::remove(open_windows.begin(), open_windows.end(), this), open_windows.end());
  free_window(window, static_cast<SDL_GLContext>(context_), is_child());
  if (child_) x11::destroy_child(child_);
  window_ = nullptr;
  context_ = nullptr;
  parent_ = child_ = 0;
  stop_sdl_video();
}

bool DeviceWindow::make_current() {
  if (!window_ || lost_) return false;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  auto make = [&] { return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) == 0; };
  if (!is_child()) return make();
  // The host may have destroyed the parent, and the child with it, since the
  // last frame; asking is one round trip, and only children pay it.
  bool made = false;
  if (!x11::window_exists(child_) || !x11::trapped(x11_display(window), [&] { made = make(); })) lost_ = true;
  return made && !lost_;
}

void DeviceWindow::swap() {
  if (!window_ || lost_) return;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  if (!is_child()) {
    SDL_GL_SwapWindow(window);
  } else if (!x11::trapped(x11_display(window), [&] { SDL_GL_SwapWindow(window); })) {
    lost_ = true;
  }
}

bool DeviceWindow::move_within_parent(int x, int y, int width, int height) {
  if (!window_ || !is_child() || lost_) return false;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  offset_x_ = x;
  offset_y_ = y;
  int old_width = 0, old_height = 0;
  x11::window_size(child_, &old_width, &old_height);
  if (!x11::move_child(child_, x, y, width, height)) return false;
  // The driver reads a window's new size only at a swap: one swap now, of
  // what the old size held, lets the next frame fill the new one.
  if (old_width != std::max(1, width) || old_height != std::max(1, height)) {
    const CurrentContext saved = current_context();
    if (x11::trapped(x11_display(window), [&] { SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)); }))
      x11::trapped(x11_display(window), [&] { SDL_GL_SwapWindow(window); });
    restore_context(saved);
  }
  return true;
}

void DeviceWindow::show() {
  if (!window_) return;
  SDL_ShowWindow(static_cast<SDL_Window*>(window_));
  SDL_RaiseWindow(static_cast<SDL_Window*>(window_));
}

void DeviceWindow::client_size(int* width, int* height) const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

bool DeviceWindow::enter_fullscreen(const DisplayMode& mode) {
  if (!window_) return false;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  SDL_DisplayMode sdl_mode;
  if (!find_sdl_mode(mode, &sdl_mode)) return false;
  if (SDL_SetWindowDisplayMode(window, &sdl_mode) != 0) return false;
  SDL_SetWindowSize(window, mode.width, mode.height);
  return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool DeviceWindow::leave_fullscreen(int width, int height) {
  if (!window_) return false;
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
  SDL_SetWindowSize(window, width, height);
  SDL_ShowWindow(window);
  return true;
}

std::string DeviceWindow::title() const {
  return window_ ? SDL_GetWindowTitle(static_cast<SDL_Window*>(window_)) : "";
}

uint64_t DeviceWindow::native_id() const { return x11_window(static_cast<SDL_Window*>(window_)); }

void DeviceWindow::set_resize_handler(std::function<void(int, int)> handler) { on_resize_ = std::move(handler); }

SharedContext::~SharedContext() { destroy(); }

bool SharedContext::create(DeviceWindow* window) {
  destroy();
  if (!window || !window->is_open()) return false;
  if (!start_sdl_video()) return false;
  const CurrentContext saved = current_context();
  SDL_Window* sdl_window = static_cast<SDL_Window*>(window->window_);
  SDL_GLContext context = create_shared_context(sdl_window);
  restore_context(saved);
  if (!context) {
    stop_sdl_video();
    return false;
  }
  window_ = sdl_window;
  context_ = context;
  return true;
}

void SharedContext::destroy() {
  if (!context_) return;
  delete_shared_context(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
  window_ = nullptr;
  context_ = nullptr;
  stop_sdl_video();
}

bool SharedContext::make_current() {
  if (!context_) return false;
  return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

bool SharedContext::is_current() const { return context_ && SDL_GL_GetCurrentContext() == context_; }

CurrentContext current_context() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
  return CurrentContext{SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext()};
}

void restore_context(const CurrentContext& saved) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(saved.window), static_cast<SDL_GLContext>(saved.context));
}

// Finds the windows events are meant for and posts their quit messages.
struct DeviceWindowEvents {
  static DeviceWindow* window_with_id(Uint32 id) {
    for (DeviceWindow* w : open_windows)
      if (SDL_GetWindowID(static_cast<SDL_Window*>(w->window_)) == id) return w;
    return nullptr;
  }

  // Until a window has the keyboard focus SDL stamps its keys with window 0:
  // they go to the focused device window, else to the only one. A key pressed
  // before its window existed was meant for something else.
  static DeviceWindow* key_target(const SDL_KeyboardEvent& key) {
    DeviceWindow* target = nullptr;
    if (key.windowID != 0) {
      target = window_with_id(key.windowID);
    } else if (SDL_Window* focused = SDL_GetKeyboardFocus()) {
      target = window_with_id(SDL_GetWindowID(focused));
    }
    if (!target && key.windowID == 0 && open_windows.size() == 1) target = open_windows.front();
    if (target && static_cast<Sint32>(key.timestamp - target->created_ticks_) < 0) return nullptr;
    return target;
  }

  // Collects the owner threads to tell, each once per pump: SDL follows a
  // close request of its last window with a quit event of its own.
  struct QuitPosts {
    std::vector<uint32_t> owners;
    void add(const DeviceWindow* target) {
      if (std::find(owners.begin(), owners.end(), target->owner_thread_) == owners.end())
        owners.push_back(target->owner_thread_);
    }
    void add_every_owner() {
      for (const DeviceWindow* w : open_windows) add(w);
    }
    ~QuitPosts() {
      for (uint32_t owner : owners) post_thread_message(owner, device_quit_message, 0, 0);
    }
  };

  static void handle(const SDL_Event& event, QuitPosts& quits);

  // A child's own X events: its destruction with its parent, the input it
  // passes on to the parent, and Escape for a child that does not.
  static void child_event(uint64_t id, x11::ChildEvent what, const void* xevent, QuitPosts& quits) {
    for (DeviceWindow* w : open_windows) {
      if (w->child_ != id) continue;
      if (what == x11::ChildEvent::destroyed) w->lost_ = true;
      else if (w->forward_input_ && !w->lost_) x11::forward_input(xevent, w->parent_, w->offset_x_, w->offset_y_);
      else if (what == x11::ChildEvent::escape_pressed) quits.add(w);
    }
  }
};

namespace {

// Each caught signal ends playing once, as Escape does.
unsigned quit_signals_posted = 0;

}  // namespace

void pump_device_events() {
  using Events = DeviceWindowEvents;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  Events::QuitPosts quits;
  if (quit_signal_arrivals() != quit_signals_posted && !open_windows.empty()) {
    quit_signals_posted = quit_signal_arrivals();
    quits.add_every_owner();
  }
  auto drain = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Events::handle(event, quits);
  };
  // SDL may still ask the server about a child that went with its parent;
  // the errors that earns must not end the process.
  const auto child = std::find_if(open_windows.begin(), open_windows.end(), [](DeviceWindow* w) { return w->is_child(); });
  if (child != open_windows.end())
    x11::trapped(x11_display(static_cast<SDL_Window*>((*child)->window_)), drain);
  else
    drain();
  x11::pump_children([&](uint64_t child, x11::ChildEvent what, const void* xevent) {
    Events::child_event(child, what, xevent, quits);
  });
}

void DeviceWindowEvents::handle(const SDL_Event& event, QuitPosts& quits) {
  if (event.type == SDL_QUIT) {
    quits.add_every_owner();
    return;
  }
  DeviceWindow* target = nullptr;
  if (event.type == SDL_WINDOWEVENT) target = window_with_id(event.window.windowID);
  else if (event.type == SDL_KEYDOWN) target = key_target(event.key);
  if (!target) return;
  const bool quit = (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) ||
                    (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
  if (quit) {
    // A child passing its input on leaves stopping to its host.
    if (!target->forward_input_) quits.add(target);
  } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
             target->on_resize_) {
    int w = 0, h = 0;
    target->client_size(&w, &h);
    target->on_resize_(w, h);
  }
}

void* gl_proc_address(const char* name) {
  if (!name || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void inject_context_failure(bool fail) { context_failure.store(fail); }

}  // namespace platform
