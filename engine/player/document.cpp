/*
 * Reads a composition chunk by chunk into objects the caller owns, and writes one back in the same
 * layout. While reading, each file entry adds a row to a table, and loads that need a file record
 * a patch in the reader: an address and a row index. Once the chunks end normally, the patches
 * become handles, and files that the parameters refuse are dropped. Writing numbers the file list
 * first, because a handle's save index has to equal the row its entry gets on reading.
 */
#include "engine/player/document.h"

#include "engine/classes/class_family.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/io/file_loader.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/importable.h"
#include "engine/model/param_file.h"
#include "engine/model/scene.h"
#include "engine/model/scene_file.h"
#include "platform/quit_signals.h"

namespace {

using namespace document_chunk;

// File entries before this version hold neither flags nor ID.
constexpr uint32_t kFirstFileEntryVersion = 0x10000;
constexpr uint32_t kFileEntryVersion = 0x10001;
// The limit applies to every top-level chunk ID, not just file entries: a music chunk of version
// 0x10001 is still read, one of 0x10002 is skipped.
constexpr uint32_t kLastReadVersion = kFileEntryVersion;
constexpr uint32_t kChunkVersion = 1;

// What a load made and nothing holds yet, released at the end of the scope
// unless kept: also when memory runs out part way and the load's boundary
// ends it.
class ReleasedUnlessKept {
 public:
  explicit ReleasedUnlessKept(DataBlockC* block) : block_(block) {}
  ~ReleasedUnlessKept() {
    if (block_) block_->release();
  }
  ReleasedUnlessKept(const ReleasedUnlessKept&) = delete;
  ReleasedUnlessKept& operator=(const ReleasedUnlessKept&) = delete;
  // Call this only once something else holds the block; it just forgets the pointer, so the
  // destructor then releases nothing.
  void keep() { block_ = nullptr; }

 private:
  DataBlockC* block_;
};

// Every file parameter of the scene's effects drops a file its filters refuse;
// the patched handles were not checked against them.
void drop_rejected_files_of(SceneC* scene) {
  for_each_file_param(scene, [](ParamFileC* param) {
    param->drop_rejected_files();
    return true;
  });
}

// Covers the scene itself and the scenes held by handles of this list; a handle for which scene_of
// gives null is passed over.
void drop_rejected_files(SceneC* scene, FileListC* files) {
  drop_rejected_files_of(scene);
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* handle = files->get_handle(i);
    if (SceneC* nested = scene_of(handle)) drop_rejected_files_of(nested);
  }
}

// opened is the result code of the open call: anything but 0 counts as no chunks. The result of
// for_each_chunk is ignored, so a walk that breaks off still gives the count reached.
int count_chunks(FileLoaderC& reader, int opened) {
  int count = 0;
  if (opened == 0) for_each_chunk(&reader, [&] {
    ++count;
    return 0;
  });
  return count;
}

// Numbering and writing share this test and have to agree; a handle numbered but not written would
// shift the row of each later file.
bool writable(FileHandleC* handle) {
  return (handle->get_flags() & kFileHandleFolder) || handle->get_importable();
}

// Skipped handles use up no number: a folder, an empty handle and an importable get 0, -1 and 1.
void number_files(FileListC* files) {
  int next = 0;
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* handle = files->get_handle(i);
    handle->set_save_index(writable(handle) ? next++ : -1);
  }
}

// The handle must have passed writable(), since the importable is used without a null check. Flags
// go first because read_file_entry needs the folder bit to know which fields follow.
void write_file_entry(FieldWriterC& out, FileHandleC* handle) {
  out.begin(kFileEntry, kFileEntryVersion);
  out.put(handle->get_flags());
  out.put(int32_t(handle->get_id()));
  if (handle->get_flags() & kFileHandleFolder) {
    out.put_string(handle->get_name());
  } else {
    ImportableC* importable = handle->get_importable();
    ClassIdC id = importable->get_class_id();
    out.put(id.first());
    out.put(id.second());
    out.put_string(importable->get_class_name());
    out.save(importable);
  }
  out.end();
}

}  // namespace

