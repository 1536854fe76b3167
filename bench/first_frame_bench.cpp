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
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  size_t most = kSwaps;  // swaps kept before the loop is asked to quit; 0: all
  Clock::time_point play;
  std::vector<Clock::time_point> swaps;
  // The drawing thread's CPU time at the music's start and at each swap: the
  // driver's compiles run there, so a first use shows in it also on a
  // machine whose other work stretches the wall clock.
  double play_cpu_us = 0;
  std::vector<double> swap_cpu_us;
  // The process's CPU time (the driver's rasterising threads too) at the
  // music's start and at each swap: a frame whose wall time far exceeds it
  // waited for a CPU that other processes held.
  double play_process_cpu_us = 0;
  std::vector<double> swap_process_cpu_us;
  // The last swap before the music (the first frame shown while the rest is prepared).
  Clock::time_point shown_before_music{};
};
PlayTimes times;

double cpu_us(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}
double thread_cpu_us() { return cpu_us(CLOCK_THREAD_CPUTIME_ID); }
double process_cpu_us() { return cpu_us(CLOCK_PROCESS_CPUTIME_ID); }

void music_started() {
  times.playing = true;
  times.play = Clock::now();
  times.play_cpu_us = thread_cpu_us();
  times.play_process_cpu_us = process_cpu_us();
  times.swaps.clear();
  times.swap_cpu_us.clear();
  times.swap_process_cpu_us.clear();
}

void frame_swapped() {
  if (!times.playing) times.shown_before_music = Clock::now();
  if (!times.playing || (times.most && times.swaps.size() >= times.most)) return;
  times.swaps.push_back(Clock::now());
  times.swap_cpu_us.push_back(thread_cpu_us());
  times.swap_process_cpu_us.push_back(process_cpu_us());
  if (times.swaps.size() == times.most) {
    platform::post_thread_message(platform::current_thread_id(), platform::device_quit_message, 0, 0);
  }
}

