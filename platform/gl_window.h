// A window with an OpenGL compatibility-profile context (SDL2 underneath).
// Creates, makes current, swaps and destroys; no event handling here. The
// window owns its context; destroy (or the destructor) releases both. Video
// starts with the first window and stays up for the process. One thread uses a window.
#pragma once

namespace platform {

struct GlWindowDesc {
  const char* title = "";
  int x = -1, y = -1;  // -1: centred
  int width = 640, height = 480;
  bool fullscreen = false;
  bool visible = true;
  int color_bits = 24;
  int depth_bits = 24;
  int stencil_bits = 8;
};

class GlWindow {
 public:
  GlWindow() = default;
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // False (and nothing left behind) when the window or context cannot be made.
  // The new context is current on success.
  bool create(const GlWindowDesc& desc);
  void destroy();
  bool make_current();
  void swap();
  bool is_open() const { return window_ != nullptr; }
  void drawable_size(int* width, int* height) const;

  // For the device layer that extends this window: SDL_Window* and SDL_GLContext.
  void* native_window() const { return window_; }
  void* native_context() const { return context_; }

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
};

// Name of SDL's running video driver ("x11"), empty when video is not up.
const char* current_video_driver();

}  // namespace platform
