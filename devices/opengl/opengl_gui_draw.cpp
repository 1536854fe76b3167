/*
 * Draws 2D shapes and text with immediate-mode GL calls in the context that is current. begin fits
 * the projection to the viewport's layout rectangle and switches off the states of 3D drawing; the
 * calls after it then take layout coordinates. The current GL colour is shared: set_color sets it,
 * but fill and draw_selection_box leave their own behind. Text appears only once set_font has
 * built its display lists. Grid and circle points are computed apart from GL, so that arithmetic
 * needs no context.
 */
#include "devices/opengl/opengl_gui_draw.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "platform/bitmap_font.h"

namespace {

constexpr int font_glyphs = 256;

void vertex(const Vector2C& p) { glVertex2f(p.x, p.y); }

void line_loop(const Vector2C& a, const Vector2C& b) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, a.y);
  glVertex2f(b.x, b.y);
  glVertex2f(a.x, b.y);
  glEnd();
}

// Whole cells that fit: extent 10 at spacing 3 gives 3. The negated test turns NaN into 0, and the
// cap comes before the cast so that a huge quotient cannot overflow int.
int grid_count(float extent, float spacing) {
  const double n = std::trunc(double(extent) / spacing);
  if (!(n > 0)) return 0;
  return n > max_grid_side ? max_grid_side : static_cast<int>(n);
}

}  // namespace

// For 10 by 10 at spacing 3 there are 3 rows and 3 columns, so i and j take 1 and 2: four points,
// at 3 and 6 on each axis.
std::vector<Vector2C> grid_points(float width, float height, float spacing) {
  std::vector<Vector2C> points;
  if (!(spacing > 0)) return points;
  const int rows = grid_count(height, spacing);
  const int columns = grid_count(width, spacing);
  if (rows <= 1 || columns <= 1) return points;
  points.reserve(size_t(rows - 1) * size_t(columns - 1));
  for (int i = 1; i < columns; ++i)
    for (int j = 1; j < rows; ++j) points.push_back(Vector2C(i * spacing, j * spacing));
  return points;
}

// The step is a sixteenth of a turn in radians. Sine goes to x and cosine to y, so k = 4 lands at
// centre.x + radius, level with the centre.
std::vector<Vector2C> circle_points(const Vector2C& centre, float radius) {
  std::vector<Vector2C> points;
  for (int k = 0; k < 16; ++k) {
    const float theta = k * 0.3926991f;
    points.push_back(Vector2C(centre.x + radius * std::sin(theta), centre.y + radius * std::cos(theta)));
  }
  return points;
}

OpenGLGUIDrawC::OpenGLGUIDrawC(GraphicsDeviceC* owner) : owner_(owner), font_base_(0) {}
OpenGLGUIDrawC::~OpenGLGUIDrawC() {}

DataBlockC* OpenGLGUIDrawC::create() { return new OpenGLGUIDrawC(nullptr); }
ClassIdC OpenGLGUIDrawC::get_class_id() { return CLASS_OPENGL_GUIDRAW; }
const char* OpenGLGUIDrawC::get_name() { return "OpenGL GUIDI"; }

void OpenGLGUIDrawC::fill(const ColorC* colour) {
  if (!owner_ || !colour) return;
  auto* viewport = static_cast<ViewportInterfaceC*>(owner_->query_interface(VIEWPORT_SUPERCLASS_ID));
  if (!viewport) return;
  const RectC r = *viewport->get_viewport_rect();
  // With depth writes off the quad leaves the depth buffer as it was. They are switched on
  // afterwards whatever their state was before.
  glDepthMask(GL_FALSE);
  glColor3f(colour->r, colour->g, colour->b);
  glBegin(GL_QUADS);
  glVertex2f(r.min.x, r.min.y);
  glVertex2f(r.max.x, r.min.y);
  glVertex2f(r.max.x, r.max.y);
  glVertex2f(r.min.x, r.max.y);
  glEnd();
  glDepthMask(GL_TRUE);
}

