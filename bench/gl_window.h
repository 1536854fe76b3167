// A 640 x 480 window of the OpenGL device, in a device context that owns it,
// for the benchmarks that draw or upload. Needs an X display (scripts/bench
// runs under xvfb-run); without one the benchmark is skipped.
#pragma once
#include <benchmark/benchmark.h>

#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "bench/pair.h"
#include "platform/display.h"

namespace bench {

struct GLWindow {
  // target: the pair's, for its counters when it cannot run.
  bool open(benchmark::State& state, double target) {
    if (!platform::display_available()) {
      skip_pair(state, target, "no X display");
      return false;
    }
    device = new OpenGLDeviceC();
    devices.add(device);
    auto* viewport = static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
    const RectC layout(Vector2C(0, 0), Vector2C(640, 480));
    viewport->set_layout_rect(layout);
    viewport->set_viewport_rect(layout);
    if (!device->init(nullptr, nullptr, 123, 2, 640, 480, 0, nullptr)) {
      skip_pair(state, target, "no device window");
      return false;
    }
    device->activate();
    return true;
  }

  DeviceContextC devices;
  OpenGLDeviceC* device = nullptr;
};

}  // namespace bench
