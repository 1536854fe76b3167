/*
 * Maps between window pixels and layout units, and turns a view given as a layout rectangle into a
 * projection and a scissor box for the whole window. set_window and set_layout_rect refresh the
 * scales that the mappings and the projection arithmetic share, so they must run before a
 * projection is set. The compute methods only store planes, kind and scissor; apply sends them to
 * GL. Planes already stored do not follow a later change of size or layout until the projection is
 * set again.
 */
#include "devices/opengl/opengl_viewport.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "engine/classes/class_ids.h"

namespace {

// Pixel values far outside any window still become valid ints.
int round_half_up(double v) {
  // The negated comparison also catches NaN, which becomes 0. Both limits are tested before the
  // cast, because converting a double outside int's range is undefined.
  if (!(v > -1e9)) return v != v ? 0 : -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(std::trunc(v + 0.5));
}

// The finite tests matter because NaN compares unequal to everything and would pass the last test
// alone.
bool finite_and_distinct(double a, double b) { return std::isfinite(a) && std::isfinite(b) && a != b; }

}  // namespace

// Until a size and layout arrive the scales are 0. The planes run left, right, bottom, top, near,
// far, and start as the cube from -1 to 1.
OpenGLViewportC::OpenGLViewportC()
    : width_(0),
      height_(0),
      x_(0),
      y_(0),
      units_per_pixel_x_(0),
      units_per_pixel_y_(0),
      pixels_per_unit_x_(0),
      pixels_per_unit_y_(0),
      aspect_scale_(1.0f),
      kind_(PROJECTION_ORTHO),
      scissor_{0, 0, 1, 1},
      planes_{-1, 1, -1, 1, -1, 1} {}

OpenGLViewportC::~OpenGLViewportC() {}

DataBlockC* OpenGLViewportC::create() { return new OpenGLViewportC(); }
ClassIdC OpenGLViewportC::get_class_id() { return CLASS_OPENGL_VIEWPORT; }
const char* OpenGLViewportC::get_name() { return "OpenGL Viewport"; }

void OpenGLViewportC::recompute_scales() {
  const double lw = std::fabs(double(layout_.max.x) - layout_.min.x);
  const double lh = std::fabs(double(layout_.max.y) - layout_.min.y);
  // 800 pixels over a layout 400 units wide give 2 pixels per unit and 0.5 units per pixel. A side
  // of 1 pixel or less counts as no window.
  if (width_ > 1 && height_ > 1 && lw != 0 && lh != 0 && std::isfinite(lw) && std::isfinite(lh)) {
    pixels_per_unit_x_ = width_ / lw;
    pixels_per_unit_y_ = height_ / lh;
    units_per_pixel_x_ = lw / width_;
    units_per_pixel_y_ = lh / height_;
  } else {
    // Zero scales keep infinities out of the mappings: every client point then maps to
    // layout_.min, and every layout point to pixel 0.
    pixels_per_unit_x_ = pixels_per_unit_y_ = units_per_pixel_x_ = units_per_pixel_y_ = 0;
  }
}

// Neither axis is flipped: client (0, 0) is layout_.min, so y counts from the layout's minimum
// edge.
Vector2C OpenGLViewportC::client_to_layout(const Vector2C& p) {
  return Vector2C(float(units_per_pixel_x_ * p.x + layout_.min.x), float(units_per_pixel_y_ * p.y + layout_.min.y));
}

Vector2C OpenGLViewportC::layout_to_client(const Vector2C& p) {
  return Vector2C(float((p.x - double(layout_.min.x)) * pixels_per_unit_x_),
                  float((p.y - double(layout_.min.y)) * pixels_per_unit_y_));
}

Vector2C OpenGLViewportC::delta_client_to_layout(const Vector2C& d) {
  return Vector2C(float(units_per_pixel_x_ * d.x), float(units_per_pixel_y_ * d.y));
}

Vector2C OpenGLViewportC::delta_layout_to_client(const Vector2C& d) {
  return Vector2C(float(pixels_per_unit_x_ * d.x), float(pixels_per_unit_y_ * d.y));
}

const RectC* OpenGLViewportC::get_layout_rect() { return &layout_; }
const RectC* OpenGLViewportC::get_viewport_rect() { return &viewport_; }
int OpenGLViewportC::get_width() { return width_; }
int OpenGLViewportC::get_height() { return height_; }
float OpenGLViewportC::get_aspect_scale() { return aspect_scale_; }
void OpenGLViewportC::set_aspect_scale(float scale) { aspect_scale_ = scale; }

// Changes stored numbers only, no GL state. The offset x, y enters the scissor box but not the
// point mappings.
void OpenGLViewportC::set_window(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  recompute_scales();
}

void OpenGLViewportC::set_layout_rect(const RectC& rect) {
  layout_ = rect;
  recompute_scales();
}

void OpenGLViewportC::set_viewport_rect(const RectC& rect) { viewport_ = rect; }

ScissorBoxS OpenGLViewportC::empty_scissor() const { return ScissorBoxS{x_, y_, 0, 0}; }

// With layout and viewport rectangle both (0, 0) to (400, 300) in an 800 by 600 window at offset
// 0, the rectangle (100, 50) to (200, 150) gives a box at (200, 100) of 200 by 200 pixels.
ScissorBoxS OpenGLViewportC::scissor_for(const RectC& rect) const {
  auto* self = const_cast<OpenGLViewportC*>(this);  // the mappings only read
  const RectC c = rect.clipped(viewport_);
  const Vector2C p = self->layout_to_client(c.min);
  const Vector2C s = self->delta_layout_to_client(c.size());
  ScissorBoxS box;
  box.x = round_half_up(p.x) + x_;
  box.y = round_half_up(p.y) + y_;
  // A viewport rectangle stored inverted would give a negative size, which GL refuses.
  box.width = std::max(0, round_half_up(s.x));
  box.height = std::max(0, round_half_up(s.y));
  return box;
}

