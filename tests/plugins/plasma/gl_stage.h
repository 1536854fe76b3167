// A drawing stage for the plasma tests and benchmarks: a 640 x 480 GL window
// whose layout units are its pixels, a stand-in OpenGL device that answers
// a viewport mapping layout rectangles onto the window, and an image
// importable with a small texture of chosen colours.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/model/importable.h"
#include "platform/gl_window.h"
#include "tests/support/recording_device.h"

namespace plasma_test {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

// Layout units are window pixels; set_ortho draws into the rectangle.
class StageViewportC : public ViewportInterfaceC {
 public:
  DataBlockC* create() override { return new StageViewportC; }
  ClassIdC get_class_id() override { return CLASS_OPENGL_VIEWPORT; }
  const char* get_name() override { return "Stage Viewport"; }

  void set_perspective(const RectC*, float, float, float, float) override {}
  void set_ortho(const RectC* rect, float left, float right, float top, float bottom, float znear,
                 float zfar) override {
    ++ortho_calls;
    glViewport(GLint(rect->min.x), GLint(rect->min.y), GLsizei(rect->max.x - rect->min.x),
               GLsizei(rect->max.y - rect->min.y));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, znear, zfar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void set_pixel_ortho(const RectC*, float, float) override {}
  Vector2C client_to_layout(const Vector2C& p) override { return p; }
  Vector2C layout_to_client(const Vector2C& p) override { return p; }
  Vector2C delta_client_to_layout(const Vector2C& d) override { return d; }
  Vector2C delta_layout_to_client(const Vector2C& d) override { return d; }
  const RectC* get_layout_rect() override { return &layout_; }
  const RectC* get_viewport_rect() override { return &layout_; }
  int get_width() override { return kWidth; }
  int get_height() override { return kHeight; }
  float get_aspect_scale() override { return 1; }
  void set_aspect_scale(float) override {}
  void set_window(int, int, int, int) override {}
  void set_layout_rect(const RectC& rect) override { layout_ = rect; }
  void set_viewport_rect(const RectC& rect) override { layout_ = rect; }
  void apply() override {}

  int ortho_calls = 0;

 protected:
  ~StageViewportC() override {}

 private:
  RectC layout_{Vector2C(0, 0), Vector2C(kWidth, kHeight)};
};

// The tests' recording device under the OpenGL device's class ID, answering
// its viewport and nothing else; the window is the stage's.
class StageDeviceC : public test_support::RecordingDevice {
 public:
  StageDeviceC() : viewport_(new StageViewportC) {}

  DataBlockC* create() override { return new StageDeviceC; }
  ClassIdC get_class_id() override { return CLASS_OPENGL_DEVICEDRIVER; }
  const char* get_name() override { return "Stage Device"; }
  DeviceInterfaceC* query_interface(const SuperClassIdC& id) override {
    return id == VIEWPORT_SUPERCLASS_ID ? viewport_ : nullptr;
  }

  StageViewportC* viewport() const { return viewport_; }

 protected:
  ~StageDeviceC() override { viewport_->release(); }

 private:
  StageViewportC* viewport_;
};

// A still image of w x h RGBA texels (row 0 at the bottom) that makes its
// texture on first bind and records what it was asked.
class StageImageC : public ImageImportableC {
 public:
  StageImageC(int w, int h, std::vector<uint32_t> texels) : w_(w), h_(h), texels_(std::move(texels)) {}

  EditableC* create() override { return new StageImageC(w_, h_, texels_); }
  EditableC* create_from(EditableC*) override { return create(); }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC*) override { return 0; }
  int load(FileLoaderC*) override { return 0; }
  const char* get_file_name() override { return "stage.png"; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  ClassIdC get_class_id() override { return ClassIdC(0x5747, 1); }
  const char* get_class_name() override { return "Stage Image"; }
  const char* info_text() override { return "stage"; }
  void prepare_frame(int time, DeviceContextC*, TimeContextC*) override {
    ++prepared;
    prepared_time = time;
    if (ortho_counter) ortho_calls_at_prepare = *ortho_counter;
  }
  int get_duration(TimeContextC*) override { return -1; }
  float get_start_time(TimeContextC*) override { return 0; }
  float get_end_time(TimeContextC*) override { return 0; }
  ClassIdC get_default_effect_class() override { return CLASS_PLASMA_EFFECT; }
  float get_width() override { return float(w_); }
  float get_height() override { return float(h_); }
  int get_data_width() override { return w_; }
  int get_data_height() override { return h_; }
  int get_pitch() override { return w_; }
  int get_bits_per_pixel() override { return 32; }
  void* get_data() override { return texels_.data(); }
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t flags) override {
    bound_flags = flags;
    if (!texture_) {
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels_.data());
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    const GLint filter = (flags & kTextureLinear) ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = (flags & kTextureClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }

  int prepared = 0;
  int prepared_time = -1;
  // When set, prepare_frame notes how many set_ortho calls came before it.
  const int* ortho_counter = nullptr;
  int ortho_calls_at_prepare = -1;
  uint32_t bound_flags = 0;

 protected:
  ~StageImageC() override {
    if (texture_) glDeleteTextures(1, &texture_);
  }

 private:
  int w_, h_;
  std::vector<uint32_t> texels_;
  GLuint texture_ = 0;
};

// RGBA bytes as one texel word (little-endian memory order r, g, b, a).
constexpr uint32_t texel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// The window, its context current, and a device context holding the stage device.
class Stage {
 public:
  bool open() {
    platform::GlWindowDesc desc;
    desc.title = "plasma";
    desc.width = kWidth;
    desc.height = kHeight;
    if (!window_.create(desc)) return false;
    device_ = new StageDeviceC;
    devices_.add(device_);
    glViewport(0, 0, kWidth, kHeight);
    return true;
  }

  void clear(float r, float g, float b) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The window pixel (x, y), y upwards, as RGB bytes.
  void read(int x, int y, uint8_t rgb[3]) {
    uint8_t rgba[4] = {};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    std::memcpy(rgb, rgba, 3);
  }

  DeviceContextC* devices() { return &devices_; }
  StageDeviceC* device() { return device_; }

 private:
  platform::GlWindow window_;
  DeviceContextC devices_;
  StageDeviceC* device_ = nullptr;
};

}  // namespace plasma_test
