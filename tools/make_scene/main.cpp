// make_scene NAME FILE: writes the named scene as a scene-graph stream file
// (header text, then the records). make_scene NAME FILE COMPOSITION also
// writes a composition showing it: the scene imported into the file list and
// one scene-player layer over the whole 800 x 600 layout; a scene whose
// images name a picture gets it (its own texels) written beside the
// composition and imported into it first. make_scene --list names the
// scenes, each with its one-line description; --help gives the usage and the
// same list and the exit codes. The exit codes are the tools' table
// (tools/common/help.h): 0 when written, 1 when a file cannot be written, 64
// for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "scenegraph/scene/node.h"
#include "tools/common/help.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {
constexpr int kLayoutWidth = 800;
constexpr int kLayoutHeight = 600;

void print_usage(std::FILE* out) {
  std::fprintf(out, "usage: make_scene --list | --help | make_scene NAME FILE.kvo [COMPOSITION.dmo]\n");
}

void print_scenes() {
  for (const make_scene::NamedSceneS& scene : make_scene::NamedScenes()) std::printf("%s: %s\n", scene.name, scene.what);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    print_scenes();
    return 0;
  }
  if (tools::asks_for_help(argc, argv)) {
    print_usage(stdout);
    std::printf(
        "Writes the named scene as a scene-graph stream file; given COMPOSITION too, also a\n"
        "composition showing it over an 800 x 600 layout (quenbrath-inspect and\n"
        "quenbrath-capture read both).\n");
    std::fputs(tools::kExitCodeTable, stdout);
    std::printf("The scenes:\n");
    print_scenes();
    return 0;
  }
  const make_scene::NamedSceneS* scene = argc == 3 || argc == 4 ? make_scene::FindScene(argv[1]) : nullptr;
  if (scene == nullptr) {
    print_usage(stderr);
    return tools::kExitUsage;
  }
  CountedRef<Node> root = scene->build();
  if (!make_scene::WriteSceneFile(argv[2], {root.Get()})) {
    std::fprintf(stderr, "%s: cannot write the scene\n", argv[2]);
    return tools::kExitRenderFailed;
  }
  if (argc != 4) return 0;
  std::string picture;
  if (scene->picture) {
    const std::string composition = argv[3];
    const size_t slash = composition.find_last_of('/');
    picture = (slash == std::string::npos ? std::string() : composition.substr(0, slash + 1)) + scene->picture;
    if (!make_scene::WriteTexelsPicture(picture.c_str(), scene->texels)) {
      std::fprintf(stderr, "%s: cannot write the picture\n", picture.c_str());
      return tools::kExitRenderFailed;
    }
  }
  if (make_scene::WriteSceneComposition(argv[3], argv[2], kLayoutWidth, kLayoutHeight,
                                        picture.empty() ? nullptr : picture.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write the composition\n", argv[3]);
    return tools::kExitRenderFailed;
  }
  return tools::kExitDone;
}
