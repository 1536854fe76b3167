// The object that owns one loaded composition and plays it: the class
// registry, the device context, the scene, the file list and the time
// context, with the settings the shell hands over. Reading a composition
// (from a file or from memory) happens here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/class_id.h"
#include "engine/class_registry.h"
#include "engine/device_listener.h"

class DeviceContextC;
class FileHandleC;
class FileListC;
class FileLoaderC;
class SceneC;
class TimeContextC;

// The composition magic, without terminator.
inline constexpr char kCompositionMagic[] = "ZENTU|VINDRAKE";
inline constexpr int kCompositionMagicLength = 14;

using ProgressCallbackF = void (*)(float progress);

class PlayerC {
 public:
  PlayerC();
  PlayerC(const PlayerC&) = delete;
  PlayerC& operator=(const PlayerC&) = delete;
  // Releases the scene, the file list, the device context and the time
  // context, in this order; the registry then frees its modules.
  virtual ~PlayerC();

  void set_progress_callback(ProgressCallbackF callback);
  // 0 when loaded; otherwise the code of the failure, shown in a "Load Error" box.
  int load_from_file(const char* path);
  // As load_from_file; a null block or a size of 0 gives 3.
  int load_from_memory(const void* data, int size);
  // The top-level chunks through an opened reader: file entries, the
  // composition, the music file name and device entries, then file-handle
  // patching and the default device. 0 or 1 when loaded.
  int read_document(FileLoaderC* reader);

  ClassRegistryC* get_registry() { return &registry_; }
  SceneC* get_scene() const { return scene_; }
  FileListC* get_file_list() const { return file_list_; }
  DeviceContextC* get_device_context() const { return device_context_; }
  const char* get_music_file_name() const { return music_file_name_.c_str(); }
  const ClassIdC& get_default_device_class_id() const { return default_device_class_id_; }
  const char* get_default_device_name() const { return default_device_name_.c_str(); }

 private:
  void release_composition();
  // Releases the previous composition and makes empty ones.
  bool start_load();
  // read_document and the "Loading file failed." box.
  int finish_load(FileLoaderC* reader);
  int read_file_entry(FileLoaderC* reader, FileHandleC*& handle);
  int read_device_entry(FileLoaderC* reader);
  void patch_file_handles(FileLoaderC* reader, const std::vector<FileHandleC*>& table);
  void drop_rejected_files();

  DeviceContextC* device_context_ = nullptr;
  TimeContextC* time_context_ = nullptr;
  FileListC* file_list_ = nullptr;
  SceneC* scene_ = nullptr;
  ClassRegistryC registry_;
  uint8_t fullscreen_ = 0;
  std::string music_file_name_;
  ClassIdC default_device_class_id_;
  std::string default_device_name_;
  DeviceListenerC device_listener_;
  int32_t clock_start_offset_ = 0;
  int32_t clock_start_ = 0;
  double clock_ticks_per_second_ = 0;
  const void* music_data_ = nullptr;
  int32_t music_data_size_ = 0;
  int32_t requested_width_ = 0;
  int32_t requested_height_ = 0;
  ProgressCallbackF progress_callback_ = nullptr;
};
