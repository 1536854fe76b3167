#include <SDL.h>

#include <algorithm>

#include "platform/display_modes.h"
#include "platform/sdl_video.h"

namespace platform {
namespace {

// Holds SDL's video for the scope of one query; the first start stays held
// for the window that usually follows.
struct VideoHold {
  bool ok = start_sdl_video();
  ~VideoHold() {
    if (ok) stop_sdl_video();
  }
};

}  // namespace

DisplayMode desktop_display_mode() {
  VideoHold video;
  DisplayMode out;
  SDL_DisplayMode m;
  if (!video.ok || SDL_GetDesktopDisplayMode(0, &m) != 0) return out;
  out.width = m.w;
  out.height = m.h;
  out.bits_per_pixel = static_cast<int>(SDL_BITSPERPIXEL(m.format));
  return out;
}

std::vector<DisplayMode> list_display_modes() {
  VideoHold video;
  std::vector<DisplayMode> out;
  if (!video.ok) return out;
  const int depth = desktop_display_mode().bits_per_pixel;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    out.push_back(DisplayMode{m.w, m.h, depth});
  }
  // SDL lists the largest first.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace platform
