// "ZRK KVO Scene": the importer that brings a scene-graph stream file into a
// composition. An import reads the file from disk and keeps its root node;
// from then on the composition stores the whole scene as a stream without
// the header text and rebuilds it from there, so it needs no file on disk.
// The importer counts the scene's nodes for its information text, lists its
// cameras for the scene player and shows it as a tree on request.
// The order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/classes/descriptor_base.h"
#include "engine/model/importable.h"
#include "scenegraph/core/counted_ref.h"

class CameraNode;
class Node;

class KVOSceneImporterC : public ImportableC {
 public:
  // The stored chunks.
  static constexpr uint32_t kValuesChunk = 0x1000;
  static constexpr uint32_t kStreamChunk = 0x2000;
  static constexpr uint32_t kChunkVersion = 104;

  KVOSceneImporterC();
  // A snapshot of the source: it never holds a scene of its own.
  explicit KVOSceneImporterC(EditableC* source);

  KVOSceneImporterC* create() override;
  KVOSceneImporterC* create_from(EditableC* source) override;
  // Does nothing.
  void copy(const EditableC* other) override;
  // The file name, the file references and the second to fourth values.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 (file name, four values) and chunk 0x2000 (the stream's
  // byte count and bytes). The stream is built first: when it cannot be,
  // nothing is written and the answer is 4.
  int save(FileSaverC* saver) override;
  // 5 for a stream chunk that claims more bytes than it holds (before
  // anything is allocated) and for stored bytes the stream refuses or that
  // name records they do not hold, with a message naming the file; a first
  // object that is no node leaves the root null and is no failure. The
  // reader's code when a chunk cannot be read.
  int load(FileLoaderC* loader) override;
  const char* get_file_name() override;
  // False, with no root, for a missing or unreadable file, a file that is
  // no stream, or a stream whose first object is no node. Binds the scene's
  // player resources under an export context of the plug-in's own time.
  bool import_file(const char* path, FileInterfaceC* files) override;
  // The "Scene Graph Tree" window; false without a root, without the OpenGL
  // device in the context or without a display.
  bool show_properties(DeviceContextC* devices, TimeContextC* time_context, void* host) override;
  bool is_animated() override;
  // Takes over the composition's tempo, starts GLEW and clears the timing
  // warning.
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // Rebuilds the list of player files the scene's objects use.
  int get_file_reference_count() override;
  FileHandleC* get_file_reference(int index) override;
  SuperClassIdC get_super_class_id() override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "N nodes | disk X.XXKB | mem Y.YYKB", at most 255 characters.
  const char* info_text() override;
  void prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) override;
  // (end - start) at the rate, in ticks; 0 while the rate is 0 or below.
  int get_duration(TimeContextC* time_context) override;
  float get_start_time(TimeContextC* time_context) override;
  float get_end_time(TimeContextC* time_context) override;
  // The scene player.
  ClassIdC get_default_effect_class() override;

  // The rate, the value nothing reads, the start and the end.
  virtual void get_values(int32_t* rate, int32_t* second, int32_t* start, int32_t* end);
  // Every camera node below the root, depth first, parents before their
  // children, in child order; the root itself is not looked at.
  virtual bool rebuild_camera_list();
  virtual CountedRef<Node> get_root();
  virtual int get_camera_count();
  // Null for an index out of range.
  virtual CameraNode* get_camera(int index);

  // For tools and tests: what a stored importer would hold.
  void set_values(int32_t rate, int32_t second, int32_t start, int32_t end);
  void set_root(Node* root, const char* file_name);

 protected:
  ~KVOSceneImporterC() override;

 private:
  int load_stream(FileLoaderC* loader);
  bool import_whole_file(const char* path, FileInterfaceC* files);

  std::string file_name_;
  std::vector<FileHandleC*> file_references_;
  int32_t values_[4] = {0, 0, 0, 0};
  CountedRef<Node> root_;
  std::vector<CameraNode*> cameras_;
  char info_[256] = {};
};

class KVOSceneDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr KVOSceneDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

PluginClass::ClassDescC* kvo_scene_desc();
