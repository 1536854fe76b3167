// The demo played by the player on the OpenGL device with the warm-up draws
// before the music and without them: every frame on screen is the same,
// pixel for pixel. The draws at later moments leave nothing behind in the
// effects or in the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/player_classes.h"
#include "engine/player/player.h"
#include "engine/player/sound_binding.h"
#include "platform/device_window.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/random.h"

namespace {

constexpr unsigned kBack = 0x0405, kRgba = 0x1908, kUnsignedByte = 0x1401;
constexpr int kWidth = 800, kHeight = 600;  // the demo's layout

using ReadBuffer = void (*)(unsigned);
using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);

// A digest of the frame last swapped, at each clock reading of the loop but
// the first, which comes before the loop's first swap. The software driver
// keeps the back buffer as the swap copied it to the window (its front
// buffer is never read back).
std::vector<uint64_t> shown;
int readings = 0;

void read_front(int) {
  if (readings++ == 0) return;
  static const auto read_buffer = reinterpret_cast<ReadBuffer>(platform::gl_proc_address("glReadBuffer"));
  static const auto read_pixels = reinterpret_cast<ReadPixels>(platform::gl_proc_address("glReadPixels"));
  if (!read_buffer || !read_pixels) return;
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
  read_buffer(kBack);
  read_pixels(0, 0, kWidth, kHeight, kRgba, kUnsignedByte, pixels.data());
  uint64_t digest = 1469598103934665603ull;
  for (unsigned char byte : pixels) digest = (digest ^ byte) * 1099511628211ull;
  shown.push_back(digest);
}

// The frames of one play, a clock reading each 700 ms.
std::vector<uint64_t> play(int warm_up_step) {
  static platform::Module* sound = platform::load_module(QB_FAKE_SOUND_PATH);
  EXPECT_NE(sound, nullptr);
  if (!sound || !bind_fmod(sound)) return {};
  auto setup = reinterpret_cast<void (*)(int, int, int, int)>(platform::get_module_export(sound, "fake_sound_setup"));
  auto on_time = reinterpret_cast<void (*)(void (*)(int))>(platform::get_module_export(sound, "fake_sound_on_time"));
  if (!setup || !on_time) return {};
  setup(1, 1, 0, 700);
  on_time(read_front);
  shown.clear();
  readings = 0;
  // Each play starts the random sequence as a fresh process does: effects
  // take their seeds from it as they load, and some scatter by it as they draw.
  platform::seed(1);
  PlayerC player;
  static const unsigned char music[16] = {};
  EXPECT_TRUE(register_player_classes(player, 0, PlasmaModuleE::disk, QB_PLASMA_MODULE_PATH));
  EXPECT_EQ(player.load_from_file(QB_DEMO), 0);
  player.set_music_data(music, int(sizeof music));
  player.set_warm_up_step(warm_up_step);
  EXPECT_EQ(player.run(), 0);
  on_time(nullptr);
  return shown;
}

TEST(WarmUp, EveryFrameOfTheDemoIsTheSameWithAndWithoutTheDrawsBeforeTheMusic) {
  platform::set_message_box_recorder(
      [](const char* caption, const char* text, platform::BoxIcon) { ADD_FAILURE() << caption << ": " << text; });
  const std::vector<uint64_t> plain = play(0);
  const std::vector<uint64_t> warmed = play(1000);
  platform::set_message_box_recorder(nullptr);
  ASSERT_GT(plain.size(), 80u);
  ASSERT_EQ(warmed.size(), plain.size());
  // The frames differ from each other, so a reading of nothing would show.
  EXPECT_NE(plain[1], plain[40]);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(warmed[i], plain[i]) << "frame " << i << " at " << i * 700 << " ms";
}

}  // namespace