void OpenGLGUIDrawC::begin() {
  if (!owner_) return;
  // Asked for at each call, since the device answers with the bound buffer's viewport while a
  // buffer is bound.
  auto* viewport = static_cast<ViewportInterfaceC*>(owner_->query_interface(VIEWPORT_SUPERCLASS_ID));
  if (!viewport) return;
  const RectC l = *viewport->get_layout_rect();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // GL refuses a projection with equal planes; the identity then stays, and coordinates run from
  // -1 to 1.
  if (l.min.x != l.max.x && l.min.y != l.max.y) gluOrtho2D(l.min.x, l.max.x, l.min.y, l.max.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
}

void OpenGLGUIDrawC::end() {}

void OpenGLGUIDrawC::set_font(FontHandleT) {
  // The lists are built once; a failed glGenLists leaves font_base_ at 0, so a later call tries
  // again.
  if (font_base_ != 0) return;
  const GLuint base = glGenLists(font_glyphs);
  if (base == 0) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Each glyph row is one byte in bottom_up; GL's default alignment of 4 would step four bytes per
  // row and read past the array.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (int code = 0; code < font_glyphs; ++code) {
    const uint8_t* rows = platform::glyph_rows(static_cast<uint8_t>(code));
    GLubyte bottom_up[platform::glyph_height];
    // glBitmap takes the bottom row first, so the rows are copied in reverse.
    for (int r = 0; r < platform::glyph_height; ++r) bottom_up[r] = rows[platform::glyph_height - 1 - r];
    glNewList(base + code, GL_COMPILE);
    // The list keeps its own copy of the bits. Its x move of one glyph width places the next
    // character to the right.
    glBitmap(platform::glyph_width, platform::glyph_height, 0, 0, platform::glyph_width, 0, bottom_up);
    glEndList();
  }
  glPopClientAttrib();
  font_base_ = base;
}

void OpenGLGUIDrawC::draw_text(const Vector2C* position, const char* text) {
  if (font_base_ == 0 || !position || !text) return;
  // The raster position takes the current colour here, so set_color must come first. A start point
  // outside the view makes it invalid, and none of the text is drawn.
  glRasterPos2f(position->x, position->y);
  glListBase(font_base_);
  // Each byte is added to the list base: 'A' (65) calls font_base_ + 65. Unsigned bytes keep codes
  // above 127 within the 256 lists.
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}

void OpenGLGUIDrawC::set_color(const ColorC* colour) {
  if (colour) glColor4f(colour->r, colour->g, colour->b, colour->a);
}

void OpenGLGUIDrawC::set_point_size(float size) { glPointSize(opengl::drawn_point_size(size)); }

void OpenGLGUIDrawC::draw_line(const Vector2C* from, const Vector2C* to) {
  if (!from || !to) return;
  glBegin(GL_LINES);
  vertex(*from);
  vertex(*to);
  glEnd();
}

void OpenGLGUIDrawC::draw_point(const Vector2C* point) {
  if (!point) return;
  glBegin(GL_POINTS);
  vertex(*point);
  glEnd();
}

void OpenGLGUIDrawC::draw_grid(float width, float height, float spacing) {
  const std::vector<Vector2C> points = grid_points(width, height, spacing);
  if (points.empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(1);
  glBegin(GL_POINTS);
  for (const Vector2C& p : points) vertex(p);
  glEnd();
  glDisable(GL_BLEND);
}

void OpenGLGUIDrawC::draw_selection_box(const Vector2C* min, const Vector2C* max) {
  if (!min || !max) return;
  // The pattern's bits alternate, one pixel drawn and one skipped.
  glLineStipple(1, 0x5555);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  // Inverts what lies beneath, so the outline shows on any picture.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  // The blend multiplies this colour by one minus the colour beneath, so it must be white for a
  // true inverse: 0.2 becomes 0.8.
  glColor3ub(255, 255, 255);
  line_loop(*min, *max);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_BLEND);
}

void OpenGLGUIDrawC::draw_box(const Vector2C* min, const Vector2C* max) {
  if (min && max) line_loop(*min, *max);
}

void OpenGLGUIDrawC::draw_circle(const Vector2C* centre, float radius) {
  if (!centre) return;
  const std::vector<Vector2C> p = circle_points(*centre, radius);
  // Points eight apart are opposite, so these two lines are diameters at 45 degrees to the axes,
  // crossing at the centre.
  glBegin(GL_LINES);
  vertex(p[2]);
  vertex(p[10]);
  vertex(p[6]);
  vertex(p[14]);
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (const Vector2C& q : p) vertex(q);
  glEnd();
}
