// The device, its viewport and 2D drawing on Mesa's software renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "devices/opengl/opengl_gui_draw.h"
#include "engine/devices/finish_interface.h"
#include "tests/support/gl_device.h"
#include "platform/bitmap_font.h"
#include "platform/debug.h"
#include "platform/device_window.h"
#include "platform/display_modes.h"
#include "platform/message_box.h"
#include "platform/thread.h"

// Opens device windows on a real X display and checks them from outside and inside: pixels read
// back from GL, sizes and mapping reported by X tools, and messages left in the platform queue.
// Most tests open a device, activate it, draw and read back before anything is swapped. Layout
// checks compare the viewport with hand-worked numbers, since a layout is fitted whole into the
// window and the spare room is split between both sides. The event tests send keys, close requests
// and size changes from other processes, and therefore pump and wait instead of expecting an
// immediate result.
bool send_close_request(uint64_t window);

namespace {

int title_number(OpenGLDeviceC* device) {
  // Stays -1 if the title does not match, since sscanf then leaves it alone. Two unmatched titles
  // would fail the test as well, because -1 is not -1 + 1.
  int n = -1;
  std::sscanf(device->device_window()->title().c_str(), "Vindrake Player %d", &n);
  return n;
}

// Runs first in its own process (see CMakeLists.txt), where the first window is number 0.
TEST(DeviceTitles, CountWindowsThatOpened) {
  Released<OpenGLDeviceC> a(new OpenGLDeviceC());
  Released<OpenGLDeviceC> b(new OpenGLDeviceC());
  Released<OpenGLDeviceC> failed(new OpenGLDeviceC());
  // Capturing starts before the first window opens, because the class line is expected at the very
  // start of the text.
  platform::DebugCapture debug;
  ASSERT_TRUE(open_device(a.get(), WINDOW_OVERLAPPED, 64, 48, 64, 48));
  EXPECT_FALSE(open_device(failed.get(), WINDOW_OVERLAPPED, 0, 48, 64, 48));  // a failed init takes no number
  ASSERT_TRUE(open_device(b.get(), WINDOW_OVERLAPPED, 64, 48, 64, 48));
  const int first = title_number(a.get());
  EXPECT_EQ(title_number(b.get()), first + 1);
  // The numbers run on through the whole process, so exact titles hold only when this suite runs
  // alone. Otherwise just the step of one between the two windows is checked.
  if (::testing::GTEST_FLAG(filter) == "DeviceTitles.*") {
    EXPECT_EQ(a->device_window()->title(), "Vindrake Player 0");
    EXPECT_EQ(b->device_window()->title(), "Vindrake Player 1");
    EXPECT_EQ(debug.text().find("class ok\n"), 0u);
  }
}

TEST(DeviceInit, FailuresLeaveNoWindow) {
  struct Case {
    const char* what;
    int type, width, height;
  } cases[] = {
      {"child without a parent", 1, 640, 480},
      {"child, second kind, without a parent", 4, 640, 480},
      {"zero width", 2, 0, 480},
      {"negative height", 2, 640, -1},
      {"oversized", 2, 100000, 480},
      {"fullscreen zero size", 3, 0, 0},
      {"fullscreen oversized", 3, 640, 1 << 30},
  };
  // Takes the message boxes that a refused open may raise, so none waits for a click. It is
  // removed after the loop so that later tests get the normal behaviour.
  platform::set_message_box_recorder([](const char*, const char*, platform::BoxIcon) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Released<OpenGLDeviceC> device(new OpenGLDeviceC());
    EXPECT_FALSE(open_device(device.get(), c.type, c.width, c.height, 640, 480));
    EXPECT_EQ(device->get_window(), nullptr);
  }
  platform::set_message_box_recorder(nullptr);
}

TEST(DeviceInit, ContextFailureDestroysTheHalfMadeWindow) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  // The switch is global, so it is turned off straight after the one open that has to fail.
  platform::inject_context_failure(true);
  EXPECT_FALSE(open_device(device.get(), WINDOW_OVERLAPPED, 320, 240, 320, 240));
  platform::inject_context_failure(false);
  EXPECT_EQ(device->get_window(), nullptr);
  // The device can still be opened afterwards.
  EXPECT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 320, 240, 320, 240));
  EXPECT_NE(device->get_window(), nullptr);
}

