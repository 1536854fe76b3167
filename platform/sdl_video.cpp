#include "platform/sdl_video.h"

#include <SDL.h>

namespace platform {
namespace {

bool video_held = false;

}  // namespace

bool start_sdl_video() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!video_held) {
    video_held = true;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  return true;
}

void stop_sdl_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

void start_video_and_gl_library() {
  static bool started = false;
  if (started || !start_sdl_video()) return;
  started = true;
  // The library is counted per window; this count keeps it past the last one.
  SDL_GL_LoadLibrary(nullptr);
}

}  // namespace platform
