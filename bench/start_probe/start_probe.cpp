// A user's start of the player, for the OK-to-first-frame pair: the setup
// dialog shows as the player shows it, with the GL driver loading meanwhile;
// a second later (or after the given milliseconds) OK is clicked with the
// choice windowed, the player starts as after OK, and the loop ends after
// the first frame on screen. The default start takes the embedded
// composition, music and modules, as a user's does. Prints the microseconds
// from the dialog's hearing of OK to the return of the first swap, then the
// process's CPU time over the same span (all its threads), which a loaded
// machine stretches less, and the microseconds from the device window's
// showing to that swap (the time it stands blank). A second argument "cold"
// leaves the driver, SDL's video, its GL library and the first context to
// start after OK, to show what starting them during the dialog saves.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/get_resource.h"
#include "app/setup_dialog.h"
#include "app/shell.h"
#include "platform/device_window.h"
#include "platform/dialogs.h"
#include "platform/gl_driver_preload.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Moment {
  Clock::time_point wall;
  double cpu_us = 0;
};

Moment now() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return {Clock::now(), (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec) +
                            double(usage.ru_stime.tv_usec)};
}

std::atomic<bool> swapped{false};
Moment ok, first_swap, window_shown;

// The player's own procedure, windowed, with the moment it hears OK.
bool probe_proc(platform::DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == platform::command_message && wparam == platform::make_command(platform::CONTROL_OK)) ok = now();
  const bool handled = setup_dialog_proc(dialog, message, wparam, lparam);
  if (message == platform::init_dialog_message) {
    dialog->set_checked(platform::CONTROL_FULLSCREEN, false);
    setup_dialog_proc(dialog, platform::command_message, platform::make_command(platform::CONTROL_FULLSCREEN), 0);
  }
  return handled;
}

}  // namespace

extern "C" {
// The window shows as it is made (SDL_WINDOW_SHOWN, 0x4) or when shown later.
void* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags);
void* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
  void* window = __real_SDL_CreateWindow(title, x, y, w, h, flags);
  if (flags & 0x4) window_shown = now();
  return window;
}
void __real_SDL_ShowWindow(void* window);
void __wrap_SDL_ShowWindow(void* window) {
  window_shown = now();
  __real_SDL_ShowWindow(window);
}
void __real_SDL_GL_SwapWindow(void* window);
void __wrap_SDL_GL_SwapWindow(void* window) {
  __real_SDL_GL_SwapWindow(window);
  if (swapped) return;
  swapped = true;
  first_swap = now();
  platform::post_thread_message(platform::current_thread_id(), platform::device_quit_message, 0, 0);
}
}

int main(int argc, char** argv) {
  const int dialog_ms = argc > 1 ? std::atoi(argv[1]) : 1000;
  const bool cold = argc > 2 && std::strcmp(argv[2], "cold") == 0;
  if (!cold) platform::start_gl_driver_preload();
  // A click that never lands would leave the dialog waiting for ever, and the
  // benchmark run with it: past a minute without a frame the probe gives up.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    if (swapped) return;
    std::fputs("the probe saw no frame within a minute\n", stderr);
    std::_Exit(2);
  }).detach();
  // The user: OK a while after the dialog shows, as the dialog tests click it.
  std::thread user([dialog_ms] {
    const std::string click = "w=$(" QB_WINDOW_ID " 20 --onlyvisible --name '^Quenbrath$') && "
                              "sleep " + std::to_string(dialog_ms / 1000.0) +
                              " && xdotool mousemove --window \"$w\" 190 195 click 1";
    if (std::system(click.c_str()) != 0) std::fputs("the probe could not click OK\n", stderr);
  });
  platform::DialogPicture picture;
  picture.png = get_resource("BITMAP", "196", &picture.size);
  const int answer =
      platform::run_setup_dialog(picture, probe_proc, cold ? nullptr : prepare_graphics_while_setup_waits);
  // The clicking tool's own exit is no part of the start.
  const int result = answer == platform::CONTROL_OK ? start_after_setup() : 1;
  user.join();
  platform::finish_gl_driver_preload();
  if (result != 0 || !swapped) return 1;
  std::printf("%.0f %.0f %.0f\n", std::chrono::duration<double, std::micro>(first_swap.wall - ok.wall).count(),
              first_swap.cpu_us - ok.cpu_us,
              std::chrono::duration<double, std::micro>(first_swap.wall - window_shown.wall).count());
  return 0;
}
