#include "app/shell.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/exports.h"
#include "app/fatal_error.h"
#include "app/get_resource.h"
#include "app/loading.h"
#include "app/player_classes.h"
#include "app/plugin_modules.h"
#include "app/setup_dialog.h"
#include "app/shell_state.h"
#include "devices/opengl/gl_start.h"
#include "engine/player/document.h"
#include "engine/player/player.h"
#include "engine/player/sound_binding.h"
#include "platform/cursor.h"
#include "platform/debug.h"
#include "platform/device_window.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gl_driver_preload.h"
#include "platform/module.h"
#include "platform/quit_signals.h"
#include "platform/sdl_video.h"

namespace {

constexpr int kMaxCursorCalls = 100;

constexpr ExportS kExportSound{"DLL", "fmod.dll", "fmod.dll"};
constexpr ExportS kExportPlasma{"DLL", "plasma.dll", "plasma.dll"};
constexpr ExportS kExportDemo{"DMO", "demo", "demo.dmo"};
constexpr ExportS kExportMusic{"MP3", "music", "music.mp3"};

unsigned char* disk_music = nullptr;  // the last read, kept until the process ends

bool from_disk_dlls(int mode) { return mode == START_DISK_DLLS || mode == START_DISK_ALL; }
bool from_disk_media(int mode) { return mode == START_DISK_MEDIA || mode == START_DISK_ALL; }

void load_sound_library(int mode) {
  platform::Module* module = nullptr;
  if (from_disk_dlls(mode)) {
    module = platform::load_module("fmod.dll");
  } else {
    uint32_t size = 0;
    const unsigned char* data = get_resource("DLL", "fmod.dll", &size);
    if (data) module = platform::load_module_from_memory(data, size, 0);
  }
  if (!module) fatal_error("fmod.dll failed to be loaded.", 1);
  keep_module_for_process(module);
  const bool bound = from_disk_dlls(mode) ? bind_fmod(module) : bind_fmod_from_memory(module);
  if (!bound) fatal_error("fmod.dll failed to be initialized.", 1);
}

// A file of the working directory and what became of it.
void say_looked_for(const char* name, const std::string& what) {
  platform::debug_looked_for(name, platform::path_in_folder(platform::working_directory(), name), what);
}

// The whole of "music.mp3" from the working directory, kept for the process;
// an empty file is a block of no bytes, for the sound library to judge.
// Anything but a regular file read in full is a failure.
bool read_disk_music(const unsigned char** data, int* size) {
  uint64_t bytes = 0;
  const int fd = platform::open_regular_for_reading("music.mp3", &bytes);
  if (fd < 0) {
    say_looked_for("music.mp3", "cannot be opened");
    return false;
  }
  bool ok = bytes <= 0x7FFFFFFF;
  unsigned char* block = nullptr;
  if (ok) {
    block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? size_t(bytes) : 1));
    ok = block != nullptr;
  }
  ok = ok && platform::read_all(fd, block, size_t(bytes));
  platform::close_file(fd);
  if (!ok) {
    std::free(block);
    say_looked_for("music.mp3", "cannot be read as a whole");
    return false;
  }
  // A later read (only tests load twice) replaces the block of the one before.
  std::free(disk_music);
  disk_music = block;
  *data = disk_music;
  *size = int(bytes);
  say_looked_for("music.mp3", "read, " + std::to_string(*size) + " bytes");
  return true;
}

}  // namespace

void load_music_and_composition(PlayerC* player, int mode) {
  int result = 0;
  if (from_disk_media(mode)) {
    const unsigned char* music = nullptr;
    int music_size = 0;
    if (!read_disk_music(&music, &music_size)) fatal_error("loading music failed.", 10);
    player->set_music_data(music, music_size);
    reset_progress(count_top_level_chunks("demo.dmo"));
    say_looked_for("demo.dmo", "the composition");
    result = player->load_from_file("demo.dmo");
  } else {
    uint32_t music_size = 0;
    const unsigned char* music = get_resource("MP3", "music", &music_size);
    player->set_music_data(music, int(music_size));
    uint32_t demo_size = 0;
    const unsigned char* demo = get_resource("DMO", "demo", &demo_size);
    reset_progress(count_top_level_chunks(demo, int64_t(demo_size)));
    result = demo ? player->load_from_memory(demo, int(demo_size)) : 3;
  }
  // A load that a quit signal ended is no failure: the caller ends the start.
  if (result != 0 && !platform::quit_signal_received()) fatal_error("loading demo failed.", 10);
}

