// Layout mappings, projections, grids and texts, computed without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/opengl/opengl_device.h"
#include "devices/opengl/opengl_gui_draw.h"
#include "devices/opengl/opengl_viewport.h"
#include "engine/classes/class_ids.h"
#include "platform/message_box.h"
#include "tests/support/released.h"

namespace {

using platform::DisplayMode;

// The recorder lambda captures this, so a log must stay where it was constructed until its
// destructor takes the recorder away. A copy would be worse than useless: its own destructor would
// end the recording of the first.
struct BoxLog {
  BoxLog() {
    platform::set_message_box_recorder([this](const char* caption, const char* text, platform::BoxIcon) {
      boxes.push_back(std::string(caption) + "|" + text);
    });
  }
  ~BoxLog() { platform::set_message_box_recorder(nullptr); }
  std::vector<std::string> boxes;
};

RectC rect(float x0, float y0, float x1, float y1) { return RectC(Vector2C(x0, y0), Vector2C(x1, y1)); }

// Viewports are released, never deleted. Layout and viewport rectangle as the player sets them.
test_support::Released<OpenGLViewportC> viewport(const RectC& layout, int w, int h) {
  test_support::Released<OpenGLViewportC> v(new OpenGLViewportC());
  v->set_layout_rect(layout);
  v->set_viewport_rect(layout);
  // With the window at position (0, 0), the pixel results of the mappings and scissor boxes carry
  // no offset unless a test moves the window later.
  v->set_window(0, 0, w, h);
  return v;
}

// EXPECT_FLOAT_EQ allows a few units in the last place and does not stop the test, so one bad
// rectangle reports each wrong corner.
void expect_rect(const RectC& r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.min.x, x0);
  EXPECT_FLOAT_EQ(r.min.y, y0);
  EXPECT_FLOAT_EQ(r.max.x, x1);
  EXPECT_FLOAT_EQ(r.max.y, y1);
}

// Two layers are checked with one table: find_display_mode answers an index or -1, and
// find_fullscreen_mode turns that into a bool, a filled mode and, on failure, one message box. For
// 800x600x16 entry 0 is too small and entry 1 (1024x768x16) is the first large enough.
TEST(ModeSearch, FirstSufficientModeWithExactDepth) {
  const std::vector<DisplayMode> listed = {{640, 480, 16}, {1024, 768, 16}, {800, 600, 32}};
  struct Case {
    int w, h, bpp, index;
  } cases[] = {
      {800, 600, 16, 1},    // first sufficient, not the closest (800x600x32 differs in depth)
      {640, 480, 16, 0},    // mode 0 takes part
      {800, 600, 32, 2},    // bits must match exactly
      {1024, 768, 24, -1},  // no mode of that depth
      {1280, 1024, 16, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bpp));
    EXPECT_EQ(platform::find_display_mode(listed, c.w, c.h, c.bpp), c.index);
    // A new log for each case starts its box count at zero, so the check for exactly one box is
    // not spoilt by an earlier failure.
    BoxLog log;
    DisplayMode found;
    EXPECT_EQ(find_fullscreen_mode(listed, c.w, c.h, c.bpp, &found), c.index >= 0);
    if (c.index >= 0) {
      EXPECT_EQ(found.width, listed[c.index].width);
      EXPECT_TRUE(log.boxes.empty());
    } else {
      // An assertion rather than an expectation, since the next line indexes the first box.
      ASSERT_EQ(log.boxes.size(), 1u);
      EXPECT_EQ(log.boxes[0], "Error!|Could not find proper display settigs for fullscreen display.");
    }
  }
}

// The fitted rectangle contains the whole layout and takes the window's aspect. For 800x400 the
// aspect is 2, so a height of 480 needs a width of 960; the extra 320 is split into 160 on each
// side, giving -160 to 800. For 640x960 a width of 640 needs a height of 960, so 240 is added
// below and above.
TEST(LayoutFit, WindowAspectPutsBarsOnTwoSides) {
  struct Case {
    int w, h;
    float x0, y0, x1, y1;
  } cases[] = {
      {800, 400, -160, 0, 800, 480},  // wider window: bars left and right
      {640, 960, 0, -240, 640, 720},  // taller window: bars top and bottom
      {800, 600, 0, 0, 640, 480},     // same aspect: the layout itself
  };
  for (const Case& c : cases) {
    RectC out;
    ASSERT_TRUE(fit_layout_rect(rect(0, 0, 640, 480), c.w, c.h, &out));
    expect_rect(out, c.x0, c.y0, c.x1, c.y1);
  }
}