TEST(DeviceInit, OverlappedWindowHasTheClientSizeAsked) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 800, 400, 640, 480));
  int w = 0, h = 0;
  device->device_window()->client_size(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 400);
  ViewportInterfaceC* vp = viewport_of(device.get());
  EXPECT_EQ(vp->get_width(), 800);
  EXPECT_EQ(vp->get_height(), 400);
  // The smaller scale wins: 800/640 = 1.25 against 400/480 = 0.833. At 0.833 the 800 pixels show
  // 960 layout units, 320 more than the layout has, and half of them go to each side: -160 to 800.
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->min.x, -160);
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->max.x, 800);
  // No preceding set_fullscreen: nothing to restore.
  EXPECT_FALSE(device->set_windowed());
  EXPECT_EQ(vp->get_width(), 800);
}

TEST(DeviceDraw, ClearCoversTheWindowWhateverTheScissorBox) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 320, 240, 320, 240));
  device->activate();
  const RectC small(Vector2C(10, 10), Vector2C(20, 20));
  // Leaves a small scissor box around (10, 10) to (20, 20). glClear obeys the scissor, so a plain
  // clear would colour that box alone.
  viewport_of(device.get())->set_ortho(&small, 0, 1, 1, 0, -1, 1);
  const ColorC red(1, 0, 0, 1);
  device->clear(1, &red, 1, 0);
  // The clear has to get round the scissor box and still leave the test switched on for the
  // drawing that follows.
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // Two opposite corners, a point near the bottom edge and one inside the small box.
  for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {160, 5}, {15, 15}}) EXPECT_TRUE(near_rgb(read_rgb(x, y), kRed));
}

TEST(DeviceDraw, OrthoShowsTheLayoutOnlyInsideTheRoundedBox) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 800, 600, 640, 480));
  device->activate();
  const ColorC black(0, 0, 0, 1);
  device->clear(15, &black, 1, 0);
  const RectC r(Vector2C(100, 100), Vector2C(200, 200));
  // The cast is needed for planes(), which is called on the OpenGL viewport class and not on the
  // interface.
  auto* vp = static_cast<OpenGLViewportC*>(viewport_of(device.get()));
  vp->set_ortho(&r, 0, 1, 1, 0, -1, 1);
  const ProjectionPlanesS p = vp->planes();
  glColor3f(1, 0, 0);
  // Fills the whole projected area, so the edges found below are those of the box and not those of
  // the quad. The scale is 600/480 = 1.25, which takes 100 to 125 and 200 to 250.
  quad(float(p.left), float(p.bottom), float(p.right), float(p.top));
  // The box is (125, 125) with 125 x 125 pixels.
  for (auto [x, y] : {std::pair{125, 125}, {249, 249}, {125, 249}, {180, 180}})
    EXPECT_TRUE(near_rgb(read_rgb(x, y), kRed)) << x << "," << y;
  // Points one pixel outside the left, right, lower and upper edges, where 250 is the first column
  // or row past the box, and two window corners.
  for (auto [x, y] : {std::pair{124, 180}, {250, 180}, {180, 124}, {180, 250}, {0, 0}, {799, 599}})
    EXPECT_TRUE(near_rgb(read_rgb(x, y), kBlack)) << x << "," << y;
}

// The finish draws what is queued and shows nothing: the frame stays in the
// back buffer, unswapped. Without a window there is nothing to finish.
TEST(DeviceDraw, FinishKeepsTheFrameInTheBackBuffer) {
  Released<OpenGLDeviceC> closed(new OpenGLDeviceC());
  // The finish interface is available even from a device that was never opened; calling it must
  // then simply return.
  DeviceInterfaceC* finish = closed->query_interface(FINISH_SUPERCLASS_ID);
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->get_super_class_id(), FINISH_SUPERCLASS_ID);
  finish_drawing(*closed);

  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 64, 48, 64, 48));
  device->activate();
  device->begin_frame();
  const ColorC red(1, 0, 0, 1);
  device->clear(15, &red, 1, 0);
  device->begin_draw();
  device->end_draw();
  device->end_frame();
  // No flush comes before this, so the frame has been queued but not swapped.
  finish_drawing(*device);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Reads from the back buffer explicitly. Had the finish swapped, the content there would be
  // undefined.
  glReadBuffer(GL_BACK);
  for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {32, 24}}) EXPECT_TRUE(near_rgb(read_rgb(x, y), kRed)) << x << "," << y;
}

