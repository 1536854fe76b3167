// SDL's video started ahead of the device window: the first start is held for
// the process, so the window after a display-mode query or the setup
// dialog's early start opens neither the display nor the GL library again.
// Each case runs in a process of its own (a death test re-runs the binary),
// where nothing has started video yet.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/display_modes.h"
#include "platform/sdl_video.h"
#include "tests/platform/top_level_windows.h"

namespace {

int video_kept_after_a_mode_query() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return 2;
  if (platform::desktop_display_mode().width <= 0) return 3;
  return SDL_WasInit(SDL_INIT_VIDEO) ? 0 : 1;
}

int early_start_keeps_video_and_library_with_nothing_shown() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return 2;
  const int shown = top_level_windows(true);
  platform::start_video_and_gl_library();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 1;
  // SDL answers entry points only while its GL library is loaded.
  if (!SDL_GL_GetProcAddress("glClear")) return 4;
  return top_level_windows(true) == shown ? 0 : 5;
}

class SdlVideoDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SdlVideoDeathTest, AModeQueryLeavesVideoStartedForTheWindowAfterIt) {
  EXPECT_EXIT(std::_Exit(video_kept_after_a_mode_query()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlVideoDeathTest, TheEarlyStartLoadsTheGlLibraryAndShowsNoWindow) {
  EXPECT_EXIT(std::_Exit(early_start_keeps_video_and_library_with_nothing_shown()), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
