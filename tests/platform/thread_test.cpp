/*
 * Tests message queues between threads: start, post, get, peek and join. A worker drains its queue
 * into a Progress until quit arrives, and the test compares what was collected after join_thread,
 * which is what makes reading it from the test's thread sound.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Filled in pairs: values[i] and second[i] come from the same message.
struct Progress {
  std::vector<uintptr_t> values;
  std::vector<intptr_t> second;
};

// Like the loading thread: collects user messages until quit, answers quit's first parameter.
uint32_t collect_until_quit(void* arg) {
  // The caller's Progress must stay alive until the join, because the worker writes straight into
  // it.
  auto* progress = static_cast<Progress*>(arg);
  platform::Message m;
  // get_message answers false for quit but still fills m, so the exit code can be read after the
  // loop.
  while (platform::get_message(&m)) {
    if (m.message == platform::user_message + 1) {
      progress->values.push_back(m.wparam);
      progress->second.push_back(m.lparam);
    }
  }
  return uint32_t(m.wparam);
}

// Posts as soon as start_thread returns, perhaps before the worker has run at all; 1000 rounds
// give that race many chances. Round 8 posts 0, 25 and 50 with 0, -1 and -2, then quits with exit
// code 8.
TEST(Thread, NothingPostedRightAfterStartIsLost) {
  for (int round = 0; round < 1000; ++round) {
    Progress progress;
    platform::ThreadHandle handle = platform::start_thread(collect_until_quit, &progress);
    ASSERT_NE(handle.id, 0u);
    const int posted = round % 5;  // quit alone, or after a few progress values
    for (int v = 0; v < posted; ++v)
      ASSERT_TRUE(platform::post_thread_message(handle.id, platform::user_message + 1, uintptr_t(v * 25), -v));
    ASSERT_TRUE(platform::post_thread_message(handle.id, platform::quit_message, uintptr_t(round), 0));
    uint32_t exit_code = 0;
    ASSERT_TRUE(platform::join_thread(&handle, &exit_code));
    EXPECT_EQ(exit_code, uint32_t(round));
    ASSERT_EQ(progress.values.size(), size_t(posted)) << "round " << round;
    for (int v = 0; v < posted; ++v) {
      EXPECT_EQ(progress.values[v], uintptr_t(v * 25));
      EXPECT_EQ(progress.second[v], -v);
    }
  }
}

TEST(Thread, ParametersKeepTheirFullWidth) {
  Progress progress;
  platform::ThreadHandle handle = platform::start_thread(collect_until_quit, &progress);
  // Both values sit near the ends of their types. With 64-bit pointers, a parameter cut to 32 bits
  // would turn low into 3 and clear the upper half of big.
  const uintptr_t big = ~uintptr_t(0) - 5;
  const intptr_t low = INTPTR_MIN + 3;
  ASSERT_TRUE(platform::post_thread_message(handle.id, platform::user_message + 1, big, low));
  ASSERT_TRUE(platform::post_thread_message(handle.id, platform::quit_message, 0, 0));
  ASSERT_TRUE(platform::join_thread(&handle, nullptr));
  ASSERT_EQ(progress.values.size(), 1u);
  EXPECT_EQ(progress.values[0], big);
  EXPECT_EQ(progress.second[0], low);
}

// A thread can post to itself. Peek takes the message out, so the get that follows meets quit, and
// the last peek finds the queue empty.
TEST(Thread, CallerQueueGetAndPeek) {
  const platform::ThreadId self = platform::current_thread_id();
  EXPECT_NE(self, 0u);
  EXPECT_EQ(platform::current_thread_id(), self);
  platform::Message m;
  EXPECT_FALSE(platform::peek_message(&m));  // empty: answers at once
  ASSERT_TRUE(platform::post_thread_message(self, 0x806E, 1, 2));
  ASSERT_TRUE(platform::post_thread_message(self, platform::quit_message, 3, 4));
  ASSERT_TRUE(platform::peek_message(&m));
  EXPECT_EQ(m.message, 0x806Eu);
  EXPECT_EQ(m.wparam, 1u);
  EXPECT_EQ(m.lparam, 2);
  EXPECT_FALSE(platform::get_message(&m));  // quit
  EXPECT_EQ(m.message, platform::quit_message);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_FALSE(platform::peek_message(&m));
}

// Answers 7 so that the test can tell this exit code from the zero it starts with.
uint32_t report_id(void* arg) {
  *static_cast<platform::ThreadId*>(arg) = platform::current_thread_id();
  return 7;
}

TEST(Thread, IdsAreDistinctAndEndWithTheJoin) {
  platform::ThreadId seen = 0;
  platform::ThreadHandle handle = platform::start_thread(report_id, &seen);
  // Copied first, because the join sets handle.id to 0.
  const platform::ThreadId id = handle.id;
  uint32_t code = 0;
  ASSERT_TRUE(platform::join_thread(&handle, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(seen, id);
  EXPECT_NE(id, platform::current_thread_id());
  EXPECT_EQ(handle.id, 0u);
  EXPECT_FALSE(platform::join_thread(&handle, &code));  // already joined
  // The id of a joined thread and the id 0 must both be refused, and a null function must not
  // start a thread.
  EXPECT_FALSE(platform::post_thread_message(id, platform::quit_message, 0, 0));
  EXPECT_FALSE(platform::post_thread_message(0, platform::quit_message, 0, 0));
  EXPECT_EQ(platform::start_thread(nullptr, nullptr).id, 0u);
}

}  // namespace
