/*
 * Manages the life of an off-screen framebuffer and its optional texture copy. init opens the
 * context and builds the framebuffer in it, begin_draw directs drawing there, flush copies the
 * colours into the texture, and bind_texture offers that texture in the caller's context. Work
 * that must leave the caller's context alone goes through ScopedContext; begin_draw is the
 * exception and leaves the buffer's context current. A new device, a repeated or failed init and
 * destruction all end in release_pixel_buffer, which brings the object back to state 1.
 */
#include "devices/opengl/opengl_buffer.h"

#include "devices/opengl/gl_start.h"
#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "platform/device_window.h"

namespace {

// Runs the body with the buffer's context current and puts the caller's back.
class ScopedContext {
 public:
  // The caller's context is saved in the initializer list, before make_current replaces it. Check
  // ok() before any GL call, since on failure those calls would not reach the buffer's context.
  explicit ScopedContext(platform::SharedContext& context) : saved_(platform::current_context()) {
    ok_ = context.make_current();
  }
  ~ScopedContext() { platform::restore_context(saved_); }
  bool ok() const { return ok_; }

 private:
  platform::CurrentContext saved_;
  bool ok_;
};

}  // namespace

OpenGLBufferC::OpenGLBufferC()
    : device_(nullptr),
      viewport_(new OpenGLViewportC()),
      context_(new platform::SharedContext()),
      framebuffer_(0),
      colour_buffer_(0),
      depth_buffer_(0),
      flags_(0),
      texture_(0) {
  set_state(1);
}

// The GL objects go first, while the device is still attached; then the device drops its entry for
// this buffer.
OpenGLBufferC::~OpenGLBufferC() {
  release_pixel_buffer();
  if (OpenGLDeviceC* device = owner()) device->detach_buffer(this);
  viewport_->release();
}

DataBlockC* OpenGLBufferC::create() { return new OpenGLBufferC(); }
ClassIdC OpenGLBufferC::get_class_id() { return CLASS_OPENGL_BUFFER; }
const char* OpenGLBufferC::get_name() { return "OpenGLBuffer"; }

DeviceInterfaceC* OpenGLBufferC::query_interface(const SuperClassIdC& super_class_id) {
  return super_class_id == VIEWPORT_SUPERCLASS_ID ? viewport_ : nullptr;
}

// The class id is checked before the cast, so a device of another kind counts as no owner.
OpenGLDeviceC* OpenGLBufferC::owner() const {
  if (!device_ || device_->get_class_id() != CLASS_OPENGL_DEVICEDRIVER) return nullptr;
  return static_cast<OpenGLDeviceC*>(device_);
}

// Setting the same device again keeps the framebuffer. Otherwise the old one is released before
// device_ changes, because its context was created on the old device's window, and init must be
// called again.
void OpenGLBufferC::set_device(GraphicsDeviceC* device) {
  if (device == device_) return;
  release_pixel_buffer();
  if (OpenGLDeviceC* old = owner()) old->detach_buffer(this);
  device_ = device;
  if (OpenGLDeviceC* now = owner()) now->attach_buffer(this);
}

void OpenGLBufferC::release_pixel_buffer() {
  if (context_->is_open()) {
    // Has to be asked before the scope below makes the context current, or the answer would be
    // true whenever that succeeded.
    const bool was_current = context_->is_current();
    {
      ScopedContext scope(*context_);
      if (scope.ok()) {
        const opengl::FramebufferApi* fb = opengl::load_framebuffer_api();
        if (fb && framebuffer_) {
          // Unbinds the framebuffer before it and its renderbuffers are deleted.
          fb->bind_framebuffer(GL_FRAMEBUFFER, 0);
          fb->delete_framebuffers(1, &framebuffer_);
          fb->delete_renderbuffers(1, &colour_buffer_);
          fb->delete_renderbuffers(1, &depth_buffer_);
        }
        // Textures belong to the whole share group, so destroying this context alone would not
        // free the name.
        if (texture_) glDeleteTextures(1, &texture_);
      }
    }
    // If the buffer's context was current on entry, the scope has just put it back. Nothing may be
    // current from it when it is destroyed, so an empty context is set.
    if (was_current) platform::restore_context(platform::CurrentContext{});
    context_->destroy();
  }
  // Runs even if the context was never open, so a second release finds nothing left to delete.
  framebuffer_ = colour_buffer_ = depth_buffer_ = 0;
  texture_ = 0;
  set_state(1);
}

void OpenGLBufferC::drop_pixel_buffer() { release_pixel_buffer(); }

