#include "tools/capture/capture.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/model/effect.h"
#include "engine/player/frame.h"
#include "engine/model/param.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// What the frame drew, read from the back buffer before the swap, whose
// content is undefined after it.
std::vector<uint8_t> read_back_buffer(int width, int height) {
  std::vector<uint8_t> bottom_up(size_t(width) * size_t(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<uint8_t> top_down(bottom_up.size());
  const size_t row = size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(bottom_up.begin() + ptrdiff_t(size_t(height - 1 - y) * row), row,
                top_down.begin() + ptrdiff_t(size_t(y) * row));
  return top_down;
}

// Every error the library has queued, as hexadecimal codes ("0x0502 0x0500"),
// empty when there is none. The queue is bounded: at most 32 are taken, so a
// context that keeps reporting cannot hold the capture.
std::string take_gl_errors() {
  std::string codes;
  for (int i = 0; i < 32; ++i) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) break;
    char text[16];
    std::snprintf(text, sizeof text, "%s0x%04x", codes.empty() ? "" : " ", unsigned(code));
    codes += text;
  }
  return codes;
}

void close_devices(DeviceContextC* devices) {
  for (int i = 0; i < devices->get_count(); ++i) {
    DeviceInterfaceC* device = devices->get(i);
    if (device->get_super_class_id() == GRAPHICSDEVICE_SUPERCLASS_ID) static_cast<GraphicsDeviceC*>(device)->destroy();
  }
}

}  // namespace

bool write_png(const char* path, int width, int height, const std::vector<uint8_t>& rgb, std::string* error) {
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
    *error = "no pixels to write";
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "wb"));
  if (!file) {
    *error = std::string("cannot write ") + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = std::string("writing ") + path + " failed";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    *error = std::string("writing ") + path + " failed";
    return false;
  }
  return true;
}

int capture_frames(PlayerC& player, const std::vector<ShotS>& shots, std::string* error) {
  SceneC* scene = player.get_scene();
  DeviceContextC* devices = player.get_device_context();
  if (!scene || !player.get_file_list() || !devices) {
    *error = "no composition loaded";
    return 1;
  }
  const int width = scene->get_layout_width(), height = scene->get_layout_height();
  TimeContextC time_context(scene->get_bpm(), scene->get_b(), scene->get_c());

  // The player's own opening: windowed at the layout size, its listener
  // knowing the composition.
  int result = 0;
  if (!player.open_graphics_devices()) {
    *error = "could not open the graphics device";
    result = 1;
  }
  auto* device = static_cast<GraphicsDeviceC*>(devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID));
  if (result == 0 && !device) {
    *error = "the composition has no graphics device";
    result = 1;
  }
  if (result == 0) {
    player.initialize_effects(kInitPlaybackStart);
    // A frame must leave no OpenGL error behind; what opening the device and
    // initialising the effects left is told apart from the first frame's.
    if (const std::string codes = take_gl_errors(); !codes.empty()) {
      *error = "OpenGL error " + codes + " before the first frame";
      result = 1;
    }
    for (size_t i = 0; result == 0 && i < shots.size(); ++i) {
      const ShotS& shot = shots[i];
      std::vector<uint8_t> pixels;
      std::string codes;
      render_frame(*device, *scene, shot.time, devices, &time_context, [&] {
        pixels = read_back_buffer(width, height);
        codes = take_gl_errors();
      });
      // The frame is still written, for whoever looks into the error.
      if (!write_png(shot.path.c_str(), width, height, pixels, error)) {
        result = 1;
      } else if (!codes.empty()) {
        *error = "OpenGL error " + codes + " after the frame at tick " + std::to_string(shot.time) + " (" + shot.path + ")";
        result = 1;
      }
    }
  }
  close_devices(devices);
  return result;
}
