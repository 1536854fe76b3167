// What the importer tests share: scene files written by the scene builders
// into a scratch folder, importers that end through release, and stored
// importer entries read back through the chunk reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/player/document.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/gl_window.h"
#include "tests/support/released.h"
#include "tests/support/temp_folder.h"
#include "tools/make_scene/scene_builders.h"

namespace importer_test {

using test_support::Released;
using Bytes = std::vector<uint8_t>;

inline Released<KVOSceneImporterC> new_importer() {
  return Released<KVOSceneImporterC>(static_cast<KVOSceneImporterC*>(kvo_scene_desc()->create()));
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With a current GL context, as the player imports and loads.
class SceneFiles : public test_support::GlContextTest {
 protected:
  static void SetUpTestSuite() { register_scene_graph_classes(); }

  // The objects as a .kvo file of the folder.
  std::string scene_file(const std::string& name, std::initializer_list<Object*> top_level) {
    const std::string path = folder_.file(name);
    EXPECT_TRUE(make_scene::WriteSceneFile(path.c_str(), top_level));
    return path;
  }
  std::string named_scene_file(const char* scene) {
    CountedRef<Node> root = make_scene::FindScene(scene)->build();
    return scene_file(std::string(scene) + ".kvo", {root.Get()});
  }

  test_support::TempFolder folder_;
};

// The importer's chunks as the document writer nests them: inside one
// enclosing chunk, so that its load ends at that chunk's end.
inline Bytes saved_entry(KVOSceneImporterC* importer, int* result = nullptr) {
  MemorySaverC saver;
  saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  saver.begin_chunk(0x1000, 2);
  const int code = importer->save(&saver);
  if (result) *result = code;
  saver.end_chunk();
  saver.close();
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// Loads the entry's chunks into the importer; the reader's messages in messages.
inline int load_entry(KVOSceneImporterC* importer, const Bytes& bytes, std::vector<std::string>* messages = nullptr) {
  MemoryLoaderC loader(nullptr);
  if (loader.open_memory(bytes.data(), int64_t(bytes.size()), kCompositionMagic, kCompositionMagicLength) != 0)
    return -1;
  int code = loader.open_chunk();
  if (code == 0) code = importer->load(&loader);
  if (messages)
    for (int i = 0; i < loader.get_message_count(); ++i) messages->push_back(loader.get_message(i));
  return code;
}

// load_entry through the file reader, from a file of the folder holding the entry.
inline int load_entry_from_file(KVOSceneImporterC* importer, const Bytes& bytes, const std::string& path) {
  write_bytes(path, bytes);
  FileLoaderC loader(nullptr);
  if (loader.open(path.c_str(), kCompositionMagic, kCompositionMagicLength) != 0) return -1;
  int code = loader.open_chunk();
  if (code == 0) code = importer->load(&loader);
  return code;
}

// One little-endian word of a stored entry.
inline uint32_t word_at(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}
inline void put_word(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Where the stream chunk's header starts in a saved entry: after the magic,
// the enclosing header and the values chunk.
inline size_t stream_chunk_at(const Bytes& bytes) {
  const size_t values = size_t(kCompositionMagicLength) + 12;
  return values + word_at(bytes, values + 8);
}

}  // namespace importer_test
