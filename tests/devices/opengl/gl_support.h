// Devices under a real X server for the drawing tests, and pixel read-back.
#pragma once
#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"

// Released at the end of the scope, as the device context would.
template <class T>
struct Released {
  T* p;
  explicit Released(T* object) : p(object) {}
  ~Released() {
    if (p) p->release();
  }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  T* operator->() const { return p; }
  T* get() const { return p; }
};

inline ViewportInterfaceC* viewport_of(DeviceInterfaceC* device) {
  return static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
}

inline RectC layout_rect(float w, float h) { return RectC(Vector2C(0, 0), Vector2C(w, h)); }

// As the player opens it: layout and viewport rectangles first, then init.
inline bool open_device(OpenGLDeviceC* device, int type, int width, int height, float layout_w, float layout_h) {
  viewport_of(device)->set_layout_rect(layout_rect(layout_w, layout_h));
  viewport_of(device)->set_viewport_rect(layout_rect(layout_w, layout_h));
  return device->init(nullptr, nullptr, 123, type, width, height, 0, nullptr);
}

using Rgb = std::array<int, 3>;

// A pixel of the current context's draw target (the back buffer of a window).
inline Rgb read_rgb(int x, int y) {
  uint8_t p[3] = {0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  return Rgb{p[0], p[1], p[2]};
}

inline bool near_rgb(const Rgb& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

inline void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y1);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y1);
  glEnd();
}
