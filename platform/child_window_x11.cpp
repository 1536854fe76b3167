/*
 * Keeps X11 child windows inside a host's window on a private connection and lets their events be
 * read and passed back to the host. Requests that can fail on a dead window run inside a trap,
 * which swaps Xlib's process-wide error handler for a counter and syncs so that errors arrive
 * before it is restored. One recursive lock guards both the trap and the list of live children, so
 * code holding the list can still set a trap. Events are gathered under that lock and reported
 * after it is released; the receiver may then hand an input event back to be re-addressed to the
 * parent.
 */
#include "platform/child_window_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::x11 {
namespace {

// Xlib's error handler is process-wide: one trap at a time. A trap set
// inside another (on the same thread) counts into the outer one's handler.
std::recursive_mutex trap_lock;
int trapped_errors = 0;
// Above zero only on the thread that holds trap_lock inside a trap, so it tells a nested call from
// a first one.
thread_local int trap_depth = 0;

int count_error(Display*, XErrorEvent*) {
  ++trapped_errors;
  return 0;
}

// Our own connection, opened with the first child and kept, as SDL keeps its own.
Display* connection = nullptr;

// A failed open leaves null, so the next call tries again.
Display* ours() {
  if (!connection) connection = XOpenDisplay(nullptr);
  return connection;
}

struct Child {
  Window window;
  Colormap colormap;
};
std::vector<Child> children;

const long child_input = KeyPressMask | KeyReleaseMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                         EnterWindowMask | StructureNotifyMask;

}  // namespace

bool trapped(void* display, void (*call)(void* context), void* context) {
  Display* d = display ? static_cast<Display*>(display) : ours();
  if (!d) return false;
  std::lock_guard<std::recursive_mutex> hold(trap_lock);
  if (trap_depth > 0) {
    // The count is compared, not reset, so an error in here also fails the outer trap: 2 before
    // and 3 after makes both false.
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
  // Requests are buffered and their errors come back later; without this round trip they would
  // reach the restored handler.
  XSync(d, False);
  --trap_depth;
  XSetErrorHandler(previous);
  return trapped_errors == 0;
}

bool window_size(uint64_t window, int* width, int* height) {
  *width = *height = 0;
  Display* d = ours();
  if (!d || window == 0) return false;
  XWindowAttributes attributes;
  Status status = 0;
  const bool clean = trapped(d, [&] { status = XGetWindowAttributes(d, window, &attributes); });
  // On failure the attributes are unset, so the sizes stay 0.
  if (!clean || status == 0) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool window_exists(uint64_t window) {
  int width = 0, height = 0;
  return window_size(window, &width, &height);
}

uint64_t create_child(uint64_t parent) {
  Display* d = ours();
  if (!d || !window_exists(parent)) return 0;
  // The device's pixel format: double-buffered RGB of 8 bits, depth 24, stencil 8.
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                      GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(d, DefaultScreen(d), attributes);
  if (!visual) return 0;
  Child child{0, 0};
  const bool made = trapped(d, [&] {
    child.colormap = XCreateColormap(d, parent, visual->visual, AllocNone);
    XSetWindowAttributes set{};
    // The visual may differ from the parent's; a colormap of its own and a border pixel avoid the
    // BadMatch that inherited ones would raise.
    set.colormap = child.colormap;
    set.event_mask = child_input;
    set.border_pixel = 0;
    child.window = XCreateWindow(d, parent, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWEventMask | CWBorderPixel, &set);
    XMapWindow(d, child.window);
  });
  XFree(visual);
  if (!made) {
    // Xlib hands out ids before the server accepts the request, so either may name nothing; the
    // errors from that are trapped too.
    trapped(d, [&] {
      if (child.window) XDestroyWindow(d, child.window);
      if (child.colormap) XFreeColormap(d, child.colormap);
    });
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(trap_lock);
  children.push_back(child);
  return child.window;
}

void destroy_child(uint64_t window) {
  Display* d = ours();
  std::lock_guard<std::recursive_mutex> hold(trap_lock);
  const auto found =
      std::find_if(children.begin(), children.end(), [&](const Child& c) { return c.window == window; });
  if (!d || found == children.end()) return;
  const Child child = *found;
  // Forgotten first, so pump_children drops the DestroyNotify that this destruction causes.
  children.erase(found);
  trapped(d, [&] {
    XDestroyWindow(d, child.window);
    XFreeColormap(d, child.colormap);
  });
}

bool move_child(uint64_t child, int x, int y, int width, int height) {
  Display* d = ours();
  const unsigned w = static_cast<unsigned>(width < 1 ? 1 : width);
  const unsigned h = static_cast<unsigned>(height < 1 ? 1 : height);
  return d && trapped(d, [&] { XMoveResizeWindow(d, child, x, y, w, h); });
}

void pump_children(const std::function<void(uint64_t, ChildEvent, const void*)>& report) {
  // Reads the connection directly, so pumping before the first child does not open one.
  Display* d = connection;
  if (!d) return;
  std::vector<std::pair<XEvent, ChildEvent>> found;
  {
    std::lock_guard<std::recursive_mutex> hold(trap_lock);
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      const bool ours_child = std::any_of(children.begin(), children.end(),
                                          [&](const Child& c) { return c.window == event.xany.window; });
      if (!ours_child) continue;
      // The child stays listed until destroy_child, which still has its colormap to free.
      if (event.type == DestroyNotify) {
        found.push_back({event, ChildEvent::destroyed});
      } else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
        found.push_back({event, ChildEvent::escape_pressed});
      } else {
        // Structure events such as a resize land here too; forward_input turns them down.
        found.push_back({event, ChildEvent::input});
      }
    }
  }
  for (const auto& [event, what] : found) report(event.xany.window, what, &event);
}

bool forward_input(const void* event, uint64_t parent, int offset_x, int offset_y) {
  Display* d = connection;
  if (!d) return false;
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
    case MotionNotify:
      x = &copy.xmotion.x;
      y = &copy.xmotion.y;
      mask = PointerMotionMask;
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
  // With the child at (100, 50), a pointer at (5, 7) becomes (105, 57) in the parent.
  copy.xany.window = static_cast<Window>(parent);
  *x += offset_x;
  *y += offset_y;
  return trapped(d, [&] { XSendEvent(d, parent, False, mask, &copy); });
}

}  // namespace platform::x11
