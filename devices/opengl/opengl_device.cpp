#include "devices/opengl/opengl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/opengl/gl_start.h"
#include "devices/opengl/opengl_buffer.h"
#include "devices/opengl/opengl_gui_draw.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/finish_interface.h"
#include "platform/debug.h"
#include "platform/device_window.h"
#include "platform/message_box.h"
#include "platform/text_dialog.h"

constexpr PluginClass::ClassInfoS OpenGLDeviceDescC::info{
    PluginClass::CLASS_TYPE_DEVICE_DRIVER,
    ClassIdC(0, 10000),
    SuperClassIdC(class_ids::kSuperGraphicsDevice),
    "OpenGL Device Driver",
    "OpenGL Device Driver",
    "res://OpenGLDeviceHelp.html",
    nullptr,
    0,
    nullptr,
};

namespace {

constinit OpenGLDeviceDescC device_desc;

// Process-wide: the first init writes "class ok"; every window that opens takes the next title number.
bool class_announced = false;
int window_counter = 0;

const char* const no_mode_text = "Could not find proper display settigs for fullscreen display.";
const char* const mode_change_text = "Cannot change to requested fullscreen display mode.";

int desktop_depth(int bits_per_pixel) {
  return bits_per_pixel != 0 ? bits_per_pixel : platform::desktop_display_mode().bits_per_pixel;
}

}  // namespace

// The device's finish: glFinish on its context, which every frame leaves
// current. Nothing without a window, where no context exists.
class OpenGLFinishC : public FinishInterfaceC {
 public:
  explicit OpenGLFinishC(OpenGLDeviceC* owner) : owner_(owner) {}
  DataBlockC* create() override { return nullptr; }
  ClassIdC get_class_id() override { return CLASS_OPENGL_DEVICEDRIVER; }
  const char* get_name() override { return "OpenGL Device Driver"; }
  // The frame drawn before the music is the window's first: it shows now,
  // so that the first frame shown needs no mapping.
  void finish() override {
    if (!owner_->device_window() || owner_->device_window()->is_lost()) return;
    glFinish();
    owner_->show_drawn();
  }
  // The driver compiles its programs for a combination of states at the
  // first draw that uses it.
  bool builds_at_first_use() override { return true; }

 private:
  OpenGLDeviceC* owner_;
};

DataBlockC* OpenGLDeviceDescC::create() { return new OpenGLDeviceC(); }
PluginClass::ClassDescC* opengl_device_desc() { return &device_desc; }

bool find_fullscreen_mode(const std::vector<platform::DisplayMode>& modes, int width, int height, int bits_per_pixel,
                          platform::DisplayMode* found) {
  const int index = platform::find_display_mode(modes, width, height, bits_per_pixel);
  if (index < 0) {
    platform::message_box("Error!", no_mode_text, platform::BoxIcon::none);
    return false;
  }
  if (found) *found = modes[static_cast<size_t>(index)];
  return true;
}

bool fit_layout_rect(const RectC& viewport_rect, int width, int height, RectC* out) {
  const double vw = std::fabs(double(viewport_rect.max.x) - viewport_rect.min.x);
  const double vh = std::fabs(double(viewport_rect.max.y) - viewport_rect.min.y);
  if (width <= 0 || height <= 0 || !(vw > 0) || !(vh > 0) || !std::isfinite(vw) || !std::isfinite(vh)) return false;
  double nw, nh;
  if (width / vw >= height / vh) {
    nh = vh;
    nw = vh * width / height;
  } else {
    nw = vw;
    nh = vw * height / width;
  }
  const double ox = (nw - vw) * 0.5, oy = (nh - vh) * 0.5;
  *out = RectC(Vector2C(float(-ox), float(-oy)), Vector2C(float(nw - ox), float(nh - oy)));
  return true;
}