// fov is the horizontal angle in degrees across rect, not across the window. The frustum is
// widened to the whole window and shifted sideways so that the eye's axis passes through the
// centre of rect.
void OpenGLViewportC::compute_perspective(const RectC& rect, float fov, float aspect, float znear, float zfar) {
  const Vector2C c = layout_to_client(rect.centre());
  const Vector2C s = delta_layout_to_client(rect.size());
  // These cases would divide by zero below. The old planes and kind stay, but the empty scissor
  // box lets nothing be drawn.
  if (s.x == 0 || width_ <= 1 || height_ <= 1) {
    scissor_ = empty_scissor();
    return;
  }
  const double w1 = width_ - 1.0, h1 = height_ - 1.0;
  // m is half the window's width on the near plane. With width 801, a rect 400 pixels wide, fov 90
  // and znear 1, it is 800 / 400 * 1 = 2.
  const double m = w1 / s.x * std::tan(fov * 0.5 * 0.01745329252) * znear;
  const double a = double(height_) / width_ * aspect_scale_ * aspect;
  // Continuing with m = 2, a centre at pixel 200 of 800 gives tx = 1 and planes -1 to 3; zero then
  // lies a quarter of the way across, at pixel 200.
  const double tx = (1 - 2 * c.x / w1) * m;
  const double ty = (1 - 2 * c.y / h1) * m * a;
  planes_ = ProjectionPlanesS{tx - m, tx + m, ty - m * a, ty + m * a, znear, zfar};
  kind_ = PROJECTION_PERSPECTIVE;
  scissor_ = scissor_for(rect);
}

// The given planes belong to the edges of rect and are extended at the same scale to the edges of
// the layout, since the projection spans the whole window.
void OpenGLViewportC::compute_ortho(const RectC& r, float left, float right, float top, float bottom, float znear,
                                    float zfar) {
  const double rw = std::fabs(double(r.max.x) - r.min.x);
  const double rh = std::fabs(double(r.max.y) - r.min.y);
  if (rw == 0 || rh == 0) {
    scissor_ = empty_scissor();
    return;
  }
  const double sx = (double(right) - left) / rw;
  const double sy = (double(top) - bottom) / rh;
  // For a layout from 0 to 400, a rect from 100 to 200 and planes -1 to 1, sx is 0.02: left
  // becomes -1 - 100 * 0.02 = -3 and right 1 + 200 * 0.02 = 5.
  planes_.left = left + (double(layout_.min.x) - r.min.x) * sx;
  planes_.right = right + (double(layout_.max.x) - r.max.x) * sx;
  planes_.bottom = bottom + (double(layout_.min.y) - r.min.y) * sy;
  planes_.top = top + (double(layout_.max.y) - r.max.y) * sy;
  planes_.znear = znear;
  planes_.zfar = zfar;
  kind_ = PROJECTION_ORTHO;
  scissor_ = scissor_for(r);
}

// The rectangle sets only the scissor box; the side planes are left alone because apply takes them
// from the window size.
void OpenGLViewportC::compute_pixel_ortho(const RectC& rect, float znear, float zfar) {
  planes_.znear = znear;
  planes_.zfar = zfar;
  kind_ = PROJECTION_PIXEL_ORTHO;
  scissor_ = scissor_for(rect);
}

void OpenGLViewportC::set_perspective(const RectC* rect, float fov, float aspect, float znear, float zfar) {
  // A null rect computes nothing, so apply loads the last stored projection again.
  if (rect) compute_perspective(*rect, fov, aspect, znear, zfar);
  apply();
}

void OpenGLViewportC::set_ortho(const RectC* rect, float left, float right, float top, float bottom, float znear,
                                float zfar) {
  if (rect) compute_ortho(*rect, left, right, top, bottom, znear, zfar);
  apply();
}

void OpenGLViewportC::set_pixel_ortho(const RectC* rect, float znear, float zfar) {
  if (rect) compute_pixel_ortho(*rect, znear, zfar);
  apply();
}

void OpenGLViewportC::apply() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const ProjectionPlanesS& p = planes_;
  // Planes GL would refuse (equal, or a frustum not in front of the eye) leave the identity.
  const bool depth_ok = finite_and_distinct(p.znear, p.zfar);
  if (kind_ == PROJECTION_PERSPECTIVE) {
    if (finite_and_distinct(p.left, p.right) && finite_and_distinct(p.bottom, p.top) && depth_ok && p.znear > 0 &&
        p.zfar > 0)
      glFrustum(p.left, p.right, p.bottom, p.top, p.znear, p.zfar);
  } else if (kind_ == PROJECTION_PIXEL_ORTHO) {
    // One unit is one pixel, using the size at this moment, so this kind follows a resize at the
    // next apply.
    if (width_ > 0 && height_ > 0 && depth_ok) glOrtho(0, width_, 0, height_, p.znear, p.zfar);
  } else if (finite_and_distinct(p.left, p.right) && finite_and_distinct(p.bottom, p.top) && depth_ok) {
    glOrtho(p.left, p.right, p.bottom, p.top, p.znear, p.zfar);
  }
  // Leaves the modelview matrix selected and reset, so a camera or object transform must be loaded
  // after this call.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
  glEnable(GL_SCISSOR_TEST);
}
