#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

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

  // The effects' random layouts start from such seeds.
  struct Seeded {
    uint32_t seed;
    std::array<int, 6> draws;
  };
  const Seeded seeded[] = {
      {0, {38, 7719, 21238, 2437, 8855, 11797}},  // 38 = 2531011 >> 16
      {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
  };
  for (const Seeded& c : seeded) {
    SCOPED_TRACE(c.seed);
    platform::seed(c.seed);
    for (int expected : c.draws) EXPECT_EQ(platform::draw(), expected);
  }
  platform::seed(0xFFFFFFFFu);
  EXPECT_EQ(platform::draw(), 35);  // wraps: state 2316998
  for (int i = 0; i < 10000; ++i) {
    const int v = platform::draw();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, platform::random_max);
  }
}

}  // namespace
