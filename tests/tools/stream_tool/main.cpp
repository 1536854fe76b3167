// quenbrath-inspect's scene-stream road with the core tests' classes
// registered beside the real ones, so that tests can run it, as a process of
// its own, over streams of every shape those classes can make.
#include <cstdio>
#include <cstring>

#include "tests/scenegraph/core/test_classes.h"
#include "tools/inspect/scene_stream.h"

int main(int argc, char** argv) {
  RegisterTestClasses();
  StreamDumpOptions options;
  const bool no_expand = argc == 3 && std::strcmp(argv[1], "--no-expand") == 0;
  if (argc != 2 && !no_expand) return 64;
  options.expand = !no_expand;
  const char* path = argv[argc - 1];
  if (classify_file(path) != InspectedFile::kSceneStream) return report_unknown_file(stderr);
  return dump_scene_stream(path, options, stdout, stderr);
}
