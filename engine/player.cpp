/*
 * Loads a composition from a file or a memory block and passes device notifications on to its
 * effects and importables. A load drops the old composition, makes an empty scene and file list,
 * checks the magic, then hands the reader to read_document. That walks the chunks, fills the
 * scene, file list and device context, and collects one table row per file entry. Only after the
 * last chunk are recorded file indices turned into handles through that table and refused files
 * dropped. Codes 0 and 1 both count as success while reading; a failed read is shown in a message
 * box.
 */
#include "engine/player.h"

#include <new>

#include "engine/class_family.h"
#include "engine/class_ids.h"
#include "engine/device_context.h"
#include "engine/device_interface.h"
#include "engine/effect.h"
#include "engine/field_io.h"
#include "engine/file_handle.h"
#include "engine/file_list.h"
#include "engine/file_loader.h"
#include "engine/gizmo.h"
#include "engine/importable.h"
#include "engine/layer.h"
#include "engine/param.h"
#include "engine/param_file.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/time_context.h"
#include "platform/message_box.h"

namespace {

constexpr uint32_t kFileEntryChunk = 0x1000;
constexpr uint32_t kCompositionChunk = 0x2000;
constexpr uint32_t kMusicChunk = 0x4000;
constexpr uint32_t kDeviceEntryChunk = 0x5000;
constexpr uint32_t kLastReadVersion = 0x10001;
constexpr uint32_t kFirstFileEntryVersion = 0x10000;
constexpr const char* kLoadErrorCaption = "Load Error";

void load_error_box(const char* text) {
  platform::message_box(kLoadErrorCaption, text, platform::BoxIcon::error);
}

// Every file parameter of the scene's effects drops a file its filters refuse;
// the patched handles were not checked against them.
void drop_rejected_files_of(SceneC* scene) {
  for_each_file_param(scene, [](ParamFileC* param) {
    param->drop_rejected_files();
    return true;
  });
}

}  // namespace

void DeviceListenerC::notify(int reason) {
  if (!scene_ || !file_list_ || !device_context_) return;
  // Made anew from the scene's present tempo and gone when this call returns, so initialize must
  // not keep the pointer.
  TimeContextC time_context(scene_->get_bpm(), scene_->get_b(), scene_->get_c());
  scene_->initialize_effects(reason, device_context_, &time_context);
  for (int i = 0; i < file_list_->get_count(); ++i) {
    FileHandleC* handle = file_list_->get_handle(i);
    if (ImportableC* importable = handle ? handle->get_importable() : nullptr)
      importable->initialize(reason, device_context_, &time_context);
  }
}

PlayerC::PlayerC() {}

PlayerC::~PlayerC() {
  if (scene_) scene_->release();
  if (file_list_) file_list_->release();
  delete device_context_;
  delete time_context_;
}

void PlayerC::set_progress_callback(ProgressCallbackF callback) { progress_callback_ = callback; }

void PlayerC::release_composition() {
  if (file_list_) file_list_->release();
  if (scene_) scene_->release();
  // Cleared so that a failed load or the destructor does not release them a second time.
  file_list_ = nullptr;
  scene_ = nullptr;
}

bool PlayerC::start_load() {
  // The old composition goes first, so a load that fails later does not bring it back.
  release_composition();
  // Devices read from the composition need a context to go to, also before
  // the player is initialised (the tools load without a window).
  if (!device_context_) device_context_ = new (std::nothrow) DeviceContextC;
  scene_ = new (std::nothrow) SceneC;
  file_list_ = new (std::nothrow) FileListC;
  return scene_ && file_list_ && device_context_;
}

int PlayerC::finish_load(FileLoaderC* reader) {
  int result = read_document(reader);
  if (result == 0 || result == 1) return 0;
  // A failed read leaves the partly filled scene and file list in place until the next load or the
  // destructor releases them.
  std::string text = "Loading file failed.\n\n";
  if (reader->get_message_count() > 0) {
    text += "Following error occured:\n";
    for (int i = 0; i < reader->get_message_count(); ++i) {
      text += reader->get_message(i);
      text += "\n";
    }
  }
  load_error_box(text.c_str());
  return result;
}

int PlayerC::load_from_file(const char* path) {
  if (!start_load()) return 5;
  FileLoaderC reader(&registry_);
  int result = reader.open(path, kCompositionMagic, kCompositionMagicLength);
  if (result != 0) {
    load_error_box(result == 6 ? "File is in wrong format." : "Cannot open file for input.");
    return result;
  }
  return finish_load(&reader);
}

int PlayerC::load_from_memory(const void* data, int size) {
  if (!data || size <= 0) {
    // No data still drops the old composition, but shows no message box.
    release_composition();
    return 3;
  }
  if (!start_load()) return 5;
  MemoryLoaderC reader(&registry_);
  int result = reader.open_memory(data, size, kCompositionMagic, kCompositionMagicLength);
  if (result != 0) {
    load_error_box(result == 6 ? "File is in wrong format." : "Cannot open file for input.");
    return result;
  }
  return finish_load(&reader);
}

