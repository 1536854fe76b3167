// The music's start to the first frame on screen, through the player's own
// run of the demo composition on the OpenGL device: from the moment the
// stand-in sound module starts the stream to the return of the first swap
// after it. The floor is a steady frame of the same loop (the time between
// two later swaps, one loop pass and one frame each, at the same time of the
// composition). A second row gives the wait as a share of its budget of
// 20 ms. The window, the load and the frame dropped before the music lie
// outside both clocks. Needs an X display; skipped without one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/player_classes.h"
#include "bench/gl_record.h"
#include "bench/pair.h"
#include "engine/player/player.h"
#include "engine/player/sound_binding.h"
#include "platform/device_window.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Swaps after the music starts before the loop is asked to quit: the first
// frame, one to settle, then the steady ones the floor averages.
constexpr size_t kSwaps = 8;
constexpr double kBudgetUs = 20000;

struct PlayTimes {
  bool playing = false;
  Clock::time_point play;
  std::vector<Clock::time_point> swaps;
};
PlayTimes times;

void music_started() {
  times.playing = true;
  times.play = Clock::now();
  times.swaps.clear();
}

void frame_swapped() {
  if (!times.playing || times.swaps.size() >= kSwaps) return;
  times.swaps.push_back(Clock::now());
  if (times.swaps.size() == kSwaps) {
    platform::post_thread_message(platform::current_thread_id(), platform::device_quit_message, 0, 0);
  }
}

// The stand-in sound module bound for the player, its clock held at 0 so
// that every frame draws the composition's first moment; false without it.
bool bind_stand_in_sound() {
  static platform::Module* module = nullptr;
  if (!module) module = platform::load_module(QB_FAKE_SOUND_PATH);
  if (!module || !bind_fmod(module)) return false;
  auto setup = reinterpret_cast<void (*)(int, int, int, int)>(platform::get_module_export(module, "fake_sound_setup"));
  auto on_play = reinterpret_cast<void (*)(void (*)())>(platform::get_module_export(module, "fake_sound_on_play"));
  if (!setup || !on_play) return false;
  setup(1, 1, 0, 0);
  on_play(music_started);
  return true;
}

// One run of the player from its load to its end; the first frame's wait and
// the steady frame in microseconds, false when the run did not play.
bool play_once(PlayerC& player, double& first_us, double& steady_us) {
  static const unsigned char music[16] = {};
  times = {};
  if (player.load_from_file(QB_DEMO) != 0) return false;
  player.set_music_data(music, int(sizeof music));
  if (player.run() != 0 || times.swaps.size() != kSwaps) return false;
  first_us = std::chrono::duration<double, std::micro>(times.swaps[0] - times.play).count();
  steady_us = std::chrono::duration<double, std::micro>(times.swaps[kSwaps - 1] - times.swaps[1]).count() /
              double(kSwaps - 2);
  return true;
}

void first_frame(benchmark::State& state, bool share_of_budget) {
  const double target = share_of_budget ? 1.0 : 0.0;
  if (!platform::display_available()) return bench::skip_pair(state, target, "no X display");
  const std::string folder = (std::filesystem::temp_directory_path() / "quenbrath_first_frame_bench").string();
  std::filesystem::remove_all(folder);  // the trace of an earlier run
  std::filesystem::create_directories(folder);
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  platform::set_message_box_recorder(
      [](const char* caption, const char* text, platform::BoxIcon) { platform::message_box_to_stderr(caption, text); });
  if (!bind_stand_in_sound()) return bench::skip_pair(state, target, "no stand-in sound module");
  PlayerC player;
  if (!register_player_classes(player, 0, PlasmaModuleE::disk, QB_DISK_PLASMA)) {
    return bench::skip_pair(state, target, "the player does not initialise");
  }
  bench::set_swap_observer(frame_swapped);
  double first_total = 0, steady_total = 0;
  bool ok = true;
  for (auto _ : state) {
    double first_us = 0, steady_us = 0;
    if (!(ok = play_once(player, first_us, steady_us))) {
      bench::skip_pair(state, target, "the demo did not play");
      break;
    }
    first_total += first_us;
    steady_total += steady_us;
  }
  bench::set_swap_observer(nullptr);
  if (!ok) return;
  const double n = double(state.iterations());
  const double floor_us = share_of_budget ? kBudgetUs : steady_total / n;
  bench::set_pair_counters(state, first_total / n / floor_us, target, first_total / n, floor_us);
}

void pair_music_start_to_first_frame_vs_steady_frame(benchmark::State& state) { first_frame(state, false); }
void pair_music_start_to_first_frame_share_of_20ms(benchmark::State& state) { first_frame(state, true); }
BENCHMARK(pair_music_start_to_first_frame_vs_steady_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(pair_music_start_to_first_frame_share_of_20ms)->Unit(benchmark::kMillisecond);

}  // namespace
