// Device windows inside a host program's own X11 window (types 1 and 4), and
// the types that open no window at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/device_window.h"
#include "platform/thread.h"
#include "tests/devices/opengl/x11_host.h"
#include "tests/support/gl_device.h"

namespace {

// Opens devices as children of an X11 window that the test owns, and compares what the device
// reports with what the host sees as children, geometry and events. A child is opened with its
// rectangles set but no size, gets place and size from set_size, and then draws frames that show
// with flush. The tests also cover input passed on to the host, window types that open nothing,
// parent ids that name no window, and a parent that disappears while its child is drawing.
WindowHandleT handle_of(uint64_t id) { return reinterpret_cast<WindowHandleT>(static_cast<uintptr_t>(id)); }

// As a host opens a child: layout and viewport rectangles first, then init.
bool open_child(OpenGLDeviceC* device, uint64_t parent, int type = WINDOW_CHILD) {
  viewport_of(device)->set_layout_rect(layout_rect(320, 240));
  viewport_of(device)->set_viewport_rect(layout_rect(320, 240));
  // The width and height are passed as 0, so a child gets its real size from a later set_size. The
  // 77 is the id that child_id() hands back.
  return device->init(nullptr, handle_of(parent), 77, type, 0, 0, 0, nullptr);
}

void pump_for(int ms) {
  // Events from the X server arrive with a delay, so a single pump could miss them; the steady
  // clock keeps the wait right even if the system time changes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    platform::pump_device_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int quit_messages() {
  int count = 0;
  platform::Message m;
  // Takes all messages off the queue, not just the counted ones, so a call whose result is ignored
  // serves to empty it.
  while (platform::peek_message(&m))
    if (m.message == platform::device_quit_message) ++count;
  return count;
}

// One frame as the player draws it, cleared to the colour.
void draw_frame(OpenGLDeviceC* device, const ColorC& colour) {
  // The order matters: the context has to be current before anything draws. Flush is left to the
  // caller, so a test can read the back buffer first, as its content is undefined after a swap.
  device->activate();
  device->begin_frame();
  device->clear(15, &colour, 1.0f, 0);
  device->begin_draw();
  device->end_draw();
  device->end_frame();
}

struct Host : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(host.open(640, 480)); }
  // Outlives the devices in the test bodies, which are locals, so a child is normally released
  // before its parent.
  HostWindow host;
};

TEST_F(Host, ChildLivesInItsParentWhereSetSizePutsItAndDraws) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_child(device.get(), host.id()));
  EXPECT_EQ(device->child_id(), 77);
  const std::vector<uint64_t> children = host.children();
  // Fatal, because children[0] is read next.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], device->device_window()->native_id());
  EXPECT_EQ(device->device_window()->title(), "");

  device->set_size(10, 20, 320, 240);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(host.geometry(children[0], &x, &y, &w, &h));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);

  draw_frame(device.get(), ColorC(1, 0, 0, 1));
  EXPECT_TRUE(near_rgb(read_rgb(160, 120), kRed));
  // The last pixel of the 320x240 child shows that drawing covers the size given by set_size, not
  // the 0 passed at init.
  EXPECT_TRUE(near_rgb(read_rgb(319, 239), kRed));
  device->flush();
}

TEST_F(Host, SetSizeKeepsTheScaleAndTheLayoutCentred) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_child(device.get(), host.id()));
  ViewportInterfaceC* vp = viewport_of(device.get());
  device->set_size(0, 0, 320, 240);
  // Copied by value, since the pointer need not show the old rectangle after the next set_size.
  const RectC before = *vp->get_layout_rect();
  EXPECT_FLOAT_EQ(before.min.x, 0);
  EXPECT_FLOAT_EQ(before.max.x, 320);
  device->set_size(0, 0, 640, 480);
  const RectC after = *vp->get_layout_rect();
  EXPECT_EQ(vp->get_width(), 640);
  EXPECT_FLOAT_EQ((after.max.x - after.min.x) / 640, (before.max.x - before.min.x) / 320);
  EXPECT_FLOAT_EQ((after.max.y - after.min.y) / 480, (before.max.y - before.min.y) / 240);
  // The sum of the two edges is twice the centre, so equal sums mean that the centre stayed put: 0
  // + 320 before, -160 + 480 after.
  EXPECT_FLOAT_EQ(after.min.x + after.max.x, before.min.x + before.max.x);
  EXPECT_FLOAT_EQ(after.min.y + after.max.y, before.min.y + before.max.y);
  // One layout unit per pixel is kept, so 640x480 units spread around the centre (160, 120): 160 -
  // 320 = -160 on the left and 120 + 240 = 360 at the top.
  EXPECT_FLOAT_EQ(after.min.x, -160);
  EXPECT_FLOAT_EQ(after.max.y, 360);
}

