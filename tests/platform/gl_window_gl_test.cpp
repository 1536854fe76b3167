/*
 * Opens platform windows on the x11 video driver and checks that their context really draws: a
 * clear colour is read back from the middle of the picture, and a destroyed window counts as
 * closed and refuses to be made current. Hidden windows are then made one after another, each gone
 * before the next begins.
 */
#include "platform/gl_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(GlWindow, ClearsAndReadsBackOnX11) {
  platform::GlWindow window;
  platform::GlWindowDesc desc;
  desc.title = "gl window test";
  desc.width = 64;
  desc.height = 48;
  ASSERT_TRUE(window.create(desc));
  EXPECT_STREQ(platform::current_video_driver(), "x11");
  ASSERT_TRUE(window.make_current());
  int w = 0, h = 0;
  window.drawable_size(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);

  glViewport(0, 0, w, h);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char pixel[4] = {};
  // The read comes before swap, since the back buffer's contents are undefined once it has been
  // swapped.
  glReadBuffer(GL_BACK);
  glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const int expected[3] = {64, 128, 191};  // 0.25, 0.5, 0.75 of 255, rounded either way
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], 2) << "channel " << c;
  window.swap();

  window.destroy();
  EXPECT_FALSE(window.is_open());
  EXPECT_FALSE(window.make_current());
}

TEST(GlWindow, CanBeMadeAgainAfterDestroy) {
  for (int i = 0; i < 2; ++i) {
    platform::GlWindow window;
    platform::GlWindowDesc desc;
    desc.visible = false;
    ASSERT_TRUE(window.create(desc)) << i;
    EXPECT_TRUE(window.make_current());
    EXPECT_NE(window.native_context(), nullptr);
  }
  EXPECT_STREQ(platform::current_video_driver(), "x11");
}

}  // namespace
