#include "platform/child_window_x11.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::x11 {
namespace {

// Xlib's error handler is process-wide: one trap at a time. A trap set
// inside another (on the same thread) counts into the outer one's handler.
std::recursive_mutex trap_lock;
int trapped_errors = 0;
thread_local int trap_depth = 0;

int count_error(Display*, XErrorEvent*) {
  ++trapped_errors;
  return 0;
}

Display* as_display(void* display) { return static_cast<Display*>(display); }

}  // namespace

bool trapped(void* display, void (*call)(void* context), void* context) {
  if (!display) return false;
  std::lock_guard<std::recursive_mutex> hold(trap_lock);
  Display* d = as_display(display);
  if (trap_depth > 0) {
    const int before = trapped_errors;
    call(context);
    XSync(d, False);
    return trapped_errors == before;
  }
  XSync(d, False);  // errors of earlier requests are not ours to take
  trapped_errors = 0;
  XErrorHandler previous = XSetErrorHandler(count_error);
  ++trap_depth;
  call(context);
  XSync(d, False);
  --trap_depth;
  XSetErrorHandler(previous);
  return trapped_errors == 0;
}

bool window_size(void* display, uint64_t window, int* width, int* height) {
  *width = *height = 0;
  if (!display || window == 0) return false;
  XWindowAttributes attributes;
  Status status = 0;
  const bool clean = trapped(display, [&] { status = XGetWindowAttributes(as_display(display), window, &attributes); });
  if (!clean || status == 0) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool window_exists(void* display, uint64_t window) {
  int width = 0, height = 0;
  return window_size(display, window, &width, &height);
}

bool adopt_child(void* display, uint64_t child, uint64_t parent) {
  if (!window_exists(display, parent)) return false;
  return trapped(display, [&] {
    XReparentWindow(as_display(display), child, parent, 0, 0);
    XMapWindow(as_display(display), child);
  });
}

bool move_child(void* display, uint64_t child, int x, int y, int width, int height) {
  const unsigned w = static_cast<unsigned>(width < 1 ? 1 : width);
  const unsigned h = static_cast<unsigned>(height < 1 ? 1 : height);
  return trapped(display, [&] { XMoveResizeWindow(as_display(display), child, x, y, w, h); });
}

bool forward_input(void* display, const void* event, uint64_t child, uint64_t parent, int offset_x, int offset_y) {
  XEvent copy = *static_cast<const XEvent*>(event);
  int* x = nullptr;
  int* y = nullptr;
  long mask = 0;
  switch (copy.type) {
    case KeyPress:
    case KeyRelease:
      x = &copy.xkey.x;
      y = &copy.xkey.y;
      mask = copy.type == KeyPress ? KeyPressMask : KeyReleaseMask;
      break;
    case ButtonPress:
    case ButtonRelease:
      x = &copy.xbutton.x;
      y = &copy.xbutton.y;
      mask = copy.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
      break;
    case EnterNotify:  // where the pointer comes in, the cursor is chosen
      x = &copy.xcrossing.x;
      y = &copy.xcrossing.y;
      mask = EnterWindowMask;
      break;
    default:
      return false;
  }
  if (copy.xany.window != static_cast<Window>(child)) return false;
  copy.xany.window = static_cast<Window>(parent);
  *x += offset_x;
  *y += offset_y;
  return trapped(display, [&] { XSendEvent(as_display(display), parent, False, mask, &copy); });
}

bool forward_motion(void* display, uint64_t child, uint64_t parent, int x, int y) {
  if (!display) return false;
  Display* d = as_display(display);
  XEvent event{};
  XMotionEvent& m = event.xmotion;
  m.type = MotionNotify;
  m.display = d;
  m.window = static_cast<Window>(parent);
  m.root = DefaultRootWindow(d);
  m.subwindow = static_cast<Window>(child);
  m.time = CurrentTime;
  m.x = x;
  m.y = y;
  m.same_screen = True;
  return trapped(display, [&] { XSendEvent(d, parent, False, PointerMotionMask, &event); });
}

uint64_t event_window(const void* event) { return static_cast<const XEvent*>(event)->xany.window; }

bool is_destroy_of(const void* event, uint64_t window) {
  const XEvent* e = static_cast<const XEvent*>(event);
  return e->type == DestroyNotify && e->xdestroywindow.window == static_cast<Window>(window);
}

}  // namespace platform::x11
