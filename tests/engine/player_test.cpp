#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/devices/device_context.h"
#include "engine/devices/device_listener.h"
#include "engine/player/document.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/player/sound_binding.h"
#include "engine/model/time_context.h"
#include "platform/debug.h"
#include "platform/quit_signals.h"
#include "platform/device_window.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "tests/engine/document_support.h"
#include "tests/support/recording_device.h"
#include "tests/support/recording_effect.h"

using test_support::CallLog;
using test_support::RecordingDevice;
using test_support::RecordingEffect;

namespace {

constexpr int kLayoutWidth = 320;
constexpr int kLayoutHeight = 240;
constexpr int kAlways = 1 << 30;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The stand-in sound module with the scripted clock, loaded once and bound
// before each run that uses it.
struct FakeSound {
  platform::Module* module = nullptr;
  void (*setup)(int, int, int, int) = nullptr;
};

FakeSound& fake_sound() {
  static FakeSound fake = [] {
    FakeSound f;
    f.module = platform::load_module(env("QB_FAKE_SOUND").c_str());
    if (f.module)
      f.setup = reinterpret_cast<void (*)(int, int, int, int)>(platform::get_module_export(f.module, "fake_sound_setup"));
    return f;
  }();
  return fake;
}

// GetTime answers first_ms, then first_ms + step_ms, ...
void use_fake_sound(int first_ms, int step_ms, bool init_ok = true, bool open_ok = true) {
  FakeSound& fake = fake_sound();
  ASSERT_NE(fake.module, nullptr) << env("QB_FAKE_SOUND");
  ASSERT_NE(fake.setup, nullptr);
  ASSERT_TRUE(bind_fmod(fake.module));
  fake.setup(init_ok, open_ok, first_ms, step_ms);
}

// A layer whose effect list shows a null slot at gap, as a plug-in's list may.
class GappedLayer : public LayerC {
 public:
  explicit GappedLayer(int gap) : gap_(gap) {}
  int get_effect_count() override { return LayerC::get_effect_count() + 1; }
  EffectC* get_effect(int index) override {
    if (index == gap_) return nullptr;
    return LayerC::get_effect(index < gap_ ? index : index - 1);
  }

 private:
  int gap_;
};

// A scene whose layer list shows a null slot at gap (-1: none).
class GappedScene : public SceneC {
 public:
  explicit GappedScene(int gap) : gap_(gap) {}
  int get_layer_count() override { return SceneC::get_layer_count() + (gap_ >= 0 ? 1 : 0); }
  LayerC* get_layer(int index) override {
    if (gap_ < 0) return SceneC::get_layer(index);
    if (index == gap_) return nullptr;
    return SceneC::get_layer(index < gap_ ? index : index - 1);
  }

