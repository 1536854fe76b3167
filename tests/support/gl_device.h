// OpenGL devices under a real X server, opened as the player opens them.
#pragma once
#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "tests/support/gl_pixels.h"
#include "tests/support/released.h"

// Released at the end of the scope, as the device context would.
using test_support::Released;

inline ViewportInterfaceC* viewport_of(DeviceInterfaceC* device) {
  return static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
}

inline RectC layout_rect(float w, float h) { return RectC(Vector2C(0, 0), Vector2C(w, h)); }

// As the player opens it: layout and viewport rectangles first, then init.
inline bool open_device(OpenGLDeviceC* device, int type, int width, int height, float layout_w, float layout_h) {
  viewport_of(device)->set_layout_rect(layout_rect(layout_w, layout_h));
  viewport_of(device)->set_viewport_rect(layout_rect(layout_w, layout_h));
  return device->init(nullptr, nullptr, kDeviceWindowId, type, width, height, 0, nullptr);
}