std::string gl_info_text(const char* vendor, const char* renderer, const char* version, const char* extensions) {
  std::string text = "VENDOR:\r\n";
  text += vendor ? vendor : "";
  text += "\r\n\r\nRENDERER:\r\n";
  text += renderer ? renderer : "";
  text += "\r\n\r\nVERSION:\r\n";
  text += version ? version : "";
  text += "\r\n\r\nEXTENSIONS:\r\n";
  for (const char* p = extensions ? extensions : ""; *p; ++p) {
    if (*p == ' ')
      text += "\r\n";
    else
      text += *p;
  }
  return text;
}

OpenGLDeviceC::OpenGLDeviceC()
    : window_(nullptr),
      type_(0),
      mode_changed_(false),
      saved_valid_(false),
      saved_type_(0),
      saved_width_(0),
      saved_height_(0),
      viewport_(new OpenGLViewportC()),
      gui_draw_(new OpenGLGUIDrawC(this)),
      listener_(nullptr),
      bound_buffer_(nullptr),
      finish_(new OpenGLFinishC(this)) {}

OpenGLDeviceC::~OpenGLDeviceC() {
  if (window_) destroy();
  for (OpenGLBufferC* buffer : buffers_) buffer->forget_device();
  buffers_.clear();
  viewport_->release();
  gui_draw_->release();
  finish_->release();
}

DataBlockC* OpenGLDeviceC::create() { return new OpenGLDeviceC(); }
ClassIdC OpenGLDeviceC::get_class_id() { return CLASS_OPENGL_DEVICEDRIVER; }
const char* OpenGLDeviceC::get_name() { return "OpenGL Device Driver"; }
int OpenGLDeviceC::save(FileSaverC*) { return 0; }
int OpenGLDeviceC::load(FileLoaderC*) { return 0; }

DeviceInterfaceC* OpenGLDeviceC::query_interface(const SuperClassIdC& super_class_id) {
  if (super_class_id == VIEWPORT_SUPERCLASS_ID)
    return bound_buffer_ ? bound_buffer_->query_interface(VIEWPORT_SUPERCLASS_ID) : viewport_;
  if (super_class_id == GUIDRAW_SUPERCLASS_ID) return gui_draw_;
  if (super_class_id == FINISH_SUPERCLASS_ID) return finish_;
  return nullptr;
}

bool OpenGLDeviceC::init(InstanceHandleT, WindowHandleT parent, int child_id, int window_type, int width, int height,
                         int bits_per_pixel, DeviceListenerC* listener) {
  if (!class_announced) {
    class_announced = true;
    platform::debug_output("class ok\n");
  }
  if (window_) destroy();
  const bool child = window_type == WINDOW_CHILD || window_type == WINDOW_CHILD_ALT;
  if (child) {
    if (!open_child(parent, window_type)) return false;
  } else if (window_type == WINDOW_OVERLAPPED || window_type == WINDOW_FULLSCREEN) {
    if (!open_window(window_type, width, height, bits_per_pixel)) return false;
  }
  // Any other type makes no window: the device stands, drawing nothing.
  windowless_ = !child && window_type != WINDOW_OVERLAPPED && window_type != WINDOW_FULLSCREEN;
  child_id_ = child_id;
  type_ = window_type;
  listener_ = listener;
  ++window_counter;
  return true;
}

// A child of the host's X11 window, untitled, at (0, 0) and empty until the
// host's set_size places it. Only type 1 passes its input on to the host and
// leaves its size to it.
bool OpenGLDeviceC::open_child(WindowHandleT parent, int window_type) {
  platform::DeviceWindowDesc desc;
  desc.parent = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent));
  desc.forward_input = window_type == WINDOW_CHILD;
  if (desc.parent == 0) return false;
  auto* window = new platform::DeviceWindow();
  if (!window->create(desc) || !opengl::gl_start()) {
    delete window;
    return false;
  }
  window_ = window;
  if (window_type != WINDOW_CHILD) window_->set_resize_handler([this](int w, int h) { set_size(0, 0, w, h); });
  platform::debug_output("Device Create\n");
  return true;
}

