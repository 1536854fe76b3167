// Display modes of the primary display for fullscreen windows. Modes are
// listed smallest first; every mode reports the desktop's depth, since an X
// screen has one depth for all of its sizes. The search is a pure function so
// callers can run it over any list.
#pragma once
#include <vector>

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
};

// Empty when video cannot be started. Starts SDL's video when nothing holds it
// yet, and keeps it for the process (see sdl_video.h).
std::vector<DisplayMode> list_display_modes();

// The desktop's current mode; all zero when video cannot be started.
DisplayMode desktop_display_mode();

// Index of the first mode, in list order, whose depth equals bits_per_pixel
// exactly and which is at least width x height; -1 when none is. The first
// sufficient mode wins, not the closest.
int find_display_mode(const std::vector<DisplayMode>& modes, int width, int height, int bits_per_pixel);

}  // namespace platform