 private:
  int gap_;
};

SceneC* new_scene(int length, int bpm = 120, int b = 4, int layer_gap = -1) {
  SceneC* scene = new GappedScene(layer_gap);
  scene->set_tempo(bpm, b, 1, 1);
  scene->set_length(length);
  scene->set_layout_size(kLayoutWidth, kLayoutHeight);
  scene->set_layout_color(ColorC(0.25f, 0.5f, 0.75f, 1.0f));
  return scene;
}

// A layer active over [from, to) at offset, with the effects given in index order.
LayerC* add_layer(SceneC* scene, int offset, int from, int to, std::vector<EffectC*> effects, int gap = -1) {
  LayerC* layer = gap >= 0 ? new GappedLayer(gap) : new LayerC;
  TimeSegmentC* segment = layer->get_time_segment();
  segment->set_offset(offset);
  segment->add_key(from);
  segment->add_key(to);
  // add_effect inserts at index 0.
  for (auto it = effects.rbegin(); it != effects.rend(); ++it) layer->add_effect(*it);
  scene->add_layer(layer);
  return layer;
}

RecordingEffect* effect(const char* name, CallLog* log, int offset = 0, int from = 0, int to = kAlways) {
  return (new RecordingEffect(name, log))->set_active(offset, from, to);
}

const unsigned char kMusicBytes[16] = {};

// One player on a composition built in code, with a recording device whose
// calls go into log; the sound trace and the boxes of the run are kept.
struct PlayerRun {
  explicit PlayerRun(SceneC* scene, bool fullscreen = false, bool with_device = true) {
    player.init(nullptr, fullscreen ? 1 : 0);
    if (with_device) {
      device = new RecordingDevice;
      device->set_log(&log);
      player.get_device_context()->add(device);
    }
    player.adopt_composition(scene, new FileListC);
  }
  void with_music() { player.set_music_data(kMusicBytes, int(sizeof kMusicBytes)); }
  // One layer with one effect "A", both always on.
  RecordingEffect* add_effect_a() {
    RecordingEffect* a = effect("A", &log);
    add_layer(player.get_scene(), 0, 0, kAlways, {a});
    return a;
  }
  // The local times effect "A" rendered at.
  std::vector<int> times_of_a() const {
    std::vector<int> times;
    for (const std::string& line : log)
      if (line.rfind("A ", 0) == 0 && line.find("initialize") == std::string::npos) times.push_back(std::stoi(line.substr(2)));
    return times;
  }
  int run() {
    platform::DebugCapture capture;
    const int result = player.run();
    trace = capture.text();
    return result;
  }
  bool traced(const std::string& text) const { return trace.find(text) != std::string::npos; }
  int traced_count(const std::string& text) const {
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  }
  int logged(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }
  // Every call of the sound library after init_music closes the stream and the library.
  void expect_sound_closed() const {
    EXPECT_TRUE(traced("Called: FSOUND_Stream_Stop(")) << trace;
    EXPECT_TRUE(traced("Called: FSOUND_Stream_Close(")) << trace;
    EXPECT_TRUE(traced("Called: FSOUND_Close()")) << trace;
    EXPECT_LT(trace.find("Called: FSOUND_Stream_Stop("), trace.find("Called: FSOUND_Stream_Close("));
    EXPECT_LT(trace.find("Called: FSOUND_Stream_Close("), trace.find("Called: FSOUND_Close()"));
  }

