#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/loading.h"
#include "app/shell_state.h"
#include "platform/thread.h"

namespace {

// The percentages posted for total 1 + chunks, read back from this thread's queue.
std::vector<uintptr_t> percentages(int chunks, int calls) {
  shell_state() = ShellStateS{};
  shell_state().loading_thread.id = platform::current_thread_id();
  reset_progress(chunks);
  for (int i = 0; i < calls; ++i) progress_callback(0.5f);
  std::vector<uintptr_t> out;
  platform::Message m;
  while (platform::peek_message(&m)) {
    EXPECT_EQ(m.message, kProgressMessage);
    EXPECT_EQ(m.lparam, 0);
    out.push_back(m.wparam);
  }
  shell_state() = ShellStateS{};
  return out;
}

TEST(Progress, OneCallAtTheStartAndOnePerChunkEndAtHundred) {
  const struct {
    int chunks, calls;
    uintptr_t first, last;
  } cases[] = {{71, 72, 1, 100}, {3, 4, 25, 100}, {0, 1, 100, 100}, {199, 200, 0, 100}, {-5, 1, 100, 100}};
  for (const auto& c : cases) {
    const std::vector<uintptr_t> p = percentages(c.chunks, c.calls);
    ASSERT_EQ(p.size(), size_t(c.calls)) << c.chunks;
    EXPECT_EQ(p.front(), c.first) << c.chunks;
    EXPECT_EQ(p.back(), c.last) << c.chunks;
    for (size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i - 1], p[i]) << c.chunks;
  }
}

TEST(Progress, WithoutLoadingThreadNothingIsPosted) {
  shell_state() = ShellStateS{};
  platform::current_thread_id();
  progress_callback(0.0f);
  platform::Message m;
  EXPECT_FALSE(platform::peek_message(&m));
  EXPECT_EQ(shell_state().progress_calls, 1);
  stop_loading_thread();  // none runs: nothing to do
}

TEST(LoadingThread, QuitPostedAtOnceEndsIt) {
  shell_state() = ShellStateS{};
  // Without a display the thread only serves its queue; a quit posted before
  // it ever ran must still end it.
  const char* display = getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(start_loading_thread());
    stop_loading_thread();
    EXPECT_EQ(shell_state().loading_thread.id, 0u);
  }
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
