#include "tools/inspect/scene_stream.h"

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/player/document.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// The part of the header text that names the format; the version follows.
constexpr size_t kHeaderTextBytes = 16;
// The tools' exit codes (tools/common/help.h) for a file that does not load
// and a dump that cannot be written.
constexpr int kFailed = 5;
constexpr int kNotWritten = 1;
constexpr int32_t kIndent = 2;
// Names and paths come from outside: shown on one line and cut.
constexpr size_t kShownCharacters = 80;

std::string printable(const char* text, size_t limit = kShownCharacters) {
  std::string shown;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (length > limit) shown += "...";
  return shown;
}

std::string describe(const StreamLoadError& error) {
  using E = StreamLoadError;
  const std::string type = printable(error.type.c_str());
  std::string text;
  switch (error.kind) {
    case E::kNone:
      return "the stream refused the load";
    case E::kFile:
      return "cannot read the file";
    case E::kQuit:
      return "a quit signal ended the load";
    case E::kUnknownType:
    case E::kAbstractType:
      return std::string(error.kind == E::kUnknownType ? "unknown" : "abstract") + " type \"" + type +
             "\" in the record at offset " + std::to_string(error.record_offset);
    case E::kLinks:
      return "the links between the objects are refused (a cycle of owners, an object with two sole owners or a "
             "chain of more than " + std::to_string(ObjectStream::kMaxOwningDepth) + " owners)";
    case E::kHeader:
      text = "no stream header";
      break;
    case E::kVersion:
      text = "the header's version is not valid";
      break;
    case E::kDataEnds:
      text = "the data ends before the read";
      break;
    case E::kCount:
      text = "a count or length larger than the bytes left";
      break;
    case E::kValue:
      text = "a value out of range";
      break;
  }
  if (error.offset >= 0) text += " at offset " + std::to_string(error.offset);
  if (error.record_offset >= 0) {
    text += error.type.empty() ? ", in the record" : ", in the " + type + " record";
    text += " at offset " + std::to_string(error.record_offset);
  }
  return text;
}

// Expands every lazy node below the root, in print order, each object part
// once: an object that several others hold, or that a plain link reaches
// again, shows its part in full where it first appears and as its header
// line elsewhere, so no graph makes the dump loop or grow without bound.
void expand_each_part_once(DumpTree* root) {
  std::set<std::pair<const Object*, DumpExpand>> expanded;
  std::vector<DumpTree*> pending{root};
  while (!pending.empty()) {
    DumpTree* node = pending.back();
    pending.pop_back();
    if (node->IsLazy()) {
      if (!expanded.insert({node->LazyObject(), node->LazyExpand()}).second) continue;
      node = node->Expand();
      if (node == nullptr) continue;
    }
    for (int32_t i = node->ChildCount() - 1; i >= 0; --i) {
      if (DumpTree* child = node->ChildAt(i)) pending.push_back(child);
    }
  }
}

// What the scene importer does to a loaded stream before the player draws
// it, short of what needs a display (vertex buffers): its bind pass (tracks
// built) and every object prepared (normals built from smoothing groups).
// Null, or why it refuses.
const char* import_scene(ObjectStream& loaded, CountedRef<Node>& scene) {
  scene = ObjectCast<Node>(loaded.TopLevelCount() > 0 ? loaded.TopLevelAt(0) : nullptr);
  if (!scene) return "the first top-level object is not a node";
  bind_imported_scene(scene.Get(), nullptr);
  return nullptr;
}

// The top-level object's part expanded once, kept as header lines only: its
// own and, one level down, each child's.
DumpTree* headers_one_level_down(Object* object) {
  DumpTree* built = object->BuildDumpTree(false);
  DumpTree* expanded = built ? built->Expand() : nullptr;
  if (expanded == nullptr) return new DumpTree(1, 0, 0, 0);
  auto* headers = new DumpTree(1, 0, expanded->ChildCount(), 0);
  headers->SetLine(0, DuplicateText(expanded->GetLine(0) ? expanded->GetLine(0) : ""));
  for (int32_t i = 0; i < expanded->ChildCount(); ++i) {
    DumpTree* child = expanded->PutChild(i, nullptr);
    if (child != nullptr && !child->IsLazy()) {
      auto* header = new DumpTree(1, 0, 0, 0);
      header->SetLine(0, DuplicateText(child->GetLine(0) ? child->GetLine(0) : ""));
      delete child;
      child = header;
    }
    headers->PutChild(i, child);
  }
  delete expanded;
  return headers;
}

}  // namespace

InspectedFile classify_file(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return InspectedFile::kUnreadable;
  char head[kHeaderTextBytes] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return InspectedFile::kUnreadable;
  static_assert(kCompositionMagicLength <= static_cast<int>(kHeaderTextBytes));
  if (got >= static_cast<size_t>(kCompositionMagicLength) &&
      std::memcmp(head, kCompositionMagic, kCompositionMagicLength) == 0)
    return InspectedFile::kComposition;
  if (got == kHeaderTextBytes && std::memcmp(head, kStreamHeader, kHeaderTextBytes) == 0)
    return InspectedFile::kSceneStream;
  return InspectedFile::kNeither;
}

int dump_scene_stream(const char* path, const StreamDumpOptions& options, std::FILE* out, std::FILE* err) {
  // The list the player's start-up registers; every class in it dumps here.
  register_scene_graph_classes();
  ObjectStream stream;
  // The scene importer's own load, so the two never disagree on a file.
  if (!stream.LoadWholeFromFile(path)) {
    std::fprintf(err, "%s: %s\n", printable(path, 4096).c_str(), describe(stream.LoadError()).c_str());
    return kFailed;
  }
  std::vector<Object*> shown;
  for (int32_t i = 0; i < stream.TopLevelCount(); ++i) shown.push_back(stream.TopLevelAt(i));
  CountedRef<Node> scene;
  if (options.import) {
    const char* refusal = import_scene(stream, scene);
    if (refusal) {
      std::fprintf(err, "%s: %s; the scene importer refuses the file\n", printable(path, 4096).c_str(), refusal);
      return kFailed;
    }
    // The importer keeps the first top-level object alone; the others die
    // with the stream.
    stream.RemoveAll();
    shown = {scene.Get()};
  }
  {
    // The text dump's own form: the path, then each top-level object.
    const int32_t count = static_cast<int32_t>(shown.size());
    DumpTree root(1, 0, count, 0);
    root.SetLine(0, DuplicateText(path));
    for (int32_t i = 0; i < count; ++i) {
      Object* object = shown[static_cast<size_t>(i)];
      root.PutChild(i, options.expand ? object->BuildDumpTree(false) : headers_one_level_down(object));
    }
    if (options.expand) expand_each_part_once(&root);
    root.Print(out, 0, kIndent);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const Object* object = shown[i];
    std::fprintf(out, "top-level object %zu: %s", i, object->TypeRecordOf()->name);
    if (object->GetName()) std::fprintf(out, " \"%s\"", printable(object->GetName()).c_str());
    std::fprintf(out, "\n");
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "%s: cannot write the dump\n", printable(path, 4096).c_str());
    return kNotWritten;
  }
  return 0;
}

int report_unknown_file(std::FILE* err) {
  std::fprintf(err, "not a composition or scene stream\n");
  return kFailed;
}