bool OpenGLDeviceC::open_window(int window_type, int width, int height, int bits_per_pixel) {
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return false;
  char title[256];
  std::snprintf(title, sizeof title, "Vindrake Player %d", window_counter);
  platform::DeviceWindowDesc desc;
  desc.title = title;
  desc.width = width;
  desc.height = height;
  platform::DisplayMode mode;
  if (window_type == WINDOW_FULLSCREEN) {
    if (!find_fullscreen_mode(platform::list_display_modes(), width, height, desktop_depth(bits_per_pixel), &mode))
      return false;
    desc.width = mode.width;
    desc.height = mode.height;
    desc.visible = false;
  } else {
    // The window maps when its first frame is drawn, not before the driver,
    // the textures and the programs are ready: no blank window meanwhile.
    desc.visible = false;
  }
  auto* window = new platform::DeviceWindow();
  if (!window->create(desc) || !opengl::gl_start()) {
    delete window;
    return false;
  }
  if (window_type == WINDOW_FULLSCREEN) {
    if (!window->enter_fullscreen(mode)) {
      platform::message_box("Error!", mode_change_text, platform::BoxIcon::none);
      delete window;
      return false;
    }
    window->show();
  }
  window_ = window;
  hidden_until_drawn_ = window_type != WINDOW_FULLSCREEN;
  type_ = window_type;
  window_->set_resize_handler([this](int w, int h) { set_size(0, 0, w, h); });
  platform::debug_output("Device Create\n");
  if (window_type == WINDOW_FULLSCREEN) {
    viewport_->set_window(0, 0, mode.width, mode.height);
    // The mode's size, not the size asked: a larger mode must be filled too.
    set_size(0, 0, mode.width, mode.height);
    mode_changed_ = true;
  } else {
    set_size(0, 0, width, height);
  }
  return true;
}

void OpenGLDeviceC::destroy() {
  for (OpenGLBufferC* buffer : buffers_) buffer->drop_pixel_buffer();
  bound_buffer_ = nullptr;
  mode_changed_ = false;  // the desktop mode returns with the window
  saved_valid_ = false;
  hidden_until_drawn_ = false;
  if (!window_) return;
  delete window_;
  window_ = nullptr;
  platform::debug_output("Device Destroy\n");
}

void OpenGLDeviceC::show_drawn() {
  if (!window_ || !hidden_until_drawn_) return;
  hidden_until_drawn_ = false;
  window_->show();
}

void OpenGLDeviceC::flush() {
  if (bound_buffer_) {
    bound_buffer_->flush();
  } else if (window_) {
    show_drawn();
    window_->swap();
  }
}

