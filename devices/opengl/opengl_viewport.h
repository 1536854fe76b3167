// The bridge between layout units (the composition's 2D space, y upwards) and
// window pixels: keeps the layout and viewport rectangles, the window's size
// and position, the scales between both spaces and the current projection,
// and clips drawing to a layout rectangle with the scissor test. Projection
// operations compute their state without GL and then apply it; the right
// context must be current for apply.
#pragma once
#include "engine/devices/device_interface.h"

struct ScissorBoxS {
  int x, y, width, height;
};

struct ProjectionPlanesS {
  double left, right, bottom, top, znear, zfar;
};

enum ProjectionKindE : int { PROJECTION_ORTHO = 0, PROJECTION_PERSPECTIVE = 1, PROJECTION_PIXEL_ORTHO = 2 };

class OpenGLViewportC : public ViewportInterfaceC {
 public:
  OpenGLViewportC();

  DataBlockC* create() override;
  ClassIdC get_class_id() override;
  const char* get_name() override;

  void set_perspective(const RectC* rect, float fov, float aspect, float znear, float zfar) override;
  void set_ortho(const RectC* rect, float left, float right, float top, float bottom, float znear,
                 float zfar) override;
  void set_pixel_ortho(const RectC* rect, float znear, float zfar) override;
  Vector2C client_to_layout(const Vector2C& point) override;
  Vector2C layout_to_client(const Vector2C& point) override;
  Vector2C delta_client_to_layout(const Vector2C& delta) override;
  Vector2C delta_layout_to_client(const Vector2C& delta) override;
  const RectC* get_layout_rect() override;
  const RectC* get_viewport_rect() override;
  int get_width() override;
  int get_height() override;
  float get_aspect_scale() override;
  void set_aspect_scale(float scale) override;
  void set_window(int x, int y, int width, int height) override;
  void set_layout_rect(const RectC& rect) override;
  void set_viewport_rect(const RectC& rect) override;
  // Re-issues the stored projection and scissor box; modelview identity and current.
  void apply() override;

  // The state the projection operations leave, without touching GL. A
  // degenerate rectangle, or a window of one pixel or less for perspective,
  // keeps the stored planes and empties the scissor box.
  void compute_perspective(const RectC& rect, float fov, float aspect, float znear, float zfar);
  void compute_ortho(const RectC& rect, float left, float right, float top, float bottom, float znear, float zfar);
  void compute_pixel_ortho(const RectC& rect, float znear, float zfar);
  // The scissor box for a layout rectangle: clipped to the viewport rectangle, rounded.
  ScissorBoxS scissor_for(const RectC& rect) const;

  int projection_kind() const { return kind_; }
  const ProjectionPlanesS& planes() const { return planes_; }
  const ScissorBoxS& scissor() const { return scissor_; }

 protected:
  ~OpenGLViewportC() override;

 private:
  void recompute_scales();
  ScissorBoxS empty_scissor() const;

  RectC layout_;
  RectC viewport_;
  int width_, height_;
  int x_, y_;
  double units_per_pixel_x_, units_per_pixel_y_;
  double pixels_per_unit_x_, pixels_per_unit_y_;
  float aspect_scale_;
  int kind_;
  ScissorBoxS scissor_;
  ProjectionPlanesS planes_;
};