bool OpenGLBufferC::init(int flags, int width, int height) {
  set_state(1);
  const opengl::FramebufferApi* fb = opengl::load_framebuffer_api();
  if (!fb) return false;
  release_pixel_buffer();
  OpenGLDeviceC* device = owner();
  if (!device || !device->device_window() || width <= 0 || height <= 0) return false;
  // The size limit below is a GL query and needs a current context.
  device->activate();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  if (width > largest || height > largest) return false;
  if (!context_->create(device->device_window())) return false;

  // Carries the result out of the scope, so that cleanup after a failure starts with the caller's
  // context already restored.
  bool complete = false;
  {
    ScopedContext scope(*context_);
    if (scope.ok()) {
      fb->gen_framebuffers(1, &framebuffer_);
      fb->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
      fb->gen_renderbuffers(1, &colour_buffer_);
      fb->bind_renderbuffer(GL_RENDERBUFFER, colour_buffer_);
      fb->renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
      fb->framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer_);
      fb->gen_renderbuffers(1, &depth_buffer_);
      fb->bind_renderbuffer(GL_RENDERBUFFER, depth_buffer_);
      fb->renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
      fb->framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
      // The same packed renderbuffer serves as depth and as stencil attachment.
      fb->framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
      fb->bind_renderbuffer(GL_RENDERBUFFER, 0);
      complete = fb->check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      if (complete) {
        // begin_draw, flush and read_pixels take their size from this viewport, so it has to match
        // the renderbuffers.
        viewport_->set_window(0, 0, width, height);
        if (flags == 1) {
          glBindTexture(GL_TEXTURE_2D, 0);
          glBindTexture(GL_TEXTURE_1D, 0);
          glGenTextures(1, &texture_);
          glBindTexture(GL_TEXTURE_2D, texture_);
          glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
          // Allocates storage only; the contents are undefined until the first flush copies into
          // it.
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGB, GL_FLOAT, nullptr);
          glBindTexture(GL_TEXTURE_2D, 0);
        }
      }
      opengl::report_gl_error("OpenGLBufferC::init() [done]");
    }
  }
  if (!complete) {
    release_pixel_buffer();
    return false;
  }
  flags_ = flags;
  set_state(0);
  return true;
}

void OpenGLBufferC::begin_draw() {
  if (!framebuffer_) return;
  // These two unbind in whichever context is current on entry, before the switch to the buffer's
  // own.
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_1D, 0);
  if (!context_->make_current()) return;
  opengl::load_framebuffer_api()->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

// Binds no framebuffer itself: it relies on the binding that init made, which stays part of this
// context's state.
void OpenGLBufferC::flush() {
  if (!framebuffer_) return;
  ScopedContext scope(*context_);
  if (!scope.ok()) return;
  glFlush();
  if (flags_ != 1 || !texture_) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  opengl::report_gl_error("OpenGLBufferC::flush() [bind]");
  // Copies from the lower left corner over the full size, which the texture shares with the
  // framebuffer.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, viewport_->get_width(), viewport_->get_height());
  opengl::report_gl_error("OpenGLBufferC::flush() [copy]");
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Works in the caller's context and leaves the texture bound there. Without a texture copy it does
// nothing, and the previous binding stays.
void OpenGLBufferC::bind_texture(DeviceInterfaceC* device, int flags) {
  if (!device || device->get_class_id() != CLASS_OPENGL_DEVICEDRIVER || !texture_) return;
  // Reports an error left over from earlier calls, so the next report concerns this bind alone.
  opengl::report_gl_error("OpenGLBufferC::bind_texture [has tex ID]");
  glBindTexture(GL_TEXTURE_2D, texture_);
  opengl::report_gl_error("OpenGLBufferC::bind_texture [bind]");
  // The flags combine: 0x30 gives linear and clamped, 0 gives nearest and repeat. Both settings
  // are stored in the texture object, so each bind sets them anew.
  const GLint filter = (flags & BIND_LINEAR) ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = (flags & BIND_CLAMP) ? GL_CLAMP : GL_REPEAT;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The destination must hold the whole image: 5 x 4 pixels take 60 bytes as kind 1 and 80 as kind 2
// or 4.
void OpenGLBufferC::read_pixels(int kind, void* destination) {
  if (!framebuffer_ || !destination) return;
  GLenum format, type;
  switch (kind) {
    case 1: format = GL_RGB, type = GL_UNSIGNED_BYTE; break;
    case 2: format = GL_RGBA, type = GL_UNSIGNED_BYTE; break;
    case 3: format = GL_ALPHA, type = GL_UNSIGNED_BYTE; break;
    case 4: format = GL_DEPTH_COMPONENT, type = GL_FLOAT; break;
    case 5: format = GL_STENCIL_INDEX, type = GL_UNSIGNED_BYTE; break;
    default: return;
  }
  ScopedContext scope(*context_);
  if (!scope.ok()) return;
  opengl::load_framebuffer_api()->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  GLint read_buffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  // The front buffer is an error while a framebuffer object is bound.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Saves the caller-side packing state, which would otherwise keep the values set below for later
  // reads in this context.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_SWAP_BYTES, 0);
  glPixelStorei(GL_PACK_LSB_FIRST, 0);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Rows follow each other without padding: 5 RGB pixels take 15 bytes, where the default
  // alignment of 4 would make it 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, viewport_->get_width(), viewport_->get_height(), format, type, destination);
  glPopClientAttrib();
  glReadBuffer(static_cast<GLenum>(read_buffer));
}
