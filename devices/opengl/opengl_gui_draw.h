// 2D drawing in layout units through the owner device's viewport: fills,
// text in the built-in bitmap font, lines, points, boxes, grids and circles.
// The owner device's context must be current.
#pragma once
#include <vector>

#include "engine/devices/device_interface.h"

class OpenGLGUIDrawC : public GUIDrawInterfaceC {
 public:
  // owner may be null (an object made through create draws nothing that needs it).
  explicit OpenGLGUIDrawC(GraphicsDeviceC* owner);

  DataBlockC* create() override;
  ClassIdC get_class_id() override;
  const char* get_name() override;

  void fill(const ColorC* colour) override;
  void begin() override;
  void end() override;
  // The font handle is not used: the built-in font becomes 256 display lists on first use.
  void set_font(FontHandleT font) override;
  void draw_text(const Vector2C* position, const char* text) override;
  void set_color(const ColorC* colour) override;
  void set_point_size(float size) override;
  void draw_line(const Vector2C* from, const Vector2C* to) override;
  void draw_point(const Vector2C* point) override;
  void draw_grid(float width, float height, float spacing) override;
  void draw_selection_box(const Vector2C* min, const Vector2C* max) override;
  void draw_box(const Vector2C* min, const Vector2C* max) override;
  void draw_circle(const Vector2C* centre, float radius) override;

  unsigned font_base() const { return font_base_; }

 protected:
  ~OpenGLGUIDrawC() override;

 private:
  GraphicsDeviceC* owner_;
  unsigned font_base_;
};

// Inner points of a grid: (i * spacing, j * spacing) for 0 < i < columns and
// 0 < j < rows, columns outer. Nothing for a spacing <= 0 or fewer than two
// rows or columns; each side is capped at max_grid_side.
constexpr int max_grid_side = 4096;
std::vector<Vector2C> grid_points(float width, float height, float spacing);

// The sixteen outline points of a circle, the first straight up, clockwise.
std::vector<Vector2C> circle_points(const Vector2C& centre, float radius);
