#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/display.h"

namespace {

// A real box on the test's X server: it carries the caption as its title, and
// returns once Return presses its button. Each icon takes its own path.
TEST(MessageBoxOnDisplay, ShowsCaptionedBoxAndReturnsOnReturn) {
  ASSERT_TRUE(platform::display_available());
  const platform::BoxIcon icons[] = {platform::BoxIcon::none, platform::BoxIcon::information,
                                     platform::BoxIcon::warning, platform::BoxIcon::error};
  for (platform::BoxIcon icon : icons) {
    int closer = -1;
    std::thread press([&] {
      closer = std::system(
          "timeout 30 xdotool search --sync --name '^Box 100% @test$' windowfocus --sync %1 key --clearmodifiers Return");
    });
    platform::message_box("Box 100% @test", "text with %s and @", icon);
    press.join();
    EXPECT_EQ(closer, 0) << int(icon);
  }
}

}  // namespace