int read_file_entry(FileLoaderC* reader, FileListC* files, FileHandleC*& handle) {
  FieldReaderC in(reader);
  uint32_t flags = 0;
  int32_t id = -1;
  // An entry of version 0x10000 keeps flags 0 and ID -1, so it is read as an importable and cannot
  // be a folder.
  if (reader->get_chunk_version() != kFirstFileEntryVersion) {
    flags = in.get<uint32_t>();
    id = in.get<int32_t>();
  }
  char name[kNameCapacity];
  if (flags & kFileHandleFolder) {
    in.get_string(name, sizeof name);
    if (!in.ok()) return in.result();
    handle = files->add_folder(name, 0);
    if (!handle) return 5;
    handle->set_id(id);
    return 0;
  }
  uint32_t first = in.get<uint32_t>();
  uint32_t second = in.get<uint32_t>();
  in.get_string(name, sizeof name);
  // One check covers the fields read so far, before the class ID and name are used to create
  // anything.
  if (!in.ok()) return in.result();
  ClassIdC class_id(first, second);
  DataBlockC* object = create_of_family(reader->get_registry(), class_id, ClassFamilyE::file);
  if (!object) {
    reader->add_message(missing_class_message("- Load File: Importable ", name, class_id).c_str());
    return 5;
  }
  ImportableC* importable = static_cast<ImportableC*>(object);
  // Until keep(), leaving the scope releases the importable, whether memory runs out in load or
  // add_file gives no handle.
  ReleasedUnlessKept held(importable);
  int result = importable->load(reader);
  // Kept also when its load failed: patches it recorded point into it.
  handle = files->add_file(importable, 0);
  if (!handle) return 5;
  held.keep();
  handle->set_id(id);
  // The load's own result comes back only after handle is set, so the caller's table has the entry
  // even on failure.
  return result;
}

int read_device_entry(FileLoaderC* reader, DeviceContextC* devices) {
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
  ReleasedUnlessKept held(device);
  int result = device->load(reader);
  // Added before the load result is looked at, so a device that failed to load still ends up in
  // the context. keep() follows the add, so running out of memory inside it still releases the
  // device.
  devices->add(device);
  held.keep();
  return result;
}

void patch_file_handles(FileLoaderC* reader, const std::vector<FileHandleC*>& table) {
  for (int i = 0; i < reader->get_patch_count(); ++i) {
    FileHandleC** address = reader->get_patch_address(i);
    int index = reader->get_patch_index(i);
    // With three rows, index 2 gives the last one, while 3 and -1 give null. A null row left by a
    // skipped entry ends the same way: the field is cleared and a message added.
    FileHandleC* handle =
        index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
    if (address) *address = handle;
    if (!handle) reader->add_message("Load Doc: FileHandle patching failed.");
  }
}

