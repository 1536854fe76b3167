#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, CountsNanosecondsMonotonically) {
  ASSERT_EQ(platform::performance_frequency(), 1000000000);
  const int64_t start = platform::performance_counter();
  int64_t last = start;
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = platform::performance_counter();
    ASSERT_GE(now, last);
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A sleep lasts at least as long as asked; this checks the unit, not the speed.
  EXPECT_GE(platform::performance_counter() - start, platform::performance_frequency() / 200);
}

}  // namespace
