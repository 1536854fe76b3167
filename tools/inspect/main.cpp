// quenbrath-inspect [--plasma MODULE] [--no-expand] [--import] FILE: loads a
// composition as the player does, with the plasma module embedded in the tool
// unless another is named, and prints an outline of it; classes the
// composition names that no registered module provides are listed as
// "missing" lines. Given a scene-graph stream, it loads it as the scene
// importer does and prints its dump tree (scene_stream.h); --import also runs
// the importer's steps that need no display before the dump. A file that is
// neither takes the composition road and is reported as the player reports
// it. Message boxes go to standard error, and a failed load adds a line
// naming the file. The exit codes are the tools' table (tools/common/help.h):
// 0 loaded, 3 a file that cannot be read, 5 one that does not load (nothing
// on standard output then), 64 usage; --help prints the usage and the table.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classes/class_desc.h"
#include "engine/classes/class_registry.h"
#include "engine/model/effect.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/importable.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "platform/load_boundary.h"
#include "platform/message_box.h"
#include "tools/common/help.h"
#include "tools/common/shell_classes.h"
#include "tools/inspect/scene_stream.h"

namespace {

constexpr const char* kTool = "quenbrath-inspect";
constexpr const char* kUsage = "usage: quenbrath-inspect [--plasma MODULE] [--no-expand] [--import] FILE\n";

void print_class(const char* name, const ClassIdC& id) {
  std::printf("%s (0x%08x, 0x%08x)", name ? name : "", unsigned(id.first()), unsigned(id.second()));
}

void print_outline(SceneC* scene, FileListC* files) {
  std::printf("tempo %d %d %d %d\n", scene->get_bpm(), scene->get_b(), scene->get_c(), scene->get_d());
  std::printf("length %d\n", scene->get_length());
  std::printf("layout %d x %d\n", scene->get_layout_width(), scene->get_layout_height());
  const ColorC& c = *scene->get_layout_color();
  std::printf("colour %g %g %g %g\n", double(c.r), double(c.g), double(c.b), double(c.a));
  std::printf("files %d\n", files->get_count());
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* handle = files->get_handle(i);
    if (handle->get_flags() & kFileHandleFolder) {
      std::printf("  %d folder \"%s\"\n", i, handle->get_name());
    } else if (ImportableC* importable = handle->get_importable()) {
      std::printf("  %d file \"%s\" ", i, importable->get_file_name());
      print_class(importable->get_class_name(), importable->get_class_id());
      std::printf("\n");
    } else {
      std::printf("  %d empty\n", i);
    }
  }
  std::printf("layers %d\n", scene->get_layer_count());
  for (int l = 0; l < scene->get_layer_count(); ++l) {
    LayerC* layer = scene->get_layer(l);
    std::printf("  %d \"%s\" flags 0x%x effects %d\n", l, layer->get_name(), unsigned(layer->get_flags()),
                layer->get_effect_count());
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      EffectC* effect = layer->get_effect(e);
      std::printf("    %d ", e);
      print_class(effect->get_class_name(), effect->get_class_id());
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  StreamDumpOptions stream_options;
  const char* plasma = nullptr;
  const char* path = nullptr;
  if (tools::answer_help(argc, argv, kUsage)) return 0;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--no-expand") == 0) {
      stream_options.expand = false;
    } else if (std::strcmp(argv[i], "--import") == 0) {
      stream_options.import = true;
    } else if (std::strcmp(argv[i], "--plasma") == 0) {
      // A missing or second module is a usage error, never taken for the file.
      usage = i + 1 >= argc || plasma != nullptr;
      if (!usage) plasma = argv[++i];
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage || path == nullptr) return tools::usage_error(kUsage);
  // Anything that is not a scene stream is the player's to judge.
  if (classify_file(path) == InspectedFile::kSceneStream) {
    // A stream larger than the memory left fails as a broken one does.
    const int result = platform::within_load_boundary(
        -1, [&] { return dump_scene_stream(path, stream_options, stdout, stderr); });
    if (result != -1) return result;
    std::fprintf(stderr, "%s: not enough memory to load the stream\n", path);
    return tools::kExitLoadFailed;
  }
  platform::set_message_box_recorder([](const char* caption, const char* text, platform::BoxIcon) {
    platform::message_box_to_stderr(caption, text);
  });
  PlayerC player;
  register_player_classes_with_plugins(player, kTool, plasma);
  int result = player.load_from_file(path);
  // After a failed load the scene is a default one: its outline would mislead.
  if (result != 0) return tools::input_failure(kTool, path);
  std::printf("result %d\n", result);
  if (player.get_scene() && player.get_file_list()) print_outline(player.get_scene(), player.get_file_list());
  for (const std::string& message : player.get_load_messages())
    if (message.find(" cannot be created.") != std::string::npos) std::printf("missing \"%s\"\n", message.c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? tools::kExitDone : tools::kExitRenderFailed;
}