TEST(DeviceDraw, BeginAndEndDrawRestoreTheState) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 64, 64, 64, 64));
  device->activate();
  device->begin_draw();
  // Changes an enable flag, a write mask, the matrix mode and a matrix; end_draw has to undo all
  // four.
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glMatrixMode(GL_PROJECTION);
  glTranslatef(1, 2, 3);
  device->end_draw();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Starts as false, so the check passes only if the query really reports that depth writing is
  // on.
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // GL stores matrices by column, so element 12 is the x translation; the translate above would
  // have moved it by 1 on an identity matrix.
  EXPECT_FLOAT_EQ(m[12], 0);  // the translation went with the pop
}

TEST(DeviceDraw, TextureMadeInOneWindowDrawsInAnother) {
  Released<OpenGLDeviceC> first(new OpenGLDeviceC());
  Released<OpenGLDeviceC> second(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(first.get(), WINDOW_OVERLAPPED, 64, 64, 64, 64));
  ASSERT_TRUE(open_device(second.get(), WINDOW_OVERLAPPED, 64, 64, 64, 64));
  // The texture is created while the first window's context is current and later used in the
  // second's, which works only if the two share objects.
  first->activate();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t blue[4 * 3] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
  // A row here is 2 * 3 = 6 bytes, but GL's default alignment of 4 would step 8 bytes from row to
  // row and read past the array.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, blue);
  // The default minifying filter wants mipmaps; without them the texture would be incomplete and
  // would not be drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // Makes sure the upload has completed before another context uses the texture.
  glFinish();

  auto draw_in_second = [&]() {
    second->activate();
    const ColorC black(0, 0, 0, 1);
    // Clears away the blue of the previous call, so the second check cannot pass on old pixels.
    second->clear(1, &black, 1, 0);
    auto* gui = static_cast<GUIDrawInterfaceC*>(second->query_interface(GUIDRAW_SUPERCLASS_ID));
    gui->begin();
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    quad(0, 0, 64, 64);
    glDisable(GL_TEXTURE_2D);
    return read_rgb(32, 32);
  };
  EXPECT_TRUE(near_rgb(draw_in_second(), kBlue));
  // Shared objects live as long as a context of the group does, so the texture must survive the
  // window it was made in.
  first->destroy();
  EXPECT_EQ(first->get_window(), nullptr);
  EXPECT_TRUE(near_rgb(draw_in_second(), kBlue));
  // Runs with the second context current, left so by the lambda; the first one no longer exists.
  glDeleteTextures(1, &texture);
}

TEST(DeviceDraw, FullscreenTakesTheFoundModeAndFillsIt) {
  const std::vector<platform::DisplayMode> modes = platform::list_display_modes();
  const platform::DisplayMode desktop = platform::desktop_display_mode();
  // The mode found need not be the size asked for: on an 800x600 screen the request for 640x480
  // ends up at 800x600, as the checks below show.
  const int index = platform::find_display_mode(modes, 640, 480, desktop.bits_per_pixel);
  ASSERT_GE(index, 0);
  const platform::DisplayMode mode = modes[index];
  const char* screen = std::getenv("QB_XVFB_SCREEN");
  // The exact numbers are known only for this screen setting; on others the test just compares the
  // device with the mode that was found.
  if (screen && std::string(screen) == "800x600x24") {
    EXPECT_EQ(desktop.width, 800);
    EXPECT_EQ(desktop.bits_per_pixel, 24);
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 600);
  }
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_FULLSCREEN, 640, 480, 640, 480));
  ViewportInterfaceC* vp = viewport_of(device.get());
  // The viewport follows the real mode, not the 640x480 that was requested.
  EXPECT_EQ(vp->get_width(), mode.width);
  EXPECT_EQ(vp->get_height(), mode.height);
  int w = 0, h = 0;
  device->device_window()->client_size(&w, &h);
  EXPECT_EQ(w, mode.width);
  EXPECT_EQ(h, mode.height);

  device->activate();
  const ColorC black(0, 0, 0, 1);
  device->clear(15, &black, 1, 0);
  auto* gui = static_cast<GUIDrawInterfaceC*>(device->query_interface(GUIDRAW_SUPERCLASS_ID));
  gui->begin();
  glColor3f(0, 1, 0);
  const RectC* layout = vp->get_layout_rect();
  // Covers the layout's full extent, so green near both opposite corners shows that the layout
  // reaches the edges of the screen.
  quad(layout->min.x, layout->min.y, layout->max.x, layout->max.y);
  EXPECT_TRUE(near_rgb(read_rgb(mode.width - 5, mode.height - 5), kGreen));
  EXPECT_TRUE(near_rgb(read_rgb(0, 0), kGreen));

  // A mode that does not exist: the box, false, and the window stays as it was.
  std::vector<std::string> boxes;
  platform::set_message_box_recorder(
      [&](const char* caption, const char* text, platform::BoxIcon) { boxes.push_back(std::string(caption) + text); });
  EXPECT_FALSE(device->set_fullscreen(100000, 100000, 0));
  // Must go before boxes leaves scope, since the recorder holds a reference to it.
  platform::set_message_box_recorder(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  // The refused change must not have touched the viewport.
  EXPECT_EQ(vp->get_width(), mode.width);
}

