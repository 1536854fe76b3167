// Device objects and the interfaces effects draw through. An effect finds the
// graphics device in the DeviceContextC and asks it for its viewport, 2D
// drawing and off-screen buffer interfaces by super-class ID. Interfaces a
// device hands out stay owned by the device. The order of the virtual
// operations is the binary interface with plug-in modules.
#pragma once
#include <cstdint>

#include "engine/classes/class_id.h"
#include "engine/classes/data_block.h"
#include "engine/model/value_types.h"

class FileLoaderC;
class FileSaverC;
class DeviceListenerC;
class BufferInterfaceC;

// Opaque handles of the platform layer (windows, the process, fonts).
using InstanceHandleT = void*;
using WindowHandleT = void*;
using FontHandleT = uintptr_t;

class DeviceInterfaceC : public DataBlockC {
 public:
  DeviceInterfaceC() : state_(0) {}

  virtual SuperClassIdC get_super_class_id() = 0;
  virtual ClassIdC get_class_id() = 0;
  virtual const char* get_name() = 0;
  virtual bool is_graphics_device();
  virtual int get_state();
  virtual void set_state(int state);
  // Another interface of this device, or null. Owned by the device.
  virtual DeviceInterfaceC* query_interface(const SuperClassIdC& super_class_id);
  virtual int save(FileSaverC* saver) = 0;
  virtual int load(FileLoaderC* loader) = 0;

 protected:
  ~DeviceInterfaceC() override;

 private:
  int32_t state_;
};

// Window types of GraphicsDeviceC::init.
enum DeviceWindowTypeE : int { WINDOW_CHILD = 1, WINDOW_OVERLAPPED = 2, WINDOW_FULLSCREEN = 3, WINDOW_CHILD_ALT = 4 };
// The largest window side a graphics device opens.
inline constexpr int kMaxWindowSide = 16384;
// The child-window ID the player's device windows carry.
inline constexpr int kDeviceWindowId = 123;

class GraphicsDeviceC : public DeviceInterfaceC {
 public:
  SuperClassIdC get_super_class_id() override;
  bool is_graphics_device() override;

  virtual bool init(InstanceHandleT instance, WindowHandleT parent, int child_id, int window_type,
                    int width, int height, int bits_per_pixel, DeviceListenerC* listener) = 0;
  virtual void destroy() = 0;
  virtual void flush() = 0;
  virtual void activate() = 0;
  virtual WindowHandleT get_window() = 0;
  virtual bool configure() = 0;
  virtual bool set_fullscreen(int width, int height, int bits_per_pixel) = 0;
  virtual bool set_windowed() = 0;
  virtual void clear(int flags, const ColorC* colour, float depth, int stencil) = 0;
  virtual void begin_frame() = 0;
  virtual void end_frame() = 0;
  virtual void begin_draw() = 0;
  virtual void end_draw() = 0;
  virtual void set_size(int x, int y, int width, int height) = 0;
  virtual BufferInterfaceC* create_buffer() = 0;
  // Answers the previously bound buffer.
  virtual BufferInterfaceC* bind_buffer(BufferInterfaceC* buffer) = 0;

 protected:
  ~GraphicsDeviceC() override;
};

// The interfaces below are not stored in compositions: save and load do nothing.
class ViewportInterfaceC : public DeviceInterfaceC {
 public:
  SuperClassIdC get_super_class_id() override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual void set_perspective(const RectC* rect, float fov, float aspect, float znear, float zfar) = 0;
  virtual void set_ortho(const RectC* rect, float left, float right, float top, float bottom,
                         float znear, float zfar) = 0;
  virtual void set_pixel_ortho(const RectC* rect, float znear, float zfar) = 0;
  virtual Vector2C client_to_layout(const Vector2C& point) = 0;
  virtual Vector2C layout_to_client(const Vector2C& point) = 0;
  virtual Vector2C delta_client_to_layout(const Vector2C& delta) = 0;
  virtual Vector2C delta_layout_to_client(const Vector2C& delta) = 0;
  virtual const RectC* get_layout_rect() = 0;
  virtual const RectC* get_viewport_rect() = 0;
  virtual int get_width() = 0;
  virtual int get_height() = 0;
  virtual float get_aspect_scale() = 0;
  virtual void set_aspect_scale(float scale) = 0;
  virtual void set_window(int x, int y, int width, int height) = 0;
  virtual void set_layout_rect(const RectC& rect) = 0;
  virtual void set_viewport_rect(const RectC& rect) = 0;
  virtual void apply() = 0;

 protected:
  ~ViewportInterfaceC() override;
};

class GUIDrawInterfaceC : public DeviceInterfaceC {
 public:
  SuperClassIdC get_super_class_id() override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual void fill(const ColorC* colour) = 0;
  virtual void begin() = 0;
  virtual void end() = 0;
  virtual void set_font(FontHandleT font) = 0;
  virtual void draw_text(const Vector2C* position, const char* text) = 0;
  virtual void set_color(const ColorC* colour) = 0;
  virtual void set_point_size(float size) = 0;
  virtual void draw_line(const Vector2C* from, const Vector2C* to) = 0;
  virtual void draw_point(const Vector2C* point) = 0;
  virtual void draw_grid(float width, float height, float spacing) = 0;
  virtual void draw_selection_box(const Vector2C* min, const Vector2C* max) = 0;
  virtual void draw_box(const Vector2C* min, const Vector2C* max) = 0;
  virtual void draw_circle(const Vector2C* centre, float radius) = 0;

 protected:
  ~GUIDrawInterfaceC() override;
};

class BufferInterfaceC : public DeviceInterfaceC {
 public:
  SuperClassIdC get_super_class_id() override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual void set_device(GraphicsDeviceC* device) = 0;
  virtual bool init(int flags, int width, int height) = 0;
  virtual void flush() = 0;
  virtual void bind_texture(DeviceInterfaceC* device, int flags) = 0;
  virtual void read_pixels(int kind, void* destination) = 0;

 protected:
  ~BufferInterfaceC() override;
};
