// One pass of the player's main loop over 100 layers of Simple Image effects
// whose parameters carry keys, on a graphics device that draws nothing: the
// message check, the clock read through the sound-call trace (two trace
// lines, which reach the trace file a block at a time), the tick conversion
// and the frame function. Budget: well under 1 % of a 60 Hz frame (167 us). The parts are
// timed on their own too. And the pair: the same layers drawn by the player
// on the OpenGL device against the frame's GL calls, recorded, replayed raw.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/devices/device_context.h"
#include "engine/model/file_list.h"
#include "engine/player/frame.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/player/sound_binding.h"
#include "engine/model/time_context.h"
#include "engine/model/time_segment.h"
#include "platform/device_window.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "tests/support/recording_device.h"

#include <GL/glew.h>

#include "bench/gl_record.h"
#include "bench/gl_window.h"
#include "bench/keyed_scene.h"
#include "bench/pair.h"

namespace {

constexpr int kLayers = 100;

// A player on always-on layers of one keyed effect each, music started on the
// stand-in sound module (its clock moves 1 ms a read), the trace file in a
// scratch folder.
struct LoopFixture {
  explicit LoopFixture(int layers) : layer_count(layers) {
    const std::string state = (std::filesystem::temp_directory_path() / "quenbrath_player_bench").string();
    std::filesystem::remove_all(state);  // the trace of an earlier run
    std::filesystem::create_directories(state);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    module = platform::load_module(QB_FAKE_SOUND_PATH);
    if (!module || !bind_fmod(module)) return;
    auto setup = reinterpret_cast<void (*)(int, int, int, int)>(platform::get_module_export(module, "fake_sound_setup"));
    if (!setup) return;
    setup(1, 1, 0, 1);

    scene = bench::keyed_image_scene(layers);
    player.init(nullptr, 0);
    device = new test_support::RecordingDevice;
    player.get_device_context()->add(device);
    player.adopt_composition(scene, new FileListC);
    time_context = new TimeContextC(120, 4, 1);
    static const unsigned char music[16] = {};
    player.set_music_data(music, int(sizeof music));
    ready = player.init_music();
    player.start_music();
    ticks_per_second = 4.266666666666667 * 4 * 120;
  }
  ~LoopFixture() {
    player.stop_music();
    delete time_context;
  }

  int layer_count;
  platform::Module* module = nullptr;
  PlayerC player;
  SceneC* scene = nullptr;
  test_support::RecordingDevice* device = nullptr;
  TimeContextC* time_context = nullptr;
  double ticks_per_second = 0;
  bool ready = false;
};

// One player at a time: a fixture of another layer count replaces it.
LoopFixture& fixture(int layers = kLayers) {
  static std::unique_ptr<LoopFixture> f;
  if (!f || f->layer_count != layers) {
    f.reset();
    f = std::make_unique<LoopFixture>(layers);
  }
  return *f;
}

// One pass of the main loop: the messages, the clock and the frame.
void loop_pass(LoopFixture& f) {
  platform::Message message;
  platform::pump_device_events();
  if (platform::peek_message(&message)) return;
  const int32_t t = int32_t(std::trunc(double(f.player.get_music_time()) * f.ticks_per_second * 0.001));
  render_frame(*f.device, *f.scene, t, f.player.get_device_context(), f.time_context);
}

void player_loop_pass_100_layers(benchmark::State& state) {
  LoopFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no stand-in sound module");
    return;
  }
  for (auto _ : state) loop_pass(f);
}
BENCHMARK(player_loop_pass_100_layers);

// The loop pass over 1,000 layers as a share of a 60 Hz frame (16.7 ms):
// the ratio is the share, its target 1.5 %.
void pair_loop_pass_1000_layers_share_of_frame(benchmark::State& state) {
  constexpr double kTarget = 0.015, kFrameUs = 1e6 / 60.0;
  LoopFixture& f = fixture(1000);
  if (!f.ready) {
    bench::skip_pair(state, kTarget, "no stand-in sound module");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    loop_pass(f);
    spent += Clock::now() - start;
  }
  const double pass_us = std::chrono::duration<double, std::micro>(spent).count() / double(state.iterations());
  bench::set_pair_counters(state, pass_us / kFrameUs, kTarget, pass_us, kFrameUs);
}
BENCHMARK(pair_loop_pass_1000_layers_share_of_frame);

// The clock through the trace alone.
void player_music_time_traced(benchmark::State& state) {
  LoopFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no stand-in sound module");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(f.player.get_music_time());
}
BENCHMARK(player_music_time_traced);

// The frame function alone.
void player_frame_100_layers(benchmark::State& state) {
  LoopFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no stand-in sound module");
    return;
  }
  int32_t t = 0;
  for (auto _ : state) render_frame(*f.device, *f.scene, t++, f.player.get_device_context(), f.time_context);
}
BENCHMARK(player_frame_100_layers);

// The player's frame on the OpenGL device against its GL calls replayed raw,
// both finished before the clock stops.
void pair_frame_100_keyed_layers_vs_raw_gl(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.1)) return;
  SceneC* scene = bench::keyed_image_scene(kLayers);
  TimeContextC time_context(120, 4, 1);
  const int32_t t = 3 * bench::kKeySpacing + bench::kKeySpacing / 3;
  auto frame = [&] {
    render_frame(*window.device, *scene, t, &window.devices, &time_context);
    glFinish();
    return true;
  };
  frame();
  bench::start_gl_recording();
  frame();
  bench::stop_gl_recording();
  state.SetLabel(std::to_string(bench::recorded_gl_calls()) + " GL calls");
  bench::run_pair(state, 1.1, frame, [] {
    bench::replay_gl_calls();
    glFinish();
    return true;
  });
  scene->release();
}
BENCHMARK(pair_frame_100_keyed_layers_vs_raw_gl);

}  // namespace
