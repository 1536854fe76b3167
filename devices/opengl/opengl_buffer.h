// An off-screen render target: a context of its own, shared with all others
// and current on the owner device's window, drawing into a framebuffer object
// (RGBA8 colour, depth-24/stencil-8), optionally mirrored into a texture that
// any context can bind. Framebuffer objects are not shared, so they are made,
// used and deleted only in the buffer's context. State 1 while there is no
// usable framebuffer, 0 after a successful init.
#pragma once
#include <memory>

#include "engine/devices/device_interface.h"

namespace platform {
class SharedContext;
}
class OpenGLViewportC;
class OpenGLDeviceC;

// Flags of bind_texture.
constexpr int BIND_CLAMP = 0x10;
constexpr int BIND_LINEAR = 0x20;

class OpenGLBufferC : public BufferInterfaceC {
 public:
  OpenGLBufferC();

  DataBlockC* create() override;
  ClassIdC get_class_id() override;
  const char* get_name() override;
  // 0x3000002: the buffer's own viewport.
  DeviceInterfaceC* query_interface(const SuperClassIdC& super_class_id) override;

  void set_device(GraphicsDeviceC* device) override;
  // flags 1 keeps a texture copy. False, with state 1, for a side <= 0 or
  // above the largest renderbuffer, an incomplete framebuffer, a device that
  // is not an open OpenGL device, or missing framebuffer entry points.
  bool init(int flags, int width, int height) override;
  void flush() override;
  // 0x20 linear filtering (else nearest), 0x10 clamped coordinates (else repeat).
  void bind_texture(DeviceInterfaceC* device, int flags) override;
  // Kinds 1 RGB, 2 RGBA, 3 alpha (bytes), 4 depth (floats), 5 stencil (bytes);
  // width x height pixels, rows packed. Other kinds read nothing.
  void read_pixels(int kind, void* destination) override;
  // Makes the buffer's context current with its framebuffer, viewport and projection.
  virtual void begin_draw();

  // The owner device is going away: its window first, then itself.
  void drop_pixel_buffer();
  void forget_device() { device_ = nullptr; }

  bool has_pixel_buffer() const { return framebuffer_ != 0; }
  unsigned texture() const { return texture_; }

 protected:
  ~OpenGLBufferC() override;

 private:
  OpenGLDeviceC* owner() const;
  void release_pixel_buffer();

  GraphicsDeviceC* device_;
  OpenGLViewportC* viewport_;
  std::unique_ptr<platform::SharedContext> context_;
  unsigned framebuffer_, colour_buffer_, depth_buffer_;
  int flags_;
  unsigned texture_;
};
