// The OpenGL device driver: the system's graphics device. It owns one device
// window with its context, switches the display to a fullscreen mode when
// asked, hands out its viewport and 2D-drawing interfaces and creates
// off-screen buffers that draw through it. Windows of types 2 (overlapped)
// and 3 (fullscreen) are the player's; types 1 and 4 live inside a host
// program's X11 window, which init takes as its parent (an X11 Window id in
// the pointer-sized handle). Any other type opens no window. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "engine/classes/descriptor_base.h"
#include "engine/devices/device_interface.h"
#include "platform/display_modes.h"

namespace platform {
class DeviceWindow;
}
class OpenGLViewportC;
class OpenGLGUIDrawC;
class OpenGLBufferC;
class OpenGLFinishC;

class OpenGLDeviceDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr OpenGLDeviceDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

// The one descriptor of the driver.
PluginClass::ClassDescC* opengl_device_desc();

class OpenGLDeviceC : public GraphicsDeviceC {
 public:
  OpenGLDeviceC();

  DataBlockC* create() override;
  ClassIdC get_class_id() override;
  const char* get_name() override;
  DeviceInterfaceC* query_interface(const SuperClassIdC& super_class_id) override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  // Types 1 to 4: false whenever no window with a current context results; a
  // half-made window is destroyed. Types 2 and 3 take sizes that are positive
  // and at most kMaxWindowSide; 1 and 4 need an existing parent window and
  // start empty. Any other type: no window, and true.
  bool init(InstanceHandleT instance, WindowHandleT parent, int child_id, int window_type, int width, int height,
            int bits_per_pixel, DeviceListenerC* listener) override;
  void destroy() override;
  void flush() override;
  void activate() override;
  WindowHandleT get_window() override;
  bool configure() override;
  bool set_fullscreen(int width, int height, int bits_per_pixel) override;
  // False, changing nothing, without a preceding set_fullscreen.
  bool set_windowed() override;
  void clear(int flags, const ColorC* colour, float depth, int stencil) override;
  void begin_frame() override;
  void end_frame() override;
  void begin_draw() override;
  void end_draw() override;
  void set_size(int x, int y, int width, int height) override;
  BufferInterfaceC* create_buffer() override;
  BufferInterfaceC* bind_buffer(BufferInterfaceC* buffer) override;
  // The window's drawable and its context (opaque handles).
  virtual void* get_dc();
  virtual void* get_rc();

  platform::DeviceWindow* device_window() { return window_; }
  // Shows a window that waits for its first frame; called once one is drawn.
  void show_drawn();
  int window_type() const { return type_; }
  int child_id() const { return child_id_; }
  DeviceListenerC* listener() const { return listener_; }
  // Buffers drawing through this device; their GL objects go before the window does.
  void attach_buffer(OpenGLBufferC* buffer);
  void detach_buffer(OpenGLBufferC* buffer);

 protected:
  ~OpenGLDeviceC() override;

 private:
  bool open_child(WindowHandleT parent, int window_type);
  bool open_window(int window_type, int width, int height, int bits_per_pixel);
  // Frames draw only into a live window or a bound buffer.
  bool can_draw() const;

  platform::DeviceWindow* window_;  // null without a window
  bool hidden_until_drawn_ = false;  // a windowed window shows with its first frame
  int type_;
  int child_id_ = 0;
  bool windowless_ = false;  // initialised with a type that opens no window
  bool mode_changed_;
  bool saved_valid_;  // set_fullscreen saved what set_windowed restores
  int saved_type_;
  int saved_width_, saved_height_;
  RectC saved_layout_;
  OpenGLViewportC* viewport_;
  OpenGLGUIDrawC* gui_draw_;
  DeviceListenerC* listener_;
  BufferInterfaceC* bound_buffer_;
  OpenGLFinishC* finish_;
  // The attribute stack depth before begin_draw's push; end_draw returns to it.
  int draw_depth_ = 0;
  std::vector<OpenGLBufferC*> buffers_;
};

// The first mode of the list with exactly that depth and at least that size;
// without one, the "Error!" box and false.
bool find_fullscreen_mode(const std::vector<platform::DisplayMode>& modes, int width, int height, int bits_per_pixel,
                          platform::DisplayMode* found);

// The layout rectangle that fits around a viewport rectangle with the
// window's aspect ratio. False (out untouched) for a zero size or a
// degenerate viewport rectangle.
bool fit_layout_rect(const RectC& viewport_rect, int width, int height, RectC* out);

// The text configure shows: vendor, renderer, version and the extensions one a line.
std::string gl_info_text(const char* vendor, const char* renderer, const char* version, const char* extensions);
