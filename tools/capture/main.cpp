// quenbrath-capture [--plasma MODULE] COMPOSITION SECONDS OUT.png [SECONDS OUT.png ...]
// Loads a composition with the shell's classes (the plasma module embedded in
// the tool unless another is named) and writes the frame at each time to its
// PNG file.
// Message boxes go to standard error. Exit code 0, 1 on a failed capture
// (a frame not written, or one that left an OpenGL error behind),
// the load's result code when the composition does not load, 64 for usage.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/player/player.h"
#include "platform/message_box.h"
#include "tools/capture/capture.h"
#include "tools/common/help.h"
#include "tools/common/shell_classes.h"

namespace {

constexpr const char* kUsage =
    "usage: quenbrath-capture [--plasma MODULE] COMPOSITION SECONDS OUT.png [SECONDS OUT.png ...]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 64;
}

// Without XDG_RUNTIME_DIR the windowing libraries warn as they probe for a
// display server; a private folder of our own (0700, gone at exit) stands in.
class RuntimeFolderC {
 public:
  RuntimeFolderC() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && *set != '\0') return;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "quenbrath-capture-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~RuntimeFolderC() {
    if (folder_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  RuntimeFolderC(const RuntimeFolderC&) = delete;
  RuntimeFolderC& operator=(const RuntimeFolderC&) = delete;

 private:
  std::string folder_;
};

bool parse_seconds(const char* text, double* seconds) {
  char* end = nullptr;
  *seconds = std::strtod(text, &end);
  return end != text && *end == '\0' && *seconds >= 0 && *seconds < 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::answer_help(argc, argv, kUsage)) return 0;
  int next = 1;
  const char* plasma = nullptr;
  if (next + 1 < argc && std::strcmp(argv[next], "--plasma") == 0) {
    plasma = argv[next + 1];
    next += 2;
  }
  if (argc - next < 3 || (argc - next - 1) % 2 != 0) return usage();
  const RuntimeFolderC runtime_folder;
  platform::set_message_box_recorder([](const char* caption, const char* text, platform::BoxIcon) {
    platform::message_box_to_stderr(caption, text);
  });

  PlayerC player;
  if (!register_player_classes_with_plugins(player, plasma)) {
    std::fprintf(stderr, "quenbrath-capture: the player does not initialise\n");
    return 1;
  }
  const char* composition = argv[next++];
  int result = player.load_from_file(composition);
  if (result != 0) return result;

  std::vector<ShotS> shots;
  for (; next + 1 < argc; next += 2) {
    double seconds = 0;
    if (!parse_seconds(argv[next], &seconds)) return usage();
    // The tick the player itself draws at that time of the music.
    shots.push_back({player.ticks_at(seconds * 1000.0), argv[next + 1]});
  }
  std::string error;
  if (capture_frames(player, shots, &error) != 0) {
    std::fprintf(stderr, "quenbrath-capture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
