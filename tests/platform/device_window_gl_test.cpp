// Device window events under X: where keys without a window go, SDL's quit
// event and caught quit signals, each as one device quit message.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>

#include "platform/device_window.h"
#include "platform/quit_signals.h"
#include "platform/thread.h"

namespace {

int pump_and_count_quits() {
  platform::pump_device_events();
  platform::Message m;
  int count = 0;
  while (platform::peek_message(&m))
    if (m.message == platform::device_quit_message) ++count;
  return count;
}

// Added as the X event code would, with the time stamp we choose.
void add_escape(Uint32 window_id, Uint32 timestamp) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.timestamp = timestamp;
  event.key.windowID = window_id;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = SDLK_ESCAPE;
  event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
}

class DeviceWindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::current_thread_id();
    platform::DeviceWindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    desc.title = "events";
    ASSERT_TRUE(window_.create(desc));
    // Whatever the server sent about the new window goes first.
    for (int i = 0; i < 5; ++i) {
      pump_and_count_quits();
      SDL_Delay(10);
    }
  }

  platform::DeviceWindow window_;
};

TEST_F(DeviceWindowEvents, KeysWithoutAWindowGoToTheOnlyDeviceWindow) {
  // Before focus SDL names no window; a key of now still ends playing.
  add_escape(0, SDL_GetTicks());
  EXPECT_EQ(pump_and_count_quits(), 1);
  // One stamped before the window was made was meant for something else.
  add_escape(0, SDL_GetTicks() - 100000);
  EXPECT_EQ(pump_and_count_quits(), 0);
  // A key for a window that is not ours is not ours either.
  add_escape(9999, SDL_GetTicks());
  EXPECT_EQ(pump_and_count_quits(), 0);
}

TEST_F(DeviceWindowEvents, TwoWindowsWithoutFocusTakeNoWindowlessKey) {
  platform::DeviceWindowDesc desc;
  desc.width = 32;
  desc.height = 32;
  platform::DeviceWindow second;
  ASSERT_TRUE(second.create(desc));
  if (SDL_GetKeyboardFocus() == nullptr) {
    add_escape(0, SDL_GetTicks());
    EXPECT_EQ(pump_and_count_quits(), 0);
  }
}

TEST_F(DeviceWindowEvents, QuitEventAndQuitSignalEndPlayingOnce) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(pump_and_count_quits(), 1);

  platform::catch_quit_signals();
  raise(SIGTERM);
  EXPECT_TRUE(platform::quit_signal_received());
  EXPECT_EQ(platform::quit_signal_number(), SIGTERM);
  EXPECT_EQ(pump_and_count_quits(), 1);
  EXPECT_EQ(pump_and_count_quits(), 0);  // told once; the loop has ended
  EXPECT_TRUE(window_.is_open());
  platform::release_quit_signals();
  EXPECT_FALSE(platform::quit_signal_received());

  // Caught again later, a new signal tells again.
  platform::catch_quit_signals();
  raise(SIGINT);
  EXPECT_EQ(pump_and_count_quits(), 1);
  platform::release_quit_signals();
}

}  // namespace
