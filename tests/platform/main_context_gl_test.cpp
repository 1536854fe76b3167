// The main context made ahead of the first device window (for the time the
// setup dialog waits): the window's context shares its objects, no window
// shows meanwhile, and it goes with its window once the last context sharing
// with it does. Each case runs in a process of its own (a death test re-runs
// the binary), where no context exists yet.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/device_window.h"
#include "platform/sdl_video.h"
#include "tests/platform/top_level_windows.h"

namespace {

GLuint made_texture = 0;
bool was_current = false;
bool texture_was_there = false;

void make_texture() {
  was_current = SDL_GL_GetCurrentContext() != nullptr;
  glGenTextures(1, &made_texture);
  glBindTexture(GL_TEXTURE_2D, made_texture);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void look_for_texture() {
  was_current = SDL_GL_GetCurrentContext() != nullptr;
  texture_was_there = glIsTexture(made_texture) == GL_TRUE;
}

int window_shares_with_the_context_made_ahead() {
  platform::start_video_and_gl_library();
  const int windows = top_level_windows(false), shown = top_level_windows(true);
  if (!platform::prepare_main_context(make_texture)) return 1;
  if (!was_current || made_texture == 0) return 2;
  if (SDL_GL_GetCurrentContext() != nullptr) return 3;
  if (top_level_windows(true) != shown) return 4;
  // Asked again while it stands: the same context, nothing run.
  was_current = false;
  if (!platform::prepare_main_context(make_texture) || was_current) return 5;
  {
    platform::DeviceWindow window;
    platform::DeviceWindowDesc desc;
    desc.width = 32;
    desc.height = 24;
    desc.visible = false;
    if (!window.create(desc) || !window.make_current()) return 6;
    if (glIsTexture(made_texture) != GL_TRUE) return 7;
    // A second window's context, made after OK, shares with it too.
    platform::DeviceWindow second;
    if (!second.create(desc) || !second.make_current()) return 11;
    if (glIsTexture(made_texture) != GL_TRUE) return 12;
  }
  // The last user gone, the context went with its own window.
  if (top_level_windows(false) != windows) return 8;
  // A new one is a new share group: the old texture is not in it.
  if (!platform::prepare_main_context(look_for_texture) || !was_current) return 9;
  return texture_was_there ? 10 : 0;
}

int failure_makes_nothing_and_runs_nothing() {
  platform::start_video_and_gl_library();
  const int windows = top_level_windows(false);
  platform::inject_context_failure(true);
  was_current = false;
  const bool made = platform::prepare_main_context(make_texture);
  platform::inject_context_failure(false);
  if (made || was_current) return 1;
  if (top_level_windows(false) != windows) return 2;
  // The device window makes its own as before.
  platform::DeviceWindow window;
  platform::DeviceWindowDesc desc;
  desc.width = 32;
  desc.height = 24;
  desc.visible = false;
  return window.create(desc) && window.make_current() ? 0 : 3;
}

class MainContextDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MainContextDeathTest, TheDeviceWindowSharesWithTheContextMadeAheadWhichGoesWithIt) {
  EXPECT_EXIT(std::_Exit(window_shares_with_the_context_made_ahead()), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainContextDeathTest, AFailureLeavesNoWindowAndTheDeviceWindowMakesItsOwn) {
  EXPECT_EXIT(std::_Exit(failure_makes_nothing_and_runs_nothing()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
