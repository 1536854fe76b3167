// The scene-stream road of quenbrath-inspect: how a file is told apart from a
// composition, and the dump of a scene-graph stream file loaded as the scene
// importer loads one (no player resources, no vertex buffers, no display).
#pragma once
#include <cstdio>

enum class InspectedFile {
  kComposition,  // begins with the composition magic
  kSceneStream,  // begins with the stream header's text
  kNeither,
  kUnreadable,  // left to the composition road, which reports it as the player does
};

// Judged by the first bytes alone.
InspectedFile classify_file(const char* path);

struct StreamDumpOptions {
  // False: each top-level object's header line and, one level down, its
  // children's header lines only.
  bool expand = true;
  // True: the scene importer's checks and preparation first, and only the
  // scene it keeps (the first top-level object) shown; a refusal is one
  // line on err and 5.
  bool import = false;
};

// Registers the scene-graph stream classes (the player's list) first; a
// caller may register more before. On success: the dump tree of the top-level objects (a root line with the
// path, each top-level object one level below) in the stream's text form at
// indent 2, then one line per top-level object with its type name and name,
// on out; 0. On a failed load: nothing on out, one line on err saying what
// failed and where; 5. A dump that cannot be written: one line on err; 1.
int dump_scene_stream(const char* path, const StreamDumpOptions& options, std::FILE* out, std::FILE* err);

// The exit code and line for a file of neither kind.
int report_unknown_file(std::FILE* err);