  document_support::BoxRecorder boxes;
  CallLog log;
  RecordingDevice* device = nullptr;  // owned by the player's device context
  PlayerC player;
  std::string trace;
};

TEST(PlayerRun, OneFrameWalksLayersAndEffectsFromTheLastIndexAtLocalTimes) {
  // 1000 ms at 120 beats per minute and tempo b 4 is 2048 ticks; the next
  // clock reading (2000 ms = 4096 ticks) reaches the end.
  use_fake_sound(1000, 1000);
  const int devices_before = RecordingDevice::live;
  SceneC* scene = new_scene(4096, 120, 4, 3);
  PlayerRun run(scene);
  CallLog& log = run.log;
  add_layer(scene, 0, 0, kAlways, {effect("A", &log), effect("B", &log, 100, 100, kAlways)}, 1);
  add_layer(scene, 500, 500, kAlways, {effect("C", &log, 48, 48, kAlways)});
  add_layer(scene, 0, 3000, 4000, {effect("D", &log)});  // inactive at 2048: D is skipped
  // index 3 is the scene's null slot
  add_layer(scene, 0, 0, kAlways, {effect("E", &log), effect("F", &log, 0, 0, 2000)});
  run.with_music();
  EXPECT_EQ(run.run(), 0);

  const std::vector<std::string> expected = {
      "layout 0 0 320 240", "viewport 0 0 320 240", "init 2 320x240",
      // initialisation in index order, the null slots passed over
      "A initialize 1", "B initialize 1", "C initialize 1", "D initialize 1", "E initialize 1", "F initialize 1",
      // the first frame, at 0, drawn before the music starts, finished and never shown
      "activate", "begin_frame", "clear 15 0.25 0.5 0.75 1 1 0", "begin_draw", "F 0", "E 0", "A 0", "end_draw",
      "end_frame", "finish",
      "activate", "begin_frame", "clear 15 0.25 0.5 0.75 1 1 0", "begin_draw",
      // layers from the last index; F's own segment is off at 2048; local time t - o - e
      "E 2048", "C 1500", "B 1948", "A 2048",
      "end_draw", "end_frame", "flush",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(run.traced_count("Called: FSOUND_Stream_GetTime("), 2);
  EXPECT_EQ(RecordingDevice::live, devices_before) << "the device context is released after playing";
  EXPECT_EQ(run.player.get_scene(), nullptr);
  EXPECT_EQ(run.player.get_file_list(), nullptr);
  EXPECT_EQ(run.player.get_device_context(), nullptr);
  EXPECT_EQ(run.player.get_time_context(), nullptr);
  run.expect_sound_closed();
  EXPECT_TRUE(run.boxes.boxes.empty());
}

TEST(PlayerRun, StartTraceThenOneGetTimePairPerFrame) {
  use_fake_sound(0, 250);  // frames at 0, 250, 500 and 750 ms; 1000 ms is the end
  PlayerRun run(new_scene(2048));
  run.add_effect_a();
  run.with_music();
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.logged("begin_frame"), 5);
  EXPECT_EQ(run.logged("flush"), 4);
  EXPECT_EQ(run.times_of_a(), std::vector<int>({0, 0, 512, 1024, 1536}));
  const char* start[] = {"Called: FSOUND_Init(44100, 32, 0) = 1\n",
                         "Called: FSOUND_Stream_OpenFile(",
                         ", 32811, 16) = ",
                         "Called: FSOUND_Stream_SetTime(",
                         "Called: FSOUND_Stream_Play(-1, ",
                         "Called: FSOUND_Stream_SetPan(0, -1) = 1\n",
                         "Called: FSOUND_Stream_GetTime("};
  size_t at = 0;
  for (const char* part : start) {
    const size_t found = run.trace.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << run.trace;
    at = found;
  }
  EXPECT_EQ(run.traced_count("Called: FSOUND_Stream_GetTime("), 5);
  run.expect_sound_closed();
}

// The first frame is drawn once before the music starts, after every effect
// is initialised, finished on the device and dropped (no flush); the loop
// then draws as before and never finishes a frame.
TEST(PlayerRun, TheFirstFrameIsDrawnFinishedAndDroppedBeforeTheMusicStarts) {
  use_fake_sound(0, 1000);  // one frame at 0 ms; 1000 ms is the end
  PlayerRun run(new_scene(2048));
  std::vector<bool> music_playing;
  platform::DebugCapture capture;
  std::vector<bool> music_at_finish;
  run.add_effect_a()->on_render = [&](int, DeviceContextC*, TimeContextC*) {
    music_playing.push_back(capture.text().find("Called: FSOUND_Stream_Play(") != std::string::npos);
  };
  run.with_music();
  run.device->finish_interface().on_finish = [&] {
    music_at_finish.push_back(capture.text().find("Called: FSOUND_Stream_Play(") != std::string::npos);
  };
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(music_playing, (std::vector<bool>{false, true}));
  EXPECT_EQ(run.times_of_a(), (std::vector<int>{0, 0}));
  const auto first_init = std::find(run.log.begin(), run.log.end(), "A initialize 1");
  const auto first_frame = std::find(run.log.begin(), run.log.end(), "begin_frame");
  const auto first_end = std::find(run.log.begin(), run.log.end(), "end_frame");
  EXPECT_LT(first_init, first_frame);
  ASSERT_NE(first_end, run.log.end());
  ASSERT_NE(first_end + 1, run.log.end());
  EXPECT_EQ(*(first_end + 1), "finish");
  EXPECT_EQ(run.logged("finish"), 1);
  EXPECT_EQ(run.logged("end_frame"), 2);
  EXPECT_EQ(run.logged("flush"), 1);
  EXPECT_EQ(run.log.back(), "flush");
  EXPECT_EQ(music_at_finish, (std::vector<bool>{false}));
  run.expect_sound_closed();
}

// On a device whose driver builds at first use, the first frame is shown
// (flushed) before the music; the draws that follow go to a copy of the
// composition read from its source (none here: it was made in memory), so
// the play's own effects draw nothing more before the music; a finish ends
// them. A step of 0 leaves the device as any other. The copy's draws and
// their pixels are tested on the OpenGL device (warm_up_gl_test.cpp).
TEST(PlayerRun, ADeviceThatBuildsAtFirstUseShowsTheFirstFrameBeforeTheMusic) {
  for (const int step : {1000, 0}) {
    SCOPED_TRACE(step);
    use_fake_sound(0, 1000);  // frames at 0, 1000 and 2000 ms; 3000 ms is past the end
    PlayerRun run(new_scene(5120));  // 2.5 s at 2048 ticks a second
    platform::DebugCapture capture;
    std::vector<bool> music_playing;
    run.add_effect_a()->on_render = [&](int, DeviceContextC*, TimeContextC*) {
      music_playing.push_back(capture.text().find("Called: FSOUND_Stream_Play(") != std::string::npos);
    };
    run.with_music();
    run.device->finish_interface().builds = true;
    run.player.set_warm_up_step(step);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.times_of_a(), (std::vector<int>{0, 0, 2048, 4096}));
    EXPECT_EQ(music_playing, (std::vector<bool>{false, true, true, true}));
    std::vector<std::string> frames;  // the frame boundaries, finishes and flushes, in order
    for (const std::string& line : run.log)
      if (line == "begin_frame" || line == "end_frame" || line == "finish" || line == "flush") frames.push_back(line);
    const std::vector<std::string> before_the_music =
        step ? std::vector<std::string>{"begin_frame", "end_frame", "finish", "flush", "finish", "begin_frame"}
             : std::vector<std::string>{"begin_frame", "end_frame", "finish", "begin_frame"};
    ASSERT_GE(frames.size(), before_the_music.size());
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + long(before_the_music.size())),
              before_the_music);
    EXPECT_EQ(run.logged("flush"), step ? 4 : 3);
    run.expect_sound_closed();
  }
}