// The stand-in sound module bound for the player, its clock starting at 0
// and moving step_ms at each frame's look (0 holds it at the composition's
// first moment); false without it.
bool bind_stand_in_sound(int step_ms) {
  static platform::Module* module = nullptr;
  if (!module) module = platform::load_module(QB_FAKE_SOUND_PATH);
  if (!module || !bind_fmod(module)) return false;
  auto setup = reinterpret_cast<void (*)(int, int, int, int)>(platform::get_module_export(module, "fake_sound_setup"));
  auto on_play = reinterpret_cast<void (*)(void (*)())>(platform::get_module_export(module, "fake_sound_on_play"));
  if (!setup || !on_play) return false;
  setup(1, 1, 0, step_ms);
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

// The player of the demo on the stand-in sound module, ready to run; false
// (the pair skipped) without a display, the module or the classes.
bool ready_player(benchmark::State& state, double target, int step_ms, PlayerC* player) {
  if (!platform::display_available()) return bench::skip_pair(state, target, "no X display"), false;
  const std::string folder = (std::filesystem::temp_directory_path() / "quenbrath_first_frame_bench").string();
  std::filesystem::remove_all(folder);  // the trace of an earlier run
  std::filesystem::create_directories(folder);
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  platform::set_message_box_recorder(
      [](const char* caption, const char* text, platform::BoxIcon) { platform::message_box_to_stderr(caption, text); });
  if (!bind_stand_in_sound(step_ms)) return bench::skip_pair(state, target, "no stand-in sound module"), false;
  if (!register_player_classes(*player, 0, PlasmaModuleE::disk, QB_DISK_PLASMA)) {
    return bench::skip_pair(state, target, "the player does not initialise"), false;
  }
  return true;
}

void first_frame(benchmark::State& state, bool share_of_budget) {
  const double target = share_of_budget ? 1.0 : 0.0;
  PlayerC player;
  if (!ready_player(state, target, 0, &player)) return;
  times.most = kSwaps;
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

// A full play of the demo, a frame each sixtieth of a second of its time
// (the stand-in clock moves 17 ms at each frame's look): the longest frame
// (from the music's start or the swap before to the return of its swap) as
// a share of 16.7 ms. The window, the load and the frames drawn before the
// music lie outside. The label adds the longest frame in the drawing
// thread's CPU time, where a first use's compile shows, the moment of the
// longest frame with its own CPU time in the drawing thread and in the whole
// process (far below its wall time: it waited for a CPU, not on its own
// work), and how long the first frame stood before the music while the
// player prepared the later ones. QB_FRAME_TRACE names a file that each play
// appends its frames to, one line each: index, wall, drawing thread's and
// process's CPU microseconds, then "end".
void pair_longest_frame_of_demo_play_share_of_16_7ms(benchmark::State& state) {
  constexpr double kTarget = 1.0, kFrameUs = 16700;
  PlayerC player;
  if (!ready_player(state, kTarget, 17, &player)) return;
  times.most = 0;
  bench::set_swap_observer(frame_swapped);
  double longest_total = 0, longest_cpu_total = 0, frames = 0, longest_at_ms = 0, held_total = 0;
  double longest_own_cpu_total = 0, longest_process_cpu_total = 0;
  std::FILE* trace = getenv("QB_FRAME_TRACE") ? std::fopen(getenv("QB_FRAME_TRACE"), "a") : nullptr;
  for (auto _ : state) {
    static const unsigned char music[16] = {};
    times = {};
    times.most = 0;
    if (player.load_from_file(QB_DEMO) != 0) break;
    player.set_music_data(music, int(sizeof music));
    if (player.run() != 0 || times.swaps.empty()) break;
    double longest = 0, longest_cpu = 0, longest_own_cpu = 0, longest_process_cpu = 0;
    Clock::time_point before = times.play;
    double before_cpu = times.play_cpu_us, before_process_cpu = times.play_process_cpu_us;
    for (size_t i = 0; i < times.swaps.size(); ++i) {
      const double us = std::chrono::duration<double, std::micro>(times.swaps[i] - before).count();
      const double cpu = times.swap_cpu_us[i] - before_cpu;
      const double process_cpu = times.swap_process_cpu_us[i] - before_process_cpu;
      if (us > longest) {
        longest_at_ms = 17.0 * double(i);
        longest_own_cpu = cpu;
        longest_process_cpu = process_cpu;
      }
      if (trace) std::fprintf(trace, "%zu %.0f %.0f %.0f\n", i, us, cpu, process_cpu);
      longest = std::max(longest, us);
      longest_cpu = std::max(longest_cpu, cpu);
      before = times.swaps[i];
      before_cpu = times.swap_cpu_us[i];
      before_process_cpu = times.swap_process_cpu_us[i];
    }
    if (trace) std::fputs("end\n", trace);
    longest_total += longest;
    longest_cpu_total += longest_cpu;
    longest_own_cpu_total += longest_own_cpu;
    longest_process_cpu_total += longest_process_cpu;
    if (times.shown_before_music != Clock::time_point{})
      held_total += std::chrono::duration<double, std::milli>(times.play - times.shown_before_music).count();
    frames += double(times.swaps.size());
  }
  bench::set_swap_observer(nullptr);
  if (trace) std::fclose(trace);
  const double n = double(state.iterations());
  if (longest_total == 0) return bench::skip_pair(state, kTarget, "the demo did not play");
  bench::set_pair_counters(state, longest_total / n / kFrameUs, kTarget, longest_total / n, kFrameUs);
  char label[300];
  std::snprintf(label, sizeof label,
                "%d frames, longest in CPU %.1f ms, longest at %.2f s (its CPU %.1f ms, all threads %.1f ms), "
                "first frame held %.0f ms",
                int(frames / n), longest_cpu_total / n / 1000.0, longest_at_ms / 1000.0,
                longest_own_cpu_total / n / 1000.0, longest_process_cpu_total / n / 1000.0, held_total / n);
  state.SetLabel(label);
}
BENCHMARK(pair_longest_frame_of_demo_play_share_of_16_7ms)->Unit(benchmark::kMillisecond)->Iterations(1);

// A user's start, in a fresh process each time (the start probe): the GL
// driver loads while the setup dialog waits a second, then from OK to the
// first frame on screen, as a share of 150 ms.
void pair_ok_to_first_frame_share_of_150ms(benchmark::State& state) {
  constexpr double kTarget = 1.0, kBudgetUs = 150000;
  if (!platform::display_available()) return bench::skip_pair(state, kTarget, "no X display");
  const std::string folder = (std::filesystem::temp_directory_path() / "quenbrath_start_bench").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  double total = 0;
  for (auto _ : state) {
    std::FILE* probe = popen(QB_START_PROBE " 1000 2>/dev/null", "r");
    double us = 0;
    bool ok = probe && std::fscanf(probe, "%lf", &us) == 1;
    if (probe) ok = pclose(probe) == 0 && ok;
    if (!ok) return bench::skip_pair(state, kTarget, "the start probe did not show a frame");
    total += us;
  }
  const double n = double(state.iterations());
  bench::set_pair_counters(state, total / n / kBudgetUs, kTarget, total / n, kBudgetUs);
}
BENCHMARK(pair_ok_to_first_frame_share_of_150ms)->Unit(benchmark::kMillisecond)->Iterations(1);

void pair_music_start_to_first_frame_vs_steady_frame(benchmark::State& state) { first_frame(state, false); }
void pair_music_start_to_first_frame_share_of_20ms(benchmark::State& state) { first_frame(state, true); }
BENCHMARK(pair_music_start_to_first_frame_vs_steady_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(pair_music_start_to_first_frame_share_of_20ms)->Unit(benchmark::kMillisecond);

}  // namespace
