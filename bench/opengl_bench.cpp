// Drawing through an off-screen buffer against drawing into the window: the
// buffer adds two context switches, one copy into its texture and one quad a
// frame. Needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include "devices/opengl/opengl_buffer.h"
#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "platform/display.h"

namespace {

// Times one hundred overlapping blended quads drawn in two ways, and ends each iteration with
// glFinish so that the drawing itself falls inside the time. Bench owns the device and has to open
// it before any GL call is made. The window path clears, sets a view in pixels and draws. The
// buffer path does the same at 512 by 512, then turns back to the window and stretches the
// buffer's texture over it with one quad.
ViewportInterfaceC* viewport_of(DeviceInterfaceC* device) {
  return static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
}

void blended_quads(float w, float h) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  for (int i = 0; i < 100; ++i) {
    // The remainder picks the column and the whole-number quotient the row. At 640 by 480, quad 37
    // starts at (448, 144) and, being half the view in size, runs to (768, 384), past the right
    // edge, where it is clipped.
    const float x = (i % 10) * w / 10, y = (i / 10) * h / 10;
    glColor4f(0.01f * i, 0.5f, 1 - 0.01f * i, 0.5f);
    glVertex2f(x, y);
    glVertex2f(x + w / 2, y);
    glVertex2f(x + w / 2, y + h / 2);
    glVertex2f(x, y + h / 2);
  }
  glEnd();
  // Switched off again so that the textured quad of the buffer path replaces what lies under it
  // instead of mixing with it.
  glDisable(GL_BLEND);
}

// Layout, viewport and projection all get the same rectangle, so one unit is one pixel. It is
// called again after each change of target because the sizes differ.
void frame_setup(DeviceInterfaceC* device, float w, float h) {
  const RectC all(Vector2C(0, 0), Vector2C(w, h));
  ViewportInterfaceC* vp = viewport_of(device);
  vp->set_layout_rect(all);
  vp->set_viewport_rect(all);
  vp->set_pixel_ortho(&all, -1, 1);
}

struct Bench {
  OpenGLDeviceC* device = new OpenGLDeviceC();
  // Runs even when open fails, so the early returns in the benchmarks need no clean-up of the
  // device.
  ~Bench() { device->release(); }
  bool open(benchmark::State& state) {
    if (!platform::display_available()) {
      state.SkipWithError("no X display");
      return false;
    }
    const RectC layout(Vector2C(0, 0), Vector2C(640, 480));
    viewport_of(device)->set_layout_rect(layout);
    viewport_of(device)->set_viewport_rect(layout);
    if (!device->init(nullptr, nullptr, 123, 2, 640, 480, 0, nullptr)) {
      state.SkipWithError("no device window");
      return false;
    }
    return true;
  }
};

void BM_QuadsIntoWindow(benchmark::State& state) {
  Bench b;
  if (!b.open(state)) return;
  const ColorC black(0, 0, 0, 1);
  for (auto _ : state) {
    b.device->activate();
    b.device->clear(15, &black, 1, 0);
    frame_setup(b.device, 640, 480);
    blended_quads(640, 480);
    glFinish();
  }
}
BENCHMARK(BM_QuadsIntoWindow);

void BM_QuadsThroughBuffer(benchmark::State& state) {
  Bench b;
  if (!b.open(state)) return;
  BufferInterfaceC* buffer = b.device->create_buffer();
  if (!buffer->init(1, 512, 512)) {
    // Bench releases only the device, so a buffer that failed to start must be released here
    // before returning.
    buffer->release();
    state.SkipWithError("no buffer");
    return;
  }
  const ColorC black(0, 0, 0, 1);
  for (auto _ : state) {
    b.device->activate();
    b.device->bind_buffer(buffer);
    b.device->clear(15, &black, 1, 0);
    frame_setup(b.device, 512, 512);
    blended_quads(512, 512);
    // Flushed while the buffer is still the target; the next call sends drawing back to the
    // window.
    b.device->flush();
    b.device->bind_buffer(nullptr);
    b.device->clear(15, &black, 1, 0);
    frame_setup(b.device, 640, 480);
    buffer->bind_texture(b.device, 0x30);
    glEnable(GL_TEXTURE_2D);
    // The last blended quad left (0.99, 0.5, 0.01) as the current colour, which would tint the
    // texture under GL's default modulation; white keeps its colours.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(640, 0);
    glTexCoord2f(1, 1);
    glVertex2f(640, 480);
    glTexCoord2f(0, 1);
    glVertex2f(0, 480);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
  }
  buffer->release();
}
BENCHMARK(BM_QuadsThroughBuffer);

}  // namespace