int read_document(FileLoaderC* reader, const DocumentTargetS& target) {
  if (target.progress) target.progress(0.0f);

  // One row per file entry, in file order; an entry that gave no handle
  // (a skipped version) keeps its row so later indices still match.
  std::vector<FileHandleC*> table;
  int code;
  // open_chunk gives 0 for an opened chunk and 1 at the normal end; any other code is a failure
  // and is returned after the loop.
  while ((code = reader->open_chunk()) == 0) {
    int result = 0;
    uint32_t id = reader->get_chunk_id();
    bool readable = reader->get_chunk_version() <= kLastReadVersion;
    switch (id) {
      case kFileEntry: {
        FileHandleC* handle = nullptr;
        if (readable) result = read_file_entry(reader, target.files, handle);
        table.push_back(handle);
        break;
      }
      case kComposition:
        if (readable) result = target.scene->load(reader);
        break;
      case kMusic:
        if (readable) {
          char name[kNameCapacity];
          result = reader->read_string(name, sizeof name);
          if (result == 0 && target.music_file_name) *target.music_file_name = name;
        }
        break;
      case kDeviceEntry:
        if (readable) result = read_device_entry(reader, target.devices);
        break;
      default:
        break;
    }
    // Closing comes before the result is checked and also moves past chunks that no case read,
    // which is how unknown IDs and newer versions are skipped.
    reader->close_chunk();
    if (target.progress) {
      // The share of the file passed so far: at 300 of 1200 bytes the callback gets 0.25. A size
      // of 0 reports 0 instead of dividing by it.
      int64_t size = reader->get_file_size();
      target.progress(size != 0 ? float(double(reader->tell()) / double(size)) : 0.0f);
    }
    // A result of 1 from a chunk does not stop the load.
    if (result != 0 && result != 1) return result;
    // A quit signal ends a long load after the chunk in progress (the scene
    // streams stop between their records); the shell tells it from a failure.
    if (platform::quit_signal_received()) return 5;
  }
  if (code != 1) return code;

  // Reached only after a normal end; the earlier returns leave recorded patches unapplied. A patch
  // that fails here adds a message but does not change the result of 0.
  patch_file_handles(reader, table);
  // Only a patched field can hold a file that its filters refuse.
  if (reader->get_patch_count() > 0) drop_rejected_files(target.scene, target.files);
  return 0;
}

int count_top_level_chunks(const void* data, int64_t size) {
  if (!data) return 0;
  // Counting creates no objects, so the reader gets no registry.
  MemoryLoaderC reader(nullptr);
  return count_chunks(reader, reader.open_memory(data, size, kCompositionMagic, kCompositionMagicLength));
}

int count_top_level_chunks(const char* path) {
  if (!path) return 0;
  FileLoaderC reader(nullptr);
  return count_chunks(reader, reader.open(path, kCompositionMagic, kCompositionMagicLength));
}

int write_document(FileSaverC* saver, const DocumentS& document) {
  FieldWriterC out(saver);
  if (document.files) {
    // Numbers are set for the whole list before the first entry is saved, so an index is ready
    // even for a file that comes later.
    number_files(document.files);
    for (int i = 0; i < document.files->get_count(); ++i) {
      FileHandleC* handle = document.files->get_handle(i);
      if (writable(handle)) write_file_entry(out, handle);
    }
  }
  if (document.scene) {
    out.begin(kComposition, kChunkVersion);
    out.save(document.scene);
    out.end();
  }
  if (document.music_file_name) {
    out.begin(kMusic, kChunkVersion);
    out.put_string(document.music_file_name);
    out.end();
  }
  if (document.devices) {
    for (int i = 0; i < document.devices->get_count(); ++i) {
      DeviceInterfaceC* device = document.devices->get(i);
      ClassIdC id = device->get_class_id();
      // The fields follow the order in which read_device_entry takes them: both halves of the
      // class ID, the name, then the device's own data.
      out.begin(kDeviceEntry, kChunkVersion);
      out.put(id.first());
      out.put(id.second());
      out.put_string(device->get_name());
      out.save(device);
      out.end();
    }
  }
  return out.result();
}

int save_document(const char* path, const DocumentS& document) {
  FileSaverC saver;
  int result = saver.open(path, kCompositionMagic, kCompositionMagicLength);
  if (result == 0) result = write_document(&saver, document);
  // Closes after a failure too. The earlier failure wins; the close code is returned only when
  // opening and writing gave 0.
  int closed = saver.close();
  return result != 0 ? result : closed;
}

int save_document(std::vector<uint8_t>* bytes, const DocumentS& document) {
  MemorySaverC saver;
  int result = saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  if (result == 0) result = write_document(&saver, document);
  int closed = saver.close();
  // The block is replaced even when saving failed, so the caller must check the result before
  // using the bytes.
  bytes->assign(saver.get_data(), saver.get_data() + saver.get_size());
  return result != 0 ? result : closed;
}