// On a zero or negative window side, or a rectangle without area, the function answers false and
// must not touch the output. The values 1, 2, 3, 4 match none of the inputs, so a stray write
// shows.
TEST(LayoutFit, ZeroSizeOrDegenerateRectangleKeepsTheLayout) {
  const RectC keep = rect(1, 2, 3, 4);
  struct Case {
    RectC viewport;
    int w, h;
  } cases[] = {{rect(0, 0, 640, 480), 800, 0}, {rect(0, 0, 640, 480), 0, 600}, {rect(0, 0, 640, 480), -5, 600},
               {rect(0, 0, 0, 0), 800, 600},   {rect(0, 0, 640, 0), 800, 600}};
  for (const Case& c : cases) {
    RectC out = keep;
    EXPECT_FALSE(fit_layout_rect(c.viewport, c.w, c.h, &out));
    expect_rect(out, 1, 2, 3, 4);
  }
}

// Both axes scale by 800 / 640 = 600 / 480 = 1.25. The holder is const but the viewport behind it
// is not; tests may change it, because the framework builds a new fixture for each test.
class ViewportTest : public ::testing::Test {
 protected:
  // 800x600 window over the layout (0, 0)-(640, 480).
  const test_support::Released<OpenGLViewportC> vp = viewport(rect(0, 0, 640, 480), 800, 600);
};

// Points take both scale and origin, 320 * 1.25 = 400, while the delta functions only scale. With
// the layout's corner at (0, 0) the two look alike; the shifted layout at the end is what brings
// the origin into play.
TEST_F(ViewportTest, MappingsBetweenLayoutAndPixels) {
  const Vector2C c = vp->layout_to_client(Vector2C(320, 240));
  EXPECT_FLOAT_EQ(c.x, 400);
  EXPECT_FLOAT_EQ(c.y, 300);
  const Vector2C l = vp->client_to_layout(Vector2C(400, 300));
  EXPECT_FLOAT_EQ(l.x, 320);
  EXPECT_FLOAT_EQ(l.y, 240);
  const Vector2C d = vp->delta_layout_to_client(Vector2C(64, 48));
  EXPECT_FLOAT_EQ(d.x, 80);
  EXPECT_FLOAT_EQ(d.y, 60);
  const Vector2C e = vp->delta_client_to_layout(Vector2C(80, 60));
  EXPECT_FLOAT_EQ(e.x, 64);
  EXPECT_FLOAT_EQ(e.y, 48);
  // The layout's min corner sits on the lower-left pixel.
  vp->set_layout_rect(rect(-160, 0, 800, 480));
  EXPECT_FLOAT_EQ(vp->layout_to_client(Vector2C(-160, 0)).x, 0);
}

// Boxes are worked out in layout units, clipped, then scaled by 1.25. In the partly outside case x
// runs from 0 to 100 and y from 400 to 480 after clipping, so the box starts at (0, 500) and
// measures 125 by 100.
TEST_F(ViewportTest, ScissorBoxIsClippedAndRounded) {
  struct Case {
    RectC r;
    ScissorBoxS box;
  } cases[] = {
      {rect(100, 100, 200, 200), {125, 125, 125, 125}},
      {rect(10.2f, 10.2f, 20.6f, 20.6f), {13, 13, 13, 13}},  // 12.75 -> 13, 13.0 -> 13
      {rect(-50, 400, 100, 600), {0, 500, 125, 100}},        // partly outside: clipped to the viewport
      {rect(700, 100, 900, 200), {800, 125, 0, 125}},        // wholly outside: zero width on the edge
      {rect(200, 200, 100, 100), {125, 125, 125, 125}},      // inverted: normalised first
  };
  for (const Case& c : cases) {
    const ScissorBoxS b = vp->scissor_for(c.r);
    EXPECT_EQ(b.x, c.box.x);
    EXPECT_EQ(b.y, c.box.y);
    EXPECT_EQ(b.width, c.box.width);
    EXPECT_EQ(b.height, c.box.height);
  }
  vp->set_window(7, 9, 800, 600);  // the window position is added
  EXPECT_EQ(vp->scissor_for(rect(0, 0, 10, 10)).x, 7);
  EXPECT_EQ(vp->scissor_for(rect(0, 0, 10, 10)).y, 9);
}

