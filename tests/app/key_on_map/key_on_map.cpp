// key_on_map TITLE DELAY_MS: waits for a window of that title to be mapped,
// then, DELAY_MS later, presses and releases Escape through the X server's
// test extension, as a keyboard would. Prints the wall-clock times of the map
// and of the key ("MAP KEY", seconds). Ends 1 when no such window maps within
// 30 s. Quicker than any polling from the shell: the key can land in the
// first milliseconds of the window's life.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string window_title(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  if (XGetWindowProperty(display, window, name, 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
      title = plain;
      XFree(plain);
    }
  }
  return title;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string wanted = argv[1];
  const int delay_ms = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XSetErrorHandler(ignore_errors);  // windows may vanish while we look at them
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XFlush(display);
  const double deadline = wall_seconds() + 30;
  while (wall_seconds() < deadline) {
    if (!XPending(display)) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || window_title(display, event.xmap.window) != wanted) continue;
    const double mapped = wall_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    XSync(display, False);
    std::printf("%.3f %.3f\n", mapped, wall_seconds());
    XCloseDisplay(display);
    return 0;
  }
  XCloseDisplay(display);
  return 1;
}
