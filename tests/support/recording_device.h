// A graphics device for tests that draws nothing and writes down what it is
// asked: its calls (one line each) into a shared log, the arguments of init,
// its release, and one stored setting (chunk 0x1000) so it can travel through
// compositions. Its viewport interface writes into the same log. The one
// stand-in graphics device of the tests: others derive from it and override
// what they answer differently (their class ID, interfaces or buffers).
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/finish_interface.h"
#include "engine/io/field_io.h"
#include "engine/io/file_loader.h"

namespace test_support {

using CallLog = std::vector<std::string>;

inline std::string rect_text(const RectC& r) {
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g %g", r.min.x, r.min.y, r.max.x, r.max.y);
  return text;
}

class RecordingViewport : public ViewportInterfaceC {
 public:
  explicit RecordingViewport(CallLog** log) : log_(log) {}
  ~RecordingViewport() override = default;

  ClassIdC get_class_id() override { return ClassIdC(0, 10001); }
  const char* get_name() override { return "Recording Viewport"; }
  DataBlockC* create() override { return nullptr; }
  void set_perspective(const RectC*, float, float, float, float) override {}
  void set_ortho(const RectC*, float, float, float, float, float, float) override {}
  void set_pixel_ortho(const RectC*, float, float) override {}
  Vector2C client_to_layout(const Vector2C& p) override { return p; }
  Vector2C layout_to_client(const Vector2C& p) override { return p; }
  Vector2C delta_client_to_layout(const Vector2C& d) override { return d; }
  Vector2C delta_layout_to_client(const Vector2C& d) override { return d; }
  const RectC* get_layout_rect() override { return &layout_; }
  const RectC* get_viewport_rect() override { return &viewport_; }
  int get_width() override { return int(viewport_.max.x - viewport_.min.x); }
  int get_height() override { return int(viewport_.max.y - viewport_.min.y); }
  float get_aspect_scale() override { return 1.0f; }
  void set_aspect_scale(float) override {}
  void set_window(int, int, int, int) override {}
  void set_layout_rect(const RectC& rect) override {
    layout_ = rect;
    note("layout " + rect_text(rect));
  }
  void set_viewport_rect(const RectC& rect) override {
    viewport_ = rect;
    note("viewport " + rect_text(rect));
  }
  void apply() override {}

 private:
  void note(const std::string& line) {
    if (*log_) (*log_)->push_back(line);
  }
  CallLog** log_;
  RectC layout_, viewport_;
};

// The device's finish, written down as "finish".
class RecordingFinish : public FinishInterfaceC {
 public:
  explicit RecordingFinish(CallLog** log) : log_(log) {}
  ~RecordingFinish() override = default;

  ClassIdC get_class_id() override { return ClassIdC(0, 10000); }
  const char* get_name() override { return "Recording Finish"; }
  DataBlockC* create() override { return nullptr; }
  void finish() override {
    if (*log_) (*log_)->push_back("finish");
    if (on_finish) on_finish();
  }
  bool builds_at_first_use() override { return builds; }

  std::function<void()> on_finish;
  bool builds = false;  // as a driver that compiles at first use says

 private:
  CallLog** log_;
};

class RecordingDevice : public GraphicsDeviceC {
 public:
  // Devices alive, so tests can see that nothing leaks or dies twice.
  static inline int live = 0;

  struct InitS {
    bool called = false;
    InstanceHandleT instance = nullptr;
    WindowHandleT parent = nullptr;
    int child_id = 0, window_type = 0, width = 0, height = 0, bits_per_pixel = 0;
    DeviceListenerC* listener = nullptr;
  };

  RecordingDevice() { ++live; }
  // released gets tag when the device is destroyed.
  RecordingDevice(ClassIdC id, int tag, std::vector<int>* released) : id_(id), tag_(tag), released_(released) {
    ++live;
  }

  DataBlockC* create() override { return new RecordingDevice; }
  ClassIdC get_class_id() override { return id_; }
  const char* get_name() override { return "Model Device"; }
  DeviceInterfaceC* query_interface(const SuperClassIdC& super_class_id) override {
    if (super_class_id == VIEWPORT_SUPERCLASS_ID) return &viewport_;
    return super_class_id == FINISH_SUPERCLASS_ID ? &finish_ : nullptr;
  }
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    out.put(setting);
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    for (;;) {
      const int code = loader->open_chunk();
      if (code == 1) return 0;
      if (code != 0) return code;
      int result = 0;
      if (loader->get_chunk_id() == 0x1000) {
        FieldReaderC in(loader);
        setting = in.get<int32_t>();
        result = in.result();
      }
      loader->close_chunk();
      if (result != 0 && result != 1) return result;
    }
  }
  bool init(InstanceHandleT instance, WindowHandleT parent, int child_id, int window_type, int width, int height,
            int bits_per_pixel, DeviceListenerC* listener) override {
    last_init = {true, instance, parent, child_id, window_type, width, height, bits_per_pixel, listener};
    note("init " + std::to_string(window_type) + " " + std::to_string(width) + "x" + std::to_string(height));
    return init_result;
  }
  void destroy() override { note("destroy"); }
  void flush() override { note("flush"); }
  void activate() override { note("activate"); }
  WindowHandleT get_window() override { return nullptr; }
  bool configure() override { return true; }
  bool set_fullscreen(int, int, int) override { return true; }
  bool set_windowed() override { return true; }
  void clear(int flags, const ColorC* colour, float depth, int stencil) override {
    if (!log_) return;  // nothing to write down: no text to format either
    char text[128];
    std::snprintf(text, sizeof text, "clear %d %g %g %g %g %g %d", flags, colour ? colour->r : -1.0f,
                  colour ? colour->g : -1.0f, colour ? colour->b : -1.0f, colour ? colour->a : -1.0f, depth, stencil);
    note(text);
  }
  void begin_frame() override { note("begin_frame"); }
  void end_frame() override { note("end_frame"); }
  void begin_draw() override { note("begin_draw"); }
  void end_draw() override { note("end_draw"); }
  void set_size(int, int, int, int) override {}
  BufferInterfaceC* create_buffer() override { return nullptr; }
  BufferInterfaceC* bind_buffer(BufferInterfaceC*) override { return nullptr; }

  // Where the calls go; null writes nothing down.
  void set_log(CallLog* log) { log_ = log; }
  int tag() const { return tag_; }
  RecordingFinish& finish_interface() { return finish_; }

  int32_t setting = 0;
  bool init_result = true;
  InitS last_init;

 protected:
  ~RecordingDevice() override {
    --live;
    if (released_) released_->push_back(tag_);
  }

 private:
  void note(const std::string& line) {
    if (log_) log_->push_back(line);
  }
  ClassIdC id_{0, 10000};
  int tag_ = 0;
  std::vector<int>* released_ = nullptr;
  CallLog* log_ = nullptr;
  RecordingViewport viewport_{&log_};
  RecordingFinish finish_{&log_};
};

}  // namespace test_support