// The values after the rectangle are left, right, top, bottom, in that order, and the rectangle's
// lower y edge gets the bottom value. The stored planes belong to the whole layout, not to the
// rectangle.
TEST_F(ViewportTest, OrthoPlanesMapTheRectangleToTheGivenValues) {
  vp->compute_ortho(rect(0, 0, 640, 480), -1, 1, 1, -1, -1, 1);
  EXPECT_EQ(vp->projection_kind(), PROJECTION_ORTHO);
  EXPECT_DOUBLE_EQ(vp->planes().left, -1);
  EXPECT_DOUBLE_EQ(vp->planes().right, 1);
  EXPECT_DOUBLE_EQ(vp->planes().bottom, -1);
  EXPECT_DOUBLE_EQ(vp->planes().top, 1);
  // A sub-rectangle: the whole layout extends the planes linearly.
  vp->compute_ortho(rect(100, 100, 200, 200), 0, 1, 1, 0, -1, 1);
  // The rectangle spans 100 units for a plane distance of 1. The layout reaches 100 units further
  // left, so left is 0 - 1, and 440 units further right, so right is 1 + 4.4.
  EXPECT_DOUBLE_EQ(vp->planes().left, -1);
  EXPECT_DOUBLE_EQ(vp->planes().right, 1 + 440 / 100.0);
  EXPECT_DOUBLE_EQ(vp->planes().bottom, -1);
  EXPECT_DOUBLE_EQ(vp->planes().top, 1 + 280 / 100.0);
  // The scissor box follows the rectangle passed in, not the extended planes: 100 * 1.25 = 125.
  EXPECT_EQ(vp->scissor().x, 125);
  EXPECT_EQ(vp->scissor().width, 125);
}

// A 90 degree angle at near distance 1 gives a half width of tan 45 = 1. The expected 0.99875 is
// 799 / 800 of that, one pixel short of the full width, and the half height follows from the 800
// to 600 aspect.
TEST(ViewportPerspective, FrustumCentredOnTheRectangle) {
  const test_support::Released<OpenGLViewportC> vp = viewport(rect(0, 0, 800, 600), 800, 600);
  vp->compute_perspective(rect(0, 0, 800, 600), 90, 1, 1, 100);
  const ProjectionPlanesS& p = vp->planes();
  EXPECT_EQ(vp->projection_kind(), PROJECTION_PERSPECTIVE);
  const double m = (p.right - p.left) / 2;
  EXPECT_NEAR(m, 0.99875, 1e-6);
  // Centred within half a pixel: an offset of at most M / (W - 1).
  EXPECT_LE(std::fabs((p.right + p.left) / 2), m / 799 * (1 + 1e-9));
  EXPECT_LE(std::fabs((p.top + p.bottom) / 2), (p.top - p.bottom) / 2 / 599 * (1 + 1e-9));
  EXPECT_NEAR((p.top - p.bottom) / 2, m * 600 / 800, 1e-6);
  EXPECT_DOUBLE_EQ(p.znear, 1);
  EXPECT_DOUBLE_EQ(p.zfar, 100);
}

// Each window or layout here lacks a usable extent on some axis: one pixel wide, zero high, a
// layout of no width, or nothing at all. The viewport must then map to zero instead of dividing by
// zero.
TEST(ViewportDegenerate, ScalesZeroAndEveryValueFinite) {
  struct Case {
    RectC layout;
    int w, h;
  } windows[] = {{rect(0, 0, 640, 480), 1, 600}, {rect(0, 0, 640, 480), 800, 0}, {rect(0, 0, 0, 480), 800, 600},
                 {rect(5, 5, 5, 5), 0, 0}};
  const RectC rects[] = {rect(0, 0, 0, 0), rect(10, 10, 10, 50), rect(0, 0, 640, 480)};
  for (const Case& c : windows) {
    const test_support::Released<OpenGLViewportC> vp = viewport(c.layout, c.w, c.h);
    const Vector2C mapped = vp->layout_to_client(Vector2C(100, 100));
    // This holds for the 800x0 window too, whose width alone would be usable: one bad axis is
    // enough to zero the x mapping. The way back then lands on the layout's min corner.
    EXPECT_EQ(mapped.x, 0);
    EXPECT_EQ(vp->client_to_layout(Vector2C(3, 3)).x, c.layout.min.x);
    for (const RectC& r : rects) {
      vp->compute_ortho(r, -1, 1, 1, -1, -1, 1);
      vp->compute_perspective(r, 60, 1, 1, 10);
      vp->compute_pixel_ortho(r, -1, 1);
      const ProjectionPlanesS& p = vp->planes();
      // Checked after the three calls on the planes they leave behind; an infinity or NaN would
      // otherwise travel on into the projection.
      for (double v : {p.left, p.right, p.bottom, p.top, p.znear, p.zfar}) EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(vp->scissor().width, 0);
      EXPECT_GE(vp->scissor().height, 0);
    }
  }
}