void OpenGLDeviceC::activate() {
  if (!window_ || !window_->make_current()) return;
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

WindowHandleT OpenGLDeviceC::get_window() { return window_; }

bool OpenGLDeviceC::configure() {
  if (!window_ || !window_->make_current()) return false;
  auto text_of = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
  const std::string text =
      gl_info_text(text_of(GL_VENDOR), text_of(GL_RENDERER), text_of(GL_VERSION), text_of(GL_EXTENSIONS));
  return platform::show_text_dialog("OpenGL Device Driver", text.c_str());
}

bool OpenGLDeviceC::set_fullscreen(int width, int height, int bits_per_pixel) {
  if (!window_) return false;
  platform::DisplayMode mode;
  if (!find_fullscreen_mode(platform::list_display_modes(), width, height, desktop_depth(bits_per_pixel), &mode))
    return false;
  int old_width = 0, old_height = 0;
  window_->client_size(&old_width, &old_height);
  if (!window_->enter_fullscreen(mode)) {
    platform::message_box("Error!", mode_change_text, platform::BoxIcon::none);
    return false;
  }
  mode_changed_ = true;
  if (!saved_valid_) {
    saved_layout_ = *viewport_->get_layout_rect();
    saved_type_ = type_;
    saved_width_ = old_width;
    saved_height_ = old_height;
    saved_valid_ = true;
  }
  type_ = WINDOW_FULLSCREEN;
  window_->make_current();
  set_size(0, 0, mode.width, mode.height);
  return true;
}

bool OpenGLDeviceC::set_windowed() {
  if (!window_ || !saved_valid_) return false;
  window_->leave_fullscreen(saved_width_, saved_height_);
  mode_changed_ = false;
  saved_valid_ = false;
  type_ = saved_type_;
  viewport_->set_window(0, 0, saved_width_, saved_height_);
  viewport_->set_layout_rect(saved_layout_);
  window_->make_current();
  set_size(0, 0, saved_width_, saved_height_);
  return true;
}

// A device of a windowless type, or a child gone with its parent, leaves
// whatever context is current alone; one never initialised draws into the
// current context, as the tests of its callers use it.
bool OpenGLDeviceC::can_draw() const {
  if (bound_buffer_) return true;
  if (window_) return !window_->is_lost();
  return !windowless_;
}

void OpenGLDeviceC::clear(int flags, const ColorC* colour, float depth, int stencil) {
  if (!can_draw()) return;
  GLbitfield mask = 0;
  if ((flags & 1) && colour) {
    glClearColor(colour->r, colour->g, colour->b, colour->a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & 2) {
    glClearDepth(depth);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & 4) {
    glClearStencil(stencil);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // A clear covers the whole window whatever scissor box the viewport set.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glClear(mask);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

void OpenGLDeviceC::begin_frame() {}
void OpenGLDeviceC::end_frame() {}

void OpenGLDeviceC::begin_draw() {
  if (!can_draw()) return;
  glDepthMask(GL_TRUE);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &draw_depth_);
  glPushAttrib(0xFFFFF);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void OpenGLDeviceC::end_draw() {
  if (!can_draw()) return;
  // Pushes an effect left unmatched go too, so the stack cannot grow frame by frame.
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  for (; depth > draw_depth_; --depth) glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void OpenGLDeviceC::set_size(int x, int y, int width, int height) {
  if (type_ == WINDOW_CHILD) {
    // The host sizes its child: the layout grows by half the change on each
    // side, at the old scale, so the scale stays and the layout stays centred.
    if (window_) window_->move_within_parent(x, y, width, height);
    const Vector2C d = viewport_->delta_client_to_layout(
        Vector2C(float((width - viewport_->get_width()) * 0.5), float((height - viewport_->get_height()) * 0.5)));
    const RectC* old = viewport_->get_layout_rect();
    viewport_->set_layout_rect(RectC(Vector2C(old->min.x - d.x, old->min.y - d.y), Vector2C(old->max.x + d.x, old->max.y + d.y)));
  } else {
    RectC layout;
    // A minimised window or an unset viewport rectangle keeps the layout as it is.
    if (fit_layout_rect(*viewport_->get_viewport_rect(), width, height, &layout)) viewport_->set_layout_rect(layout);
  }
  if (window_ && !window_->is_lost()) glViewport(0, 0, std::max(0, width), std::max(0, height));
  viewport_->set_window(x, y, width, height);
}

BufferInterfaceC* OpenGLDeviceC::create_buffer() {
  auto* buffer = new OpenGLBufferC();
  buffer->set_device(this);
  return buffer;
}

BufferInterfaceC* OpenGLDeviceC::bind_buffer(BufferInterfaceC* buffer) {
  BufferInterfaceC* previous = bound_buffer_;
  if (buffer) {
    bound_buffer_ = buffer;
    if (buffer->get_class_id() == CLASS_OPENGL_BUFFER) static_cast<OpenGLBufferC*>(buffer)->begin_draw();
    return previous;
  }
  bound_buffer_ = nullptr;
  activate();
  return nullptr;
}

void* OpenGLDeviceC::get_dc() { return window_; }
void* OpenGLDeviceC::get_rc() { return window_ ? window_->native_context() : nullptr; }

void OpenGLDeviceC::attach_buffer(OpenGLBufferC* buffer) {
  if (std::find(buffers_.begin(), buffers_.end(), buffer) == buffers_.end()) buffers_.push_back(buffer);
}

void OpenGLDeviceC::detach_buffer(OpenGLBufferC* buffer) {
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
  if (bound_buffer_ == buffer) bound_buffer_ = nullptr;
}
