// The X server's top-level windows, for tests that check what a start shows.
#pragma once
#include <X11/Xlib.h>

// All of them, or only those the server shows; -1 without a display.
inline int top_level_windows(bool viewable_only) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!viewable_only ||
          (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable))
        ++found;
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return found;
}