TEST(DeviceDraw, FullscreenAndBackRestoresTheWindow) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 320, 240, 640, 480));
  ViewportInterfaceC* vp = viewport_of(device.get());
  // Copied, so that the values from before the two changes can be compared at the end.
  const RectC before = *vp->get_layout_rect();
  ASSERT_TRUE(device->set_fullscreen(320, 240, 0));
  EXPECT_EQ(device->window_type(), 3);
  // Only a lower bound, because the chosen mode may be larger than 320x240.
  EXPECT_GE(vp->get_width(), 320);
  ASSERT_TRUE(device->set_windowed());
  EXPECT_EQ(device->window_type(), 2);
  EXPECT_EQ(vp->get_width(), 320);
  EXPECT_EQ(vp->get_height(), 240);
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->min.x, before.min.x);
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->max.y, before.max.y);
  EXPECT_FALSE(device->set_windowed());  // once only
}

TEST(DeviceDraw, TextDrawsExactlyItsGlyphs) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 64, 32, 64, 32));
  device->activate();
  auto* gui = static_cast<OpenGLGUIDrawC*>(device->query_interface(GUIDRAW_SUPERCLASS_ID));
  const ColorC black(0, 0, 0, 1), white(1, 1, 1, 1);
  const Vector2C at(10, 8);
  device->clear(1, &black, 1, 0);
  gui->begin();
  gui->set_color(&white);
  gui->draw_text(&at, "A");  // no font yet: nothing
  EXPECT_TRUE(near_rgb(read_rgb(14, 14), kBlack));
  EXPECT_EQ(gui->font_base(), 0u);

  gui->set_font(0);
  ASSERT_NE(gui->font_base(), 0u);
  gui->set_color(&white);
  // 0xFF is negative where char is signed, so its glyph appears only if the text is taken as
  // unsigned bytes.
  gui->draw_text(&at, "A\xFF");
  uint8_t pixels[32][64][3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 32, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  int mismatches = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      bool lit = false;
      const int gx = x - 10, gy = y - 8;
      // Two glyphs of 8x16 pixels side by side, with their lower left corner at (10, 8). Outside
      // this 16x16 area no pixel may be lit.
      if (gx >= 0 && gx < 16 && gy >= 0 && gy < 16) {
        const uint8_t code = gx < 8 ? 'A' : 0xFF;
        // Glyph rows run from the top down while GL counts pixels from the bottom up. Window row 8
        // therefore takes glyph row 15, and window row 23 takes row 0.
        const uint8_t row = platform::glyph_rows(code)[15 - gy];
        // The highest bit is the leftmost pixel. For x = 19, gx is 9, which is column 1 of the
        // second glyph and tests bit 0x40.
        lit = row & (0x80 >> (gx % 8));
      }
      // Compares the whole window, so a missing pixel and a stray one both count as mismatches.
      if ((pixels[y][x][0] > 127) != lit) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Pumps device events until the queue has a message or a few seconds passed.
int count_quit_messages() {
  platform::Message m;
  int count = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Ends at the first quit message or after three seconds, so a message that does not come fails
  // the caller's check instead of hanging the run.
  while (std::chrono::steady_clock::now() < end && count == 0) {
    platform::pump_device_events();
    while (platform::peek_message(&m))
      if (m.message == platform::device_quit_message) ++count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Anything more that arrives late counts too.
  for (int i = 0; i < 10; ++i) {
    platform::pump_device_events();
    while (platform::peek_message(&m))
      if (m.message == platform::device_quit_message) ++count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return count;
}

// Whether the X server maps the window, as xwininfo reads it.
bool window_mapped(uint64_t id) {
  // The pipeline's status is that of grep, so an id that xwininfo cannot find also comes out as
  // not mapped.
  const std::string command = "xwininfo -id " + std::to_string(id) + " | grep -q IsViewable";
  return std::system(command.c_str()) == 0;
}

// A windowed device's window shows with its first frame, drawn and finished
// (the frame the player drops before the music) or swapped: not while the
// textures and programs are still being made.
TEST(DeviceInit, WindowShowsWithItsFirstFrame) {
  for (const bool by_finish : {true, false}) {
    SCOPED_TRACE(by_finish ? "finish" : "swap");
    Released<OpenGLDeviceC> device(new OpenGLDeviceC());
    ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 64, 48, 64, 48));
    const uint64_t id = device->device_window()->native_id();
    // Opening alone must leave the window unmapped; only the first frame may show it.
    EXPECT_FALSE(window_mapped(id));
    const ColorC grey(0.5f, 0.5f, 0.5f, 1);
    device->clear(1, &grey, 1, 0);
    if (by_finish) {
      // A finish swaps nothing, yet as the end of the first frame it has to show the window just
      // as flush does.
      static_cast<FinishInterfaceC*>(device->query_interface(FINISH_SUPERCLASS_ID))->finish();
    } else {
      device->flush();
    }
    EXPECT_TRUE(window_mapped(id));
  }
}

TEST(DeviceEvents, EscapeAndCloseRequestAskToStopAndKeepTheWindow) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 200, 150, 200, 150));
  device->flush();  // the window shows with its first frame
  platform::current_thread_id();
  const uint64_t id = device->device_window()->native_id();
  ASSERT_NE(id, 0u);
  // About 200 ms for the events of the new window to come in, before the queue is emptied below.
  for (int i = 0; i < 10; ++i) {
    platform::pump_device_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  platform::Message m;
  // Throws away what is queued so far, so that the counts below start from zero.
  while (platform::peek_message(&m)) {
  }

  // SDL takes keyboard focus a moment after the server gives it; type only then.
  const std::string focus = "timeout 10 xdotool windowfocus --sync " + std::to_string(id);
  ASSERT_EQ(std::system(focus.c_str()), 0);
  for (int i = 0; i < 25; ++i) {
    platform::pump_device_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(std::system("timeout 10 xdotool key Escape"), 0);
  // Exactly one message for the key press. It only asks to stop: closing is left to the receiver,
  // so the window must still be open.
  EXPECT_EQ(count_quit_messages(), 1);
  EXPECT_TRUE(device->device_window()->is_open());

  // A close request takes the same route as Escape, and it can be sent at all only because the
  // window survived the first one.
  ASSERT_TRUE(send_close_request(id));
  EXPECT_EQ(count_quit_messages(), 1);
  EXPECT_TRUE(device->device_window()->is_open());
  EXPECT_NE(device->get_window(), nullptr);
}

TEST(DeviceEvents, SizeChangesRefitTheLayout) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 640, 480, 640, 480));
  const uint64_t id = device->device_window()->native_id();
  const std::string command = "xdotool windowsize " + std::to_string(id) + " 800 400";
  // The change comes from another process, so the device learns of it only through the events
  // pumped below.
  ASSERT_EQ(std::system(command.c_str()), 0);
  ViewportInterfaceC* vp = viewport_of(device.get());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Stops as soon as the viewport has followed; the time limit leaves a missed change to the
  // checks after the loop.
  while (std::chrono::steady_clock::now() < end && vp->get_width() != 800) {
    platform::pump_device_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(vp->get_width(), 800);
  EXPECT_EQ(vp->get_height(), 400);
  // The same fit as for a window opened at 800x400: the height decides the scale, and the 320
  // spare units are split into 160 on each side.
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->min.x, -160);
  EXPECT_FLOAT_EQ(vp->get_layout_rect()->max.x, 800);
}

}  // namespace