int PlayerC::read_file_entry(FileLoaderC* reader, FileHandleC*& handle) {
  FieldReaderC in(reader);
  uint32_t flags = 0;
  int32_t id = -1;
  // The first version stores neither flags nor id, so such an entry is a file with id -1.
  if (reader->get_chunk_version() != kFirstFileEntryVersion) {
    flags = in.get<uint32_t>();
    id = in.get<int32_t>();
  }
  char name[kNameCapacity];
  if (flags & kFileHandleFolder) {
    in.get_string(name, sizeof name);
    if (!in.ok()) return in.result();
    handle = file_list_->add_folder(name, 0);
    if (!handle) return 5;
    handle->set_id(id);
    return 0;
  }
  uint32_t first = in.get<uint32_t>();
  uint32_t second = in.get<uint32_t>();
  in.get_string(name, sizeof name);
  if (!in.ok()) return in.result();
  ClassIdC class_id(first, second);
  DataBlockC* object = create_of_family(reader->get_registry(), class_id, ClassFamilyE::file);
  if (!object) {
    reader->add_message(missing_class_message("- Load File: Importable ", name, class_id).c_str());
    return 5;
  }
  ImportableC* importable = static_cast<ImportableC*>(object);
  int result = importable->load(reader);
  // Kept also when its load failed: patches it recorded point into it.
  handle = file_list_->add_file(importable, 0);
  if (!handle) {
    importable->release();
    return 5;
  }
  handle->set_id(id);
  // A failing load code still reaches the caller with the handle set, so read_document adds the
  // row before it stops.
  return result;
}

int PlayerC::read_device_entry(FileLoaderC* reader) {
  FieldReaderC in(reader);
  uint32_t first = in.get<uint32_t>();
  uint32_t second = in.get<uint32_t>();
  char name[kNameCapacity];
  in.get_string(name, sizeof name);
  if (!in.ok()) return in.result();
  ClassIdC class_id(first, second);
  DataBlockC* object = create_of_family(reader->get_registry(), class_id, ClassFamilyE::device);
  if (!object) {
    reader->add_message(
        missing_class_message("- Device driver: Device driver ", name, class_id).c_str());
    return 5;
  }
  DeviceInterfaceC* device = static_cast<DeviceInterfaceC*>(object);
  int result = device->load(reader);
  // The device joins the context whatever load answered; a failure code is passed on afterwards.
  device_context_->add(device);
  return result;
}

void PlayerC::patch_file_handles(FileLoaderC* reader, const std::vector<FileHandleC*>& table) {
  for (int i = 0; i < reader->get_patch_count(); ++i) {
    FileHandleC** address = reader->get_patch_address(i);
    int index = reader->get_patch_index(i);
    // The sign is tested before the cast, which would turn -1 into a huge index. With three rows,
    // index 2 takes the last row, while 3 and -1 give null.
    FileHandleC* handle =
        index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
    if (address) *address = handle;
    // A bad index is only reported; the patched address holds null and the load goes on.
    if (!handle) reader->add_message("Load Doc: FileHandle patching failed.");
  }
}

void PlayerC::drop_rejected_files() {
  drop_rejected_files_of(scene_);
  for (int i = 0; i < file_list_->get_count(); ++i) {
    FileHandleC* handle = file_list_->get_handle(i);
    // scene_of answers null for a missing handle, a folder or another importable, so those are
    // passed over.
    if (SceneC* nested = scene_of(handle)) drop_rejected_files_of(nested);
  }
}

int PlayerC::read_document(FileLoaderC* reader) {
  if (!scene_ || !file_list_ || !device_context_) return 3;
  default_device_name_ = "OpenGL Device Driver";
  default_device_class_id_ = CLASS_OPENGL_DEVICEDRIVER;
  if (progress_callback_) progress_callback_(0.0f);

  // One row per file entry, in file order; an entry that gave no handle
  // (a skipped version) keeps its row so later indices still match.
  std::vector<FileHandleC*> table;
  int code;
  // 0 means a chunk was opened and 1 that there are no more; other codes end the load as errors.
  while ((code = reader->open_chunk()) == 0) {
    int result = 0;
    uint32_t id = reader->get_chunk_id();
    // A chunk newer than 0x10001 is not read, only closed, and the load goes on.
    bool readable = reader->get_chunk_version() <= kLastReadVersion;
    switch (id) {
      case kFileEntryChunk: {
        FileHandleC* handle = nullptr;
        if (readable) result = read_file_entry(reader, handle);
        table.push_back(handle);
        break;
      }
      case kCompositionChunk:
        if (readable) result = scene_->load(reader);
        break;
      case kMusicChunk:
        if (readable) {
          char name[kNameCapacity];
          result = reader->read_string(name, sizeof name);
          if (result == 0) music_file_name_ = name;
        }
        break;
      case kDeviceEntryChunk:
        if (readable) result = read_device_entry(reader);
        break;
      default:
        break;
    }
    reader->close_chunk();
    // 250 of 1000 bytes read reports 0.25; a size of 0 reports 0 instead of dividing by zero.
    if (progress_callback_) {
      int64_t size = reader->get_file_size();
      progress_callback_(size != 0 ? float(double(reader->tell()) / double(size)) : 0.0f);
    }
    // Checked after close_chunk, so a failing chunk is closed as well before the load ends.
    if (result != 0 && result != 1) return result;
  }
  if (code != 1) return code;

  // Patching waits for the last chunk so that an index can refer to an entry stored after the
  // chunk that uses it; the filters then need the patched handles.
  patch_file_handles(reader, table);
  drop_rejected_files();

  // A graphics device already in the context, from this file or added earlier, ends the load with
  // success.
  if (device_context_->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID)) return 0;
  DataBlockC* object =
      create_of_family(reader->get_registry(), default_device_class_id_, ClassFamilyE::device);
  load_error_box("No default device driver.");
  if (object)
    device_context_->add(static_cast<DeviceInterfaceC*>(object));
  else
    reader->add_message("Load Doc: Could not initialise graphics device.");
  return 3;
}