namespace {

// Steps the display count until the cursor is hidden (count below 0) or
// shown (count 0 or more).
void set_cursor_shown(bool shown) {
  int count = platform::show_cursor(shown);
  for (int i = 0; i < kMaxCursorCalls && (shown ? count < 0 : count >= 0); ++i) count = platform::show_cursor(shown);
}

}  // namespace

void prepare_graphics_while_setup_waits() {
  platform::start_video_and_gl_library();
  // A failure here leaves the device window to make the context as before.
  platform::prepare_main_context([] { opengl::gl_start(); });
}

int shell_main(int argc, char** argv) {
  ShellStateS& state = shell_state();
  const CommandLineS command = parse_command_line(argc, argv);
  if (!command.valid) fatal_error("Invalid command-line parameters.", 1);
  switch (command.action) {
    case CommandActionE::export_dlls:
      export_resources({kExportSound, kExportPlasma});
      return 0;
    case CommandActionE::export_demo:
      export_resources({kExportDemo, kExportMusic});
      return 0;
    case CommandActionE::export_all:
      export_resources({kExportSound, kExportPlasma, kExportDemo, kExportMusic});
      return 0;
    case CommandActionE::run:
      break;
  }
  state.start_mode = command.start_mode;
  if (!platform::display_available()) fatal_error("No display.", 1);

  // From here on Ctrl-C or SIGTERM closes the setup dialog as Cancel does,
  // ends the start after the step in progress, and playing as Escape does.
  platform::catch_quit_signals();
  platform::DialogPicture picture;
  picture.png = get_resource("BITMAP", "196", &picture.size);
  // The user's time on the dialog loads the GL driver, which the device
  // window would otherwise wait for after OK.
  platform::start_gl_driver_preload();
  // Every way out waits for the loading, so that no library is half loaded at the exit.
  struct PreloadEnd {
    ~PreloadEnd() { platform::finish_gl_driver_preload(); }
  } preload_end;
  // The user's time on the dialog also starts the window layer's video, its
  // GL library and the first context, on this thread, with no window shown.
  if (platform::run_setup_dialog(picture, setup_dialog_proc, prepare_graphics_while_setup_waits) !=
      platform::CONTROL_OK)
    return 0;
  if (platform::quit_signal_received()) return 0;
  return start_after_setup();
}

int start_after_setup() {
  ShellStateS& state = shell_state();
  start_loading_thread();
  auto interrupted = [] {
    if (!platform::quit_signal_received()) return false;
    stop_loading_thread();
    return true;
  };
  auto player = std::make_unique<PlayerC>();
  player->load_plugins("plugins");
  load_sound_library(state.start_mode);
  if (interrupted()) return 0;
  const PlasmaModuleE plasma = from_disk_dlls(state.start_mode) ? PlasmaModuleE::disk : PlasmaModuleE::memory;
  if (!register_player_classes(*player, state.fullscreen ? 1 : 0, plasma, "plasma.dll"))
    fatal_error("Player failed to initialize.", 3);
  if (interrupted()) return 0;
  const ResolutionS size = resolution_for_index(state.resolution_index);
  player->set_resolution(size.width, size.height);
  player->set_progress_callback(progress_callback);
  load_music_and_composition(player.get(), state.start_mode);
  stop_loading_thread();
  if (interrupted()) return 0;

  set_cursor_shown(false);
  const int result = player->run();
  set_cursor_shown(true);
  player.reset();
  return result;
}