// The first call sets known planes, and the later calls have to be refused. The zero-width
// rectangle keeps right at 2 instead of 5 but empties the scissor box; the 1x1 window then makes
// the perspective call keep both the planes and the ortho kind.
TEST(ViewportDegenerate, DegenerateRectangleKeepsPlanesAndEmptiesTheScissorBox) {
  const test_support::Released<OpenGLViewportC> vp = viewport(rect(0, 0, 640, 480), 640, 480);
  vp->compute_ortho(rect(0, 0, 640, 480), 0, 2, 2, 0, -1, 1);
  vp->compute_ortho(rect(10, 10, 10, 20), -5, 5, 5, -5, -1, 1);
  EXPECT_DOUBLE_EQ(vp->planes().right, 2);
  EXPECT_EQ(vp->scissor().width, 0);
  EXPECT_EQ(vp->scissor().height, 0);
  vp->set_window(0, 0, 1, 1);
  vp->compute_perspective(rect(0, 0, 640, 480), 90, 1, 1, 10);
  EXPECT_EQ(vp->projection_kind(), PROJECTION_ORTHO);
  EXPECT_DOUBLE_EQ(vp->planes().right, 2);
}

// Points sit where inner grid lines cross. 100 / 30 gives three whole cells, so the inner lines
// are at 30 and 60; 90 closes the third cell and is left out. The order is by x first, then by y.
TEST(GuiDrawGeometry, GridPointsStayInside) {
  const std::vector<Vector2C> g = grid_points(100, 100, 30);
  ASSERT_EQ(g.size(), 4u);
  const float expected[4][2] = {{30, 30}, {30, 60}, {60, 30}, {60, 60}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(g[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(g[i].y, expected[i][1]);
  }
  EXPECT_TRUE(grid_points(100, 100, 0).empty());
  EXPECT_TRUE(grid_points(100, 100, -3).empty());
  EXPECT_TRUE(grid_points(100, 40, 30).empty());  // one row: no inner point
  // Wild counts are capped.
  EXPECT_EQ(grid_points(1e30f, 3e-30f, 1e-30f).size(), size_t(max_grid_side - 1) * 2);
}

// Sixteen points are 22.5 degrees apart, so index 4 is a quarter turn. Starting at (10, 20 + 5)
// and reaching (15, 20) means clockwise with y pointing up.
TEST(GuiDrawGeometry, CircleStartsStraightUp) {
  const std::vector<Vector2C> c = circle_points(Vector2C(10, 20), 5);
  ASSERT_EQ(c.size(), 16u);
  EXPECT_NEAR(c[0].x, 10, 1e-5);
  EXPECT_NEAR(c[0].y, 25, 1e-5);
  EXPECT_NEAR(c[4].x, 15, 1e-5);  // a quarter turn clockwise
  EXPECT_NEAR(c[4].y, 20, 1e-5);
}

// Spaces in the extension list become line breaks, with none after the last name. Null strings
// count as empty, and the headings stay.
TEST(ConfigureText, ExtensionsOneALine) {
  EXPECT_EQ(gl_info_text("V", "R", "1.5", "GL_A GL_B"),
            "VENDOR:\r\nV\r\n\r\nRENDERER:\r\nR\r\n\r\nVERSION:\r\n1.5\r\n\r\nEXTENSIONS:\r\nGL_A\r\nGL_B");
  EXPECT_EQ(gl_info_text(nullptr, nullptr, nullptr, nullptr),
            "VENDOR:\r\n\r\n\r\nRENDERER:\r\n\r\n\r\nVERSION:\r\n\r\n\r\nEXTENSIONS:\r\n");
}

// With no required devices the descriptor still answers index 0 with a pointer to a zero id,
// whereas extension(0) is null. The created block is given up with release, not delete.
TEST(Descriptor, AnswersOfTheDriver) {
  PluginClass::ClassDescC* d = opengl_device_desc();
  EXPECT_EQ(d->class_type(), 3);
  EXPECT_EQ(d->class_id(), ClassIdC(0, 10000));
  EXPECT_EQ(d->super_class_id(), SuperClassIdC(0x3000001));
  EXPECT_STREQ(d->name(), "OpenGL Device Driver");
  EXPECT_STREQ(d->description(), "OpenGL Device Driver");
  EXPECT_STREQ(d->help_file(), "res://OpenGLDeviceHelp.html");
  EXPECT_EQ(d->extension_count(), 0);
  EXPECT_EQ(d->extension(0), nullptr);
  EXPECT_EQ(d->required_device_count(), 0);
  EXPECT_EQ(*d->required_device(0), ClassIdC(0, 0));
  DataBlockC* made = d->create();
  auto* device = static_cast<DeviceInterfaceC*>(made);
  EXPECT_EQ(device->get_class_id(), ClassIdC(0, 10000));
  EXPECT_TRUE(device->is_graphics_device());
  made->release();
}

}  // namespace