TEST(PlayerRun, LengthZeroEndsAtTheFirstFrame) {
  use_fake_sound(0, 0);
  PlayerRun run(new_scene(0));
  run.add_effect_a();
  run.with_music();
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.logged("begin_frame"), 0);
  EXPECT_TRUE(run.times_of_a().empty());
  EXPECT_EQ(run.traced_count("Called: FSOUND_Stream_GetTime("), 1);
  run.expect_sound_closed();
}

TEST(PlayerRun, QuitMessageEndsTheLoopAfterTheCurrentFrame) {
  use_fake_sound(0, 1);  // the clock alone would take 10 s
  PlayerRun run(new_scene(20480));
  // Past the first frame drawn before the music.
  int renders = 0;
  run.add_effect_a()->on_render = [&renders](int, DeviceContextC*, TimeContextC*) {
    if (++renders == 2) platform::post_thread_message(platform::current_thread_id(), platform::device_quit_message, 0, 0);
  };
  run.with_music();
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.logged("begin_frame"), 2);
  EXPECT_EQ(run.logged("flush"), 1);
  run.expect_sound_closed();
}

// A quit signal caught after loading ends the run before its first frame and
// before the music starts, with the result of a play that ended.
TEST(PlayerRun, QuitSignalAfterLoadingEndsBeforeTheFirstFrame) {
  use_fake_sound(0, 1);  // the clock alone would take 10 s
  PlayerRun run(new_scene(20480));
  run.add_effect_a();
  run.with_music();
  platform::catch_quit_signals();
  ASSERT_EQ(raise(SIGTERM), 0);
  const int result = run.run();
  platform::release_quit_signals();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run.logged("begin_frame"), 0);
  EXPECT_TRUE(run.times_of_a().empty());
  EXPECT_FALSE(run.traced("Called: FSOUND_Stream_Play(")) << run.trace;
  EXPECT_EQ(run.player.get_scene(), nullptr);
  EXPECT_EQ(run.player.get_device_context(), nullptr);
  run.expect_sound_closed();
}

