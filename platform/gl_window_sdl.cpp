/*
 * Wraps one SDL window and its GL context behind untyped pointers, so users of the class need no
 * SDL types. Creation brings up SDL's video subsystem on first use, sets the context attributes,
 * then makes the window and the context. Both pointers are stored only once both exist, so a
 * non-null window is the one test the other methods need.
 */
#include "platform/gl_window.h"

#include <SDL.h>

namespace platform {

GlWindow::~GlWindow() { destroy(); }

namespace {

// Video starts with the first window and stays up until the process ends:
// stopping it unloads the GL driver, which costs a reload per window and hides
// the driver's own allocations from leak checks.
bool start_video() {
  // The static runs the start once and keeps its result, so a failed first start is not tried
  // again.
  static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return started;
}

}  // namespace

bool GlWindow::create(const GlWindowDesc& desc) {
  // Reusing an open object closes its old window first, even if the new one then fails.
  destroy();
  if (!start_video()) return false;
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Bits per colour channel: 24 gives 8, 16 gives 5, and anything below 15 gives 4.
  const int channel = desc.color_bits >= 24 ? 8 : desc.color_bits >= 15 ? 5 : 4;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, desc.stencil_bits);
  Uint32 flags = SDL_WINDOW_OPENGL | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  const int x = desc.x < 0 ? int(SDL_WINDOWPOS_CENTERED) : desc.x;
  const int y = desc.y < 0 ? int(SDL_WINDOWPOS_CENTERED) : desc.y;
  SDL_Window* window = SDL_CreateWindow(desc.title ? desc.title : "", x, y, desc.width, desc.height, flags);
  if (!window) return false;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    SDL_DestroyWindow(window);
    return false;
  }
  window_ = window;
  context_ = context;
  return true;
}

void GlWindow::destroy() {
  if (!window_) return;
  // Unbinds the context if it is current on this thread, so that it is not deleted while in use.
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  window_ = nullptr;
  context_ = nullptr;
}

bool GlWindow::make_current() {
  if (!window_) return false;
  return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

void GlWindow::swap() {
  if (window_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void GlWindow::drawable_size(int* width, int* height) const {
  // A closed window reports 0 x 0, and either pointer may be null.
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

const char* current_video_driver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

}  // namespace platform
