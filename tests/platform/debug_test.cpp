/*
 * Checks where platform::debug_output sends its text: to the captures alive at that moment, nested
 * ones included, and to standard error only when an environment variable asks for it.
 */
#include "platform/debug.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Debug, CapturesNestAndSeeOnlyTheirLifetime) {
  platform::debug_output("before ");
  platform::DebugCapture outer;
  platform::debug_output("one ");
  {
    platform::DebugCapture inner;
    platform::debug_output("two ");
    platform::debug_output(nullptr);
    EXPECT_EQ(inner.text(), "two ");
  }
  platform::debug_output("three");
  EXPECT_EQ(outer.text(), "one two three");
  outer.clear();
  platform::debug_output("%s %n");  // data, not a format
  EXPECT_EQ(outer.text(), "%s %n");
}

TEST(Debug, StandardErrorOnlyWhenSwitchedOn) {
  unsetenv("QUENBRATH_DEBUG");
  testing::internal::CaptureStderr();
  platform::debug_output("quiet\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The variable changes after output has already been written in this process, so debug_output
  // must not hold on to its first answer.
  setenv("QUENBRATH_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  platform::debug_output("loud\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\n");
  unsetenv("QUENBRATH_DEBUG");
}

TEST(Debug, ConcurrentWritersLoseNothing) {
  platform::DebugCapture capture;
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([t] {
      // Each thread has a letter of its own, so the counts below show whose text was lost; the
      // order in which threads mix is left open.
      const std::string line(1, char('a' + t));
      for (int i = 0; i < 500; ++i) platform::debug_output(line.c_str());
    });
  for (std::thread& w : writers) w.join();
  const std::string text = capture.text();
  ASSERT_EQ(text.size(), 8u * 500u);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(std::count(text.begin(), text.end(), char('a' + t)), 500);
}

}  // namespace