TEST(PlayerRun, FullscreenOpensAtTheRequestedSizeOrTheLayoutSize) {
  struct Case {
    bool fullscreen;
    int width, height;
    const char* init;
  } cases[] = {
      {true, 0, 0, "init 3 320x240"},
      {true, 640, 0, "init 3 320x240"},
      {true, 640, 480, "init 3 640x480"},
      {false, 640, 480, "init 2 320x240"},
  };
  for (const Case& c : cases) {
    use_fake_sound(0, 0);
    PlayerRun run(new_scene(0), c.fullscreen);
    run.player.set_resolution(c.width, c.height);
    run.with_music();
    EXPECT_EQ(run.run(), 0);
    ASSERT_GE(run.log.size(), 3u);
    EXPECT_EQ(run.log[2], c.init) << c.width << "x" << c.height;
  }
}

TEST(PlayerRun, EarlyFailuresAnswerMinusOneAndCloseTheSound) {
  struct Case {
    const char* what;
    bool with_device, init_result, fullscreen;
    const char* box;  // null: none
  } cases[] = {
      {"no graphics device", false, true, false, nullptr},
      {"windowed init fails", true, false, false, "Error: Could not initialise graphics device (init windowed)."},
      {"fullscreen init fails", true, false, true, "Error: Could not initialise graphics device (init fullscreen)."},
  };
  for (const Case& c : cases) {
    use_fake_sound(0, 0);
    PlayerRun run(new_scene(2048), c.fullscreen, c.with_device);
    run.add_effect_a();
    if (run.device) run.device->init_result = c.init_result;
    run.with_music();
    EXPECT_EQ(run.run(), -1) << c.what;
    EXPECT_EQ(run.logged("begin_frame"), 0) << c.what;
    EXPECT_EQ(run.boxes.texts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.what;
    run.expect_sound_closed();
    EXPECT_FALSE(run.traced("GetTime")) << c.what;
  }
}

TEST(PlayerRun, TempoWithoutPositiveTickRateAnswersMinusOneBeforeAnyDevice) {
  struct Case {
    int bpm, b;
  } cases[] = {{0, 4}, {120, 0}, {-120, 4}, {120, -1}};
  for (const Case& c : cases) {
    use_fake_sound(0, 0);
    PlayerRun run(new_scene(2048, c.bpm, c.b));
    run.with_music();
    EXPECT_EQ(run.run(), -1) << c.bpm << " " << c.b;
    EXPECT_TRUE(run.log.empty()) << c.bpm << " " << c.b;
    EXPECT_FALSE(run.traced("FSOUND_Init")) << "nothing to close";
    EXPECT_TRUE(run.boxes.boxes.empty());
  }
}

TEST(PlayerRun, WithoutMusicTheClockRunsFromStartMusic) {
  use_fake_sound(0, 0);
  PlayerRun run(new_scene(103));  // about 50 ms
  run.add_effect_a();
  EXPECT_EQ(run.run(), 0);  // no music data and no music file: no stream
  EXPECT_FALSE(run.traced("FSOUND_Stream_OpenFile"));
  EXPECT_FALSE(run.traced("GetTime"));
  const std::vector<int> times = run.times_of_a();
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.front(), 0);
  EXPECT_LT(times.back(), 103);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_TRUE(run.traced("Called: FSOUND_Close()")) << "the library was started, so it is closed";
}

TEST(PlayerRun, FailedSoundStartShowsTheLibraryErrorAndPlaysOnTheClock) {
  use_fake_sound(0, 0, false);
  PlayerRun run(new_scene(21));  // about 10 ms
  run.with_music();
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.boxes.texts(), std::vector<std::string>{"FMOD Error: Error initializing output device."});
  EXPECT_FALSE(run.traced("FSOUND_Stream_OpenFile"));
  EXPECT_FALSE(run.traced("FSOUND_Close")) << "never started";
}

