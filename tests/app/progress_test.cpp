#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/loading.h"
#include "app/shell.h"
#include "app/shell_state.h"
#include "engine/model/scene.h"
#include "engine/player/document.h"
#include "engine/player/player.h"
#include "platform/message_box.h"
#include "platform/quit_signals.h"
#include "platform/thread.h"
#include "tests/support/temp_folder.h"
#include "tools/common/shell_classes.h"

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

// The demo the player embeds, loaded as the shell loads it (its disk start
// mode reads the same bytes from the working directory) with the shell's
// classes and progress callback: one percentage per call, never falling,
// and 100 once, at the last.
// The demo and a stand-in for its music in a scratch folder, the files the
// shell's disk start mode reads from the working directory.
struct DemoFolder {
  DemoFolder() {
    namespace fs = std::filesystem;
    if (scratch.path().empty()) return;
    fs::copy_file(QB_DEMO, fs::path(scratch.path()) / "demo.dmo");
    FILE* music = std::fopen(scratch.file("music.mp3").c_str(), "wb");
    if (!music) return;
    std::fputs("not decoded while loading", music);
    made = std::fclose(music) == 0;
  }
  // Loads the composition as the shell does, from within the folder.
  void load(PlayerC* player) const {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    load_music_and_composition(player, START_DISK_MEDIA);
    std::filesystem::current_path(before);
  }
  test_support::TempFolder scratch;
  bool made = false;
};

TEST(Progress, TheDemoRisesToItsEndOnce) {
  const DemoFolder demo;
  ASSERT_TRUE(demo.made);
  const int chunks = count_top_level_chunks(QB_DEMO);
  ASSERT_GT(chunks, 3);

  shell_state() = ShellStateS{};
  shell_state().loading_thread.id = platform::current_thread_id();
  std::vector<uintptr_t> posted;
  {
    PlayerC player;
    ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE_PATH));
    player.set_progress_callback(progress_callback);
    demo.load(&player);
    EXPECT_GT(player.get_scene()->get_layer_count(), 0);
    platform::Message m;
    while (platform::peek_message(&m)) {
      EXPECT_EQ(m.message, kProgressMessage);
      posted.push_back(m.wparam);
    }
  }
  shell_state() = ShellStateS{};

  ASSERT_EQ(posted.size(), size_t(chunks) + 1);
  for (size_t i = 1; i < posted.size(); ++i) EXPECT_LE(posted[i - 1], posted[i]) << i;
  EXPECT_LT(posted.front(), 100u);
  EXPECT_EQ(posted.back(), 100u);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), uintptr_t(100)), 1);
}

// A quit signal that arrives while the composition loads ends the load
// after the chunk in progress, with no box: the shell then ends as a quit
// does, not with the fatal error of a load that failed.
int progress_calls = 0;

TEST(Progress, AQuitSignalDuringTheLoadEndsItWithoutABox) {
  const DemoFolder demo;
  ASSERT_TRUE(demo.made);
  ASSERT_GT(count_top_level_chunks(QB_DEMO), 3);
  std::vector<std::string> boxes;
  platform::set_message_box_recorder(
      [&boxes](const char* caption, const char* text, platform::BoxIcon) {
        boxes.push_back(std::string(caption) + ": " + text);
      });
  shell_state() = ShellStateS{};
  {
    PlayerC player;
    ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE_PATH));
    // The first call comes before any chunk, the second after the first.
    progress_calls = 0;
    player.set_progress_callback([](float) {
      if (++progress_calls == 2) raise(SIGTERM);
    });
    platform::catch_quit_signals();
    demo.load(&player);
    EXPECT_TRUE(platform::quit_signal_received());
    platform::release_quit_signals();
  }
  platform::set_message_box_recorder({});
  EXPECT_EQ(progress_calls, 2);
  EXPECT_EQ(boxes, std::vector<std::string>{});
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
