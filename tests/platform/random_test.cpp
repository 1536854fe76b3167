#include "platform/random.h"

#include <gtest/gtest.h>

namespace {

// One test, because nothing else may draw before the initial state is checked.
TEST(Random, SequencesFromInitialStateAndSeeds) {
  EXPECT_EQ(platform::draw(), 41);
  EXPECT_EQ(platform::draw(), 18467);
  EXPECT_EQ(platform::draw(), 6334);
  platform::seed(1);
  EXPECT_EQ(platform::draw(), 41);
  EXPECT_EQ(platform::draw(), 18467);
  EXPECT_EQ(platform::draw(), 6334);

  platform::seed(0);
  EXPECT_EQ(platform::draw(), 38);  // 2531011 >> 16
  platform::seed(0xFFFFFFFFu);
  EXPECT_EQ(platform::draw(), 35);  // wraps: state 2316998
  for (int i = 0; i < 10000; ++i) {
    const int v = platform::draw();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, platform::random_max);
  }
}

}  // namespace