TEST(PlayerRun, ListenerReinitialisesEffectsAndFilesWhileSet) {
  use_fake_sound(0, 1000);
  PlayerRun run(new_scene(2048));
  bool notified = false;
  run.add_effect_a()->on_render = [&notified](int, DeviceContextC* devices, TimeContextC*) {
    if (notified) return;
    notified = true;
    auto* device = static_cast<RecordingDevice*>(devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID));
    ASSERT_NE(device->last_init.listener, nullptr);
    device->last_init.listener->notify(2);
  };
  run.with_music();
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.logged("A initialize 1"), 1);
  EXPECT_EQ(run.logged("A initialize 2"), 1);

  DeviceListenerC unset;
  unset.notify(2);  // nothing set: nothing happens
}

// The music named by a loaded composition: its path, then its bare name.
TEST(PlayerRun, MusicFileNameIsTriedAsGivenThenWithoutFolders) {
  std::vector<uint8_t> bytes;
  {
    SceneC* scene = new_scene(0);
    DeviceContextC devices;
    devices.add(new RecordingDevice);
    DocumentS document;
    document.scene = scene;
    document.music_file_name = "C:\\music\\song.mp3";
    document.devices = &devices;
    ASSERT_EQ(save_document(&bytes, document), 0);
    scene->release();
  }
  use_fake_sound(0, 0, true, false);
  document_support::BoxRecorder boxes;
  PlayerC player;
  player.register_classdesc(&document_support::model_device);
  player.init(nullptr, 0);
  ASSERT_EQ(player.load_from_memory(bytes.data(), int(bytes.size())), 0);
  EXPECT_STREQ(player.get_music_file_name(), "C:\\music\\song.mp3");
  platform::DebugCapture capture;
  EXPECT_EQ(player.run(), 0);
  const std::string trace = capture.text();
  const size_t first = trace.find(", 43, 0) = (nil)");
  const size_t second = trace.find(", 131115, 0) = (nil)");
  EXPECT_NE(first, std::string::npos) << trace;
  EXPECT_NE(second, std::string::npos) << trace;
  EXPECT_LT(first, second);
}

TEST(PlayerRun, WithoutCompositionMinusOne) {
  PlayerC player;
  player.init(nullptr, 0);
  EXPECT_EQ(player.run(), -1);
}

// Binds the real sound module (kept for the process, as the shell keeps it)
// and reads the one-second tone.
void bind_real_sound(std::vector<char>* tone) {
  static platform::Module* module = platform::load_module(env("QB_SOUND_MODULE").c_str());
  ASSERT_NE(module, nullptr) << env("QB_SOUND_MODULE");
  ASSERT_TRUE(bind_fmod(module));
  std::ifstream in(env("QB_SOUND_FIXTURES") + "/tone1.mp3", std::ios::binary);
  tone->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_FALSE(tone->empty());
}

// The real sound module on SDL's dummy driver: 1 s of music does not stop the
// clock, so a 3 s composition plays to its end.
TEST(PlayerRun, OneSecondOfMusicEndsAThreeSecondCompositionAtThreeSeconds) {
  std::vector<char> music;
  ASSERT_NO_FATAL_FAILURE(bind_real_sound(&music));

  PlayerRun run(new_scene(3 * 2048));
  run.add_effect_a();
  run.player.set_music_data(music.data(), int(music.size()));
  EXPECT_EQ(run.run(), 0);
  const std::vector<int> times = run.times_of_a();
  ASSERT_FALSE(times.empty());
  const int last = times.back();
  EXPECT_GT(last, 2 * 2048) << "frames went on past the music's end";
  EXPECT_LT(last, 3 * 2048);
  const size_t at = run.trace.rfind("Called: FSOUND_Stream_GetTime(");
  ASSERT_NE(at, std::string::npos);
  const int last_ms = std::stoi(run.trace.substr(run.trace.find(" = ", at) + 3));
  EXPECT_GE(last_ms, 3000);
  // The first reading past the end stops it; the slack is one slow frame of
  // a loaded or sanitized build.
  EXPECT_LT(last_ms, 4500);
  run.expect_sound_closed();
  bind_fmod(fake_sound().module);
}

