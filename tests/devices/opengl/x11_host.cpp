/*
 * Plays the part of a host program: it opens its own X connection on first use and holds one
 * top-level window on it. open has to succeed before geometry, take_events or unused_id, which use
 * the connection unchecked, while children and destroy cope with having no window. Requests that
 * other connections depend on are followed by XSync, so the server has carried them out before the
 * caller goes on. destroy drops only the window, and open may then make another on the same
 * connection.
 */
#include "tests/devices/opengl/x11_host.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace {
Display* as_display(void* d) { return static_cast<Display*>(d); }
}  // namespace

HostWindow::~HostWindow() {
  // The window goes first, as destroying it needs the connection.
  destroy();
  if (display_) XCloseDisplay(as_display(display_));
}

bool HostWindow::open(int width, int height) {
  if (!display_) display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  Display* d = as_display(display_);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0);
  // The structure mask also brings map and resize notices, which take_events reports as other.
  XSelectInput(d, w,
               KeyPressMask | KeyReleaseMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                   EnterWindowMask | StructureNotifyMask);
  XMapWindow(d, w);
  // Waits until the server has created and mapped the window, so that a device on another
  // connection can use its id at once.
  XSync(d, False);
  window_ = w;
  return true;
}

void HostWindow::destroy() {
  if (!display_ || !window_) return;
  XDestroyWindow(as_display(display_), static_cast<Window>(window_));
  // After this another connection finds the window and its children gone.
  XSync(as_display(display_), False);
  window_ = 0;
}

std::vector<uint64_t> HostWindow::children() const {
  std::vector<uint64_t> out;
  if (!display_ || !window_) return out;
  Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  if (XQueryTree(as_display(display_), static_cast<Window>(window_), &root, &parent, &list, &count)) {
    for (unsigned i = 0; i < count; ++i) out.push_back(list[i]);
    // Xlib allocates the list and leaves freeing it to the caller; it is null when there are no
    // children.
    if (list) XFree(list);
  }
  return out;
}

bool HostWindow::geometry(uint64_t window, int* x, int* y, int* width, int* height) const {
  Window root = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(as_display(display_), static_cast<Window>(window), &root, x, y, &w, &h, &border, &depth))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Uses up the whole wait even if events come early. The queue is drained before the clock is
// looked at, so a wait of 0 still collects what is pending.
std::vector<HostWindow::Event> HostWindow::take_events(int wait_ms) {
  std::vector<Event> out;
  Display* d = as_display(display_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  do {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // Taken before the switch, because each case rebuilds the event and has to carry the
      // synthetic mark over.
      Event got{Input::other, 0, 0, e.xany.send_event != 0};
      switch (e.type) {
        case KeyPress: got = {Input::key_press, e.xkey.x, e.xkey.y, got.synthetic}; break;
        case KeyRelease: got = {Input::key_release, e.xkey.x, e.xkey.y, got.synthetic}; break;
        case MotionNotify: got = {Input::motion, e.xmotion.x, e.xmotion.y, got.synthetic}; break;
        case ButtonPress: got = {Input::button_press, e.xbutton.x, e.xbutton.y, got.synthetic}; break;
        case ButtonRelease: got = {Input::button_release, e.xbutton.x, e.xbutton.y, got.synthetic}; break;
        case EnterNotify: got = {Input::enter, e.xcrossing.x, e.xcrossing.y, got.synthetic}; break;
        default: break;
      }
      out.push_back(got);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return out;
}

uint64_t HostWindow::unused_id() const {
  // Ids the server hands this connection: one it never used names nothing.
  return static_cast<uint64_t>(XAllocID(as_display(display_)));
}
