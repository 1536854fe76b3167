// quenbrath-capture [--plasma MODULE] COMPOSITION SECONDS OUT.png [SECONDS OUT.png ...]
// Loads a composition with the shell's classes (the plasma module embedded in
// the tool unless another is named) and writes the frame at each time to its
// PNG file. A time at or past the composition's end is drawn all the same,
// with a warning on standard error naming the length: the player draws no
// frame there.
// Message boxes go to standard error. The exit codes are the tools' table
// (tools/common/help.h): 0, 1 on a failed capture (a frame not written, or
// one that left an OpenGL error behind), 3 for a composition or module that
// cannot be read, 5 for one that does not load, 64 for usage.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/model/scene.h"
#include "engine/player/player.h"
#include "platform/message_box.h"
#include "tools/capture/capture.h"
#include "tools/common/help.h"
#include "tools/common/shell_classes.h"

namespace {

constexpr const char* kTool = "quenbrath-capture";
constexpr const char* kUsage =
    "usage: quenbrath-capture [--plasma MODULE] COMPOSITION SECONDS OUT.png [SECONDS OUT.png ...]\n";

int usage() { return tools::usage_error(kUsage); }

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
  // Static, so that a run ended by exit (a module that does not load, a
  // fatal error) removes the folder too.
  static const RuntimeFolderC runtime_folder;
  platform::set_message_box_recorder([](const char* caption, const char* text, platform::BoxIcon) {
    platform::message_box_to_stderr(caption, text);
  });

  // The times first: a wrong one is a usage error before anything loads.
  std::vector<double> times;
  for (int at = next + 1; at + 1 < argc; at += 2) {
    double seconds = 0;
    if (!parse_seconds(argv[at], &seconds)) return usage();
    times.push_back(seconds);
  }
  PlayerC player;
  if (!register_player_classes_with_plugins(player, kTool, plasma)) {
    std::fprintf(stderr, "%s: the player does not initialise\n", kTool);
    return tools::kExitLoadFailed;
  }
  const char* composition = argv[next++];
  if (player.load_from_file(composition) != 0) return tools::input_failure(kTool, composition);

  std::vector<ShotS> shots;
  const int32_t end = player.get_scene()->get_length();
  for (size_t i = 0; i < times.size(); ++i, next += 2) {
    // The tick the player itself draws at that time of the music.
    const int32_t tick = player.ticks_at(times[i] * 1000.0);
    if (tick >= end)
      std::fprintf(stderr, "%s: warning: %g s is at or past the end of %s, which is %.3f s long; the player draws no frame there\n",
                   kTool, times[i], composition, player.seconds_at(end));
    shots.push_back({tick, argv[next + 1]});
  }
  std::string error;
  if (capture_frames(player, shots, &error) != 0) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return tools::kExitRenderFailed;
  }
  return tools::kExitDone;
}