// Music the sound module cannot open (an empty or a corrupt block) leaves the
// clock to run the composition to its end; music that opens runs it by its
// position. The debugger output says which way the run went.
TEST(PlayerRun, BadMusicPlaysOnTheClockAndSaysSo) {
  std::vector<char> tone;
  ASSERT_NO_FATAL_FAILURE(bind_real_sound(&tone));
  const std::string text = "ID3 and then plain text where the frames should be, no MP3 at all";
  struct Case {
    const char* name;
    const char* data;
    int size;
    const char* said;
  } cases[] = {
      {"empty", text.data(), 0, "music stream did not open (Unknown file format): playing silently on the clock\n"},
      {"corrupt", text.data(), int(text.size()),
       "music stream did not open (Unknown file format): playing silently on the clock\n"},
      {"tone", tone.data(), int(tone.size()), "music stream opened: the picture follows its play position\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(new_scene(2048));  // one second
    run.add_effect_a();
    run.player.set_music_data(c.data, c.size);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run.run(), 0);
    const auto played = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(run.traced("load music data from memory\n")) << run.trace;
    EXPECT_EQ(run.traced_count(c.said), 1) << run.trace;
    EXPECT_FALSE(run.times_of_a().empty());
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(played).count(), 990)
        << "the play ended before its second was up";
  }
  bind_fmod(fake_sound().module);
}

TEST(PlayerClock, MillisecondsSinceProcessStart) {
  const int first = get_time_ms();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 24 * 3600 * 1000) << "counted from the process start, not from boot";
  const int second = get_time_ms();
  EXPECT_GE(second, first);
}

TEST(PlayerDebug, DebugPrintfCutsAt255Characters) {
  platform::DebugCapture capture;
  debug_printf("%s|%d", std::string(300, 'x').c_str(), 7);
  EXPECT_EQ(capture.text(), std::string(255, 'x'));
  capture.clear();
  debug_printf("load %s\n", "music");
  EXPECT_EQ(capture.text(), "load music\n");
}

TEST(PlayerInit, RegistersTheSceneClassesAfterTheOthers) {
  PlayerC player;
  player.register_classdesc(&document_support::effect_a);
  player.init(nullptr, 0, [](ClassRegistryC* registry) {
    registry->register_class(&document_support::effect_b);
    registry->register_class(&document_support::effect_c);
  });
  ASSERT_EQ(player.get_registry()->get_count(), 3);
  EXPECT_EQ(player.get_registry()->get_desc(0), &document_support::effect_a);
  EXPECT_EQ(player.get_registry()->get_desc(1), &document_support::effect_b);
  EXPECT_EQ(player.get_registry()->get_desc(2), &document_support::effect_c);
}

TEST(PlayerInit, StoresSettingsAndCreatesTheDeviceContext) {
  PlayerC player;
  EXPECT_EQ(player.get_device_context(), nullptr);
  EXPECT_TRUE(player.init(nullptr, 1));
  EXPECT_NE(player.get_device_context(), nullptr);
  EXPECT_EQ(player.get_fullscreen(), 1);
  player.set_resolution(1024, 768);
  EXPECT_EQ(player.get_requested_width(), 1024);
  EXPECT_EQ(player.get_requested_height(), 768);
}

}  // namespace

// The main loop and the capture tool both take their tick from ticks_at, so a
// capture at a time shows the frame the player drew then.
TEST(PlayerTicks, PlayTimeInTicksAtTheTempoTruncatedAndClamped) {
  struct CaseS {
    int bpm, b;
    double milliseconds;
    int32_t ticks;
  } cases[] = {
      {120, 4, 0, 0},         {120, 4, 1500, 3072},        {120, 4, 1999, 4093},  // 2048 per second
      {125, 3, 999, 1598},    {125, 3, 1000, 1600},                                // 1600 per second
      {120, 4, -1, -2},       {120, 4, 1e12, INT32_MAX},   {120, 4, -1e12, INT32_MIN},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    PlayerC player;
    SceneC* scene = new SceneC;
    scene->set_tempo(c.bpm, c.b, 4, 0);
    player.adopt_composition(scene, new FileListC);
    EXPECT_EQ(player.ticks_at(c.milliseconds), c.ticks);
  }
  EXPECT_EQ(PlayerC().ticks_at(1000), 0);
}