TEST_F(Host, InputGoesOnToTheParentAndEscapeDoesNotStop) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_child(device.get(), host.id()));
  device->set_size(30, 40, 200, 150);
  // X gives keyboard focus only to a viewable window, so a frame is drawn and flushed before any
  // input is sent.
  draw_frame(device.get(), ColorC(0, 0, 1, 1));
  device->flush();
  const std::string child = std::to_string(device->device_window()->native_id());
  pump_for(100);
  // Drops the events and messages caused by opening the window, so that only the input below is
  // counted.
  host.take_events(0);
  quit_messages();

  ASSERT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + child).c_str()), 0);
  pump_for(100);
  // Two separate moves: the first gives the motion event checked below, the second adds the click.
  ASSERT_EQ(std::system(("timeout 10 xdotool mousemove --window " + child + " 5 7").c_str()), 0);
  ASSERT_EQ(std::system(("timeout 10 xdotool mousemove --window " + child + " 9 12 click 1").c_str()), 0);
  ASSERT_EQ(std::system("timeout 10 xdotool key a Escape"), 0);
  pump_for(300);
  const std::vector<HostWindow::Event> got = host.take_events(100);
  auto has = [&](HostWindow::Input kind) {
    // Only events marked synthetic count as passed on by the child; the host's ordinary events do
    // not.
    return std::any_of(got.begin(), got.end(), [&](const HostWindow::Event& e) { return e.kind == kind && e.synthetic; });
  };
  EXPECT_TRUE(has(HostWindow::Input::key_press));
  EXPECT_TRUE(has(HostWindow::Input::key_release));
  EXPECT_TRUE(has(HostWindow::Input::motion));
  EXPECT_TRUE(has(HostWindow::Input::button_press));
  EXPECT_TRUE(has(HostWindow::Input::button_release));
  EXPECT_TRUE(has(HostWindow::Input::enter));
  const auto motion = std::find_if(got.begin(), got.end(), [](const HostWindow::Event& e) {
    return e.kind == HostWindow::Input::motion && e.synthetic;
  });
  // A missing motion has already been reported above, so this only guards the dereference.
  if (motion != got.end()) {
    EXPECT_EQ(motion->x, 35);  // the child's 5 moved by its place at 30
    EXPECT_EQ(motion->y, 47);
  }
  // Escape is the host's to decide: the frame loop goes on.
  EXPECT_EQ(quit_messages(), 0);
  EXPECT_TRUE(device->device_window()->is_open());
}

TEST_F(Host, SecondChildKindIsMadeTheSameWay) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_child(device.get(), host.id(), WINDOW_CHILD_ALT));
  ASSERT_EQ(host.children().size(), 1u);
  EXPECT_EQ(device->window_type(), WINDOW_CHILD_ALT);
}

TEST_F(Host, OtherTypesOpenNoWindowAndSurviveFrames) {
  for (int type : {0, 5, -1, 99}) {
    SCOPED_TRACE(type);
    Released<OpenGLDeviceC> device(new OpenGLDeviceC());
    // Init succeeds for these types even though get_window stays null, so callers cannot take true
    // to mean that a window exists.
    EXPECT_TRUE(device->init(nullptr, handle_of(host.id()), 5, type, 320, 240, 0, nullptr));
    EXPECT_EQ(device->get_window(), nullptr);
    EXPECT_EQ(device->window_type(), type);
    EXPECT_TRUE(host.children().empty());
    // The usual frame calls, set_size and flush must all cope with the missing window.
    draw_frame(device.get(), ColorC(0, 1, 0, 1));
    device->set_size(0, 0, 100, 100);
    device->flush();
  }
}

TEST_F(Host, ParentsThatAreNoWindowsAreRefused) {
  HostWindow gone;
  ASSERT_TRUE(gone.open(64, 64));
  const uint64_t destroyed = gone.id();
  gone.destroy();
  // One id that is not in use and one whose window has been destroyed: neither can hold a child.
  for (uint64_t parent : {host.unused_id(), destroyed}) {
    Released<OpenGLDeviceC> device(new OpenGLDeviceC());
    EXPECT_FALSE(open_child(device.get(), parent));
    EXPECT_EQ(device->get_window(), nullptr);
  }
  EXPECT_TRUE(host.children().empty());
}

TEST_F(Host, ParentDestroyedUnderTheChildEndsItsFramesCleanly) {
  Released<OpenGLDeviceC> device(new OpenGLDeviceC());
  ASSERT_TRUE(open_child(device.get(), host.id()));
  device->set_size(0, 0, 160, 120);
  draw_frame(device.get(), ColorC(1, 1, 0, 1));
  device->flush();
  host.destroy();
  // X destroys child windows along with their parent, so this frame runs on a window that is
  // already gone. The loss is checked only after a frame and a flush have met it.
  draw_frame(device.get(), ColorC(0, 1, 1, 1));
  device->flush();
  EXPECT_TRUE(device->device_window()->is_lost());
  pump_for(50);
  // Destroy must also work when the server has already removed the window.
  device->destroy();
  EXPECT_EQ(device->get_window(), nullptr);
}

}  // namespace
