// One frame of the animation act's Effects row (make_scene::EffectsRow under
// a camera of its own, as the act frames it) drawn by the scene player
// through the OpenGL renderer: its tracks evaluated from the exported
// parameters, the effects' geometry built, the states and draws issued;
// against every GL call of that frame, recorded and replayed raw. The budget
// is 1.1. A second pair draws frames of moving times in turn.
// Needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/gl_record.h"
#include "bench/gl_scene.h"
#include "bench/gl_window.h"
#include "bench/pair.h"
#include "bench/played_scene.h"
#include "engine/model/time_context.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene_graph_classes.h"
#include "tools/make_scene/animation_scene.h"
#include "tools/make_scene/scene_builders.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kTarget = 1.1;
// Inside the row's span, where every track runs.
constexpr double kSeconds = 9.0;

struct EffectsRowFrame {
  TimeContextC tempo{120, 4, 2};
  std::unique_ptr<bench::PlayedScene> played;
  int ticks = int(kSeconds * tempo.ticks_per_second());

  explicit EffectsRowFrame(bench::GLWindow& window) {
    register_scene_graph_classes();
    CountedRef<Node> root = make_scene::Group(
        "Effects row", {make_scene::CameraRig("Effects", Vector3f(0, 0, make_scene::kAnimationCameraZ), 60).Get(),
                        make_scene::EffectsRow().Get()});
    auto* cull = new CullState;
    cull->enabled = false;
    root->AttachState(cull);
    root->AttachState(make_scene::DepthTest());
    played = std::make_unique<bench::PlayedScene>(root.Get(), "effects.kvo", window, &tempo);
  }

  bool Draw(bench::GLWindow& window) { return DrawAt(window, ticks); }
  bool DrawAt(bench::GLWindow& window, int at) {
    played->effect->render(at, &window.devices, &tempo);
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }
};

void Clear() {
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The picture shows the row: a good part of it differs from the clear.
bool ShowsTheRow(const std::vector<uint8_t>& frame) {
  size_t drawn_pixels = 0;
  for (size_t i = 0; i + 3 < frame.size(); i += 4)
    if (std::abs(int(frame[i]) - 51) > 2 || std::abs(int(frame[i + 2]) - 153) > 2) ++drawn_pixels;
  return drawn_pixels >= frame.size() / 4 / 50;
}

void pair_effects_row_frame_vs_raw_gl(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, kTarget)) return;
  EffectsRowFrame row(window);
  // A first frame binds what it binds once (textures, buffers); the frame
  // measured is the one after, recorded.
  Clear();
  const bool first = row.Draw(window);
  Clear();
  bench::start_recording_every_gl_call();
  const bool drawn = row.Draw(window);
  bench::stop_gl_recording();
  const std::vector<uint8_t> frame = bench::ReadFrame(kWidth, kHeight);
  // The replay is only a floor while it draws the same picture, and the
  // picture must show the row: a good part of it differs from the clear.
  Clear();
  bench::replay_gl_calls();
  glFinish();
  const bool replayed = glGetError() == GL_NO_ERROR && bench::ReadFrame(kWidth, kHeight) == frame;
  if (!first || !drawn || !replayed || !ShowsTheRow(frame)) {
    bench::skip_pair(state, kTarget, "the frame and its replayed calls do not draw the same row");
    return;
  }
  state.SetLabel(std::to_string(bench::recorded_gl_calls()) + " GL calls");
  bench::run_pair(
      state, kTarget,
      [&] {
        Clear();
        return row.Draw(window);
      },
      [&] {
        Clear();
        bench::replay_gl_calls();
        glFinish();
        return glGetError() == GL_NO_ERROR;
      });
}
BENCHMARK(pair_effects_row_frame_vs_raw_gl)->Unit(benchmark::kMillisecond);

// Frames a sixtieth of a second apart, drawn in turn: every track of the row
// moves from one to the next, so each frame evaluates its tracks and builds
// its effects' geometry anew, as while the row plays; against each frame's
// recorded calls, replayed in the same turn.
constexpr int kMovingFrames = 4;

void pair_effects_row_moving_frames_vs_raw_gl(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, kTarget)) return;
  EffectsRowFrame row(window);
  int ticks[kMovingFrames];
  size_t recordings[kMovingFrames];
  std::vector<uint8_t> frames[kMovingFrames];
  bool ok = true;
  size_t calls = 0;
  bench::forget_kept_gl_recordings();
  for (int f = 0; f < kMovingFrames; ++f) {
    ticks[f] = row.ticks + int(f * row.tempo.ticks_per_second() / 60);
    Clear();
    ok = row.DrawAt(window, ticks[f]) && ok;
    Clear();
    bench::start_recording_every_gl_call();
    ok = row.DrawAt(window, ticks[f]) && ok;
    bench::stop_gl_recording();
    calls += bench::recorded_gl_calls();
    frames[f] = bench::ReadFrame(kWidth, kHeight);
    recordings[f] = bench::keep_gl_recording();
    ok = ok && ShowsTheRow(frames[f]) && (f == 0 || ticks[f] != ticks[f - 1]);
  }
  for (int f = 0; f < kMovingFrames && ok; ++f) {
    Clear();
    bench::replay_kept_gl_calls(recordings[f]);
    glFinish();
    ok = glGetError() == GL_NO_ERROR && bench::ReadFrame(kWidth, kHeight) == frames[f];
  }
  // The frames differ in what they send, if hardly in what shows.
  if (!ok || bench::kept_gl_recordings_match(recordings[0], recordings[kMovingFrames - 1])) {
    bench::forget_kept_gl_recordings();
    bench::skip_pair(state, kTarget, "the moving frames and their replayed calls do not draw the same rows");
    return;
  }
  state.SetLabel(std::to_string(calls / kMovingFrames) + " GL calls a frame");
  int next = 0;
  bench::run_pair(
      state, kTarget,
      [&] {
        Clear();
        return row.DrawAt(window, ticks[next]);
      },
      [&] {
        Clear();
        bench::replay_kept_gl_calls(recordings[next]);
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] { next = (next + 1) % kMovingFrames; });
  bench::forget_kept_gl_recordings();
}
BENCHMARK(pair_effects_row_moving_frames_vs_raw_gl)->Unit(benchmark::kMillisecond);

}  // namespace
