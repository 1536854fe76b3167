/*
 * Checks where a message box goes when no window is shown: to a recorder if one is set, otherwise
 * to standard error when DISPLAY is absent. Percent signs and @ must come through as plain text on
 * both ways.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace {

struct Box {
  std::string caption, text;
  platform::BoxIcon icon;
};

TEST(MessageBox, RecorderTakesTheBoxUnchanged) {
  std::optional<Box> seen;
  platform::set_message_box_recorder([&](const char* caption, const char* text, platform::BoxIcon icon) {
    seen = Box{caption, text, icon};
  });
  platform::message_box("Load Error", "100% of @scene %s%n", platform::BoxIcon::error);
  // The recorder holds a reference to the local seen, so it must be taken out before the case
  // ends.
  platform::set_message_box_recorder(nullptr);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->caption, "Load Error");
  EXPECT_EQ(seen->text, "100% of @scene %s%n");
  EXPECT_EQ(seen->icon, platform::BoxIcon::error);
}

TEST(MessageBox, WithoutDisplayPrintsCaptionAndText) {
  const char* display = getenv("DISPLAY");
  // Copied, because changing the environment may invalidate the pointer from getenv.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  struct Case { const char* caption; const char* text; const char* line; };
  const Case cases[] = {
      {"Fatal Error", "Invalid command-line parameters.", "Fatal Error: Invalid command-line parameters.\n"},
      {"Load Error", "50% @home %s %d %n", "Load Error: 50% @home %s %d %n\n"},
      {"Load Error", "Loading file failed.\n\n", "Load Error: Loading file failed.\n"},
      {"Load Error", "Loading file failed.\n\nFollowing error occured:\nA\nB\n",
       "Load Error: Loading file failed.\n\nFollowing error occured:\nA\nB\n"},
      {"", "", ": \n"},
      {nullptr, nullptr, ": \n"},
  };
  // Newlines at the end shrink to one while inner ones stay, and null prints like an empty string.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    platform::message_box(c.caption, c.text, platform::BoxIcon::warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
