// The demo's composition loaded as the shell loads it, with one allocation
// made to fail, at allocations spread over the whole load: each load either
// succeeds or ends in the player's own load error, a box and a failure
// result, and none ends the process. Under the sanitizers the leak checker
// then finds nothing a failed load left but what lsan.supp beside this file
// names. The binary is one of its own because it replaces the global
// allocation functions.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/player/player.h"
#include "platform/message_box.h"
#include "tests/support/failing_allocations.h"
#include "tools/common/shell_classes.h"

namespace {

// The captions of the boxes shown, without allocating while one shows.
struct Captions {
  static constexpr int kMost = 8;
  const char* seen[kMost] = {};
  int count = 0;
};

TEST(CompositionLoadAllocations, AFailedAllocationEndsTheLoadWithTheLoadError) {
  std::ifstream in(QB_DEMO, std::ios::binary);
  const std::vector<char> demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(demo.empty());
  Captions captions;
  platform::set_message_box_recorder([&captions](const char* caption, const char*, platform::BoxIcon) {
    if (captions.count < Captions::kMost) captions.seen[captions.count] = caption;
    ++captions.count;
  });
  const struct {
    const char* route;
    int (*load)(PlayerC&, const std::vector<char>&);
  } routes[] = {
      {"from memory",
       [](PlayerC& p, const std::vector<char>& d) { return p.load_from_memory(d.data(), int(d.size())); }},
      {"from the file", [](PlayerC& p, const std::vector<char>&) { return p.load_from_file(QB_DEMO); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.route);
    // Each load in a player of its own, made and destroyed with no allocation failing.
    long whole = 0;
    captions = Captions{};
    {
      PlayerC player;
      ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE_PATH));
      const long before = failing_allocations::made;
      ASSERT_EQ(route.load(player, demo), 0);
      whole = failing_allocations::made - before;
    }
    ASSERT_GT(whole, 1000);
    EXPECT_EQ(captions.count, 0);
    constexpr int kPlaces = 64;
    int failed_loads = 0;
    for (int i = 0; i < kPlaces; ++i) {
      const long n = whole * i / kPlaces;
      PlayerC player;
      ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE_PATH));
      captions = Captions{};
      failing_allocations::fail_after(n);
      const int result = route.load(player, demo);
      const bool reached = failing_allocations::failed();
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole));
      EXPECT_TRUE(reached);
      if (result == 0) continue;
      ++failed_loads;
      EXPECT_EQ(captions.count, 1);
      if (captions.count > 0) {
        EXPECT_STREQ(captions.seen[0], "Load Error");
      }
    }
    EXPECT_GT(failed_loads, kPlaces / 2);
  }
  platform::set_message_box_recorder({});
}

}  // namespace
