#include "engine/player/document.h"

#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/importable.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"

namespace {

constexpr uint32_t kFileEntryChunk = 0x1000;
constexpr uint32_t kFileEntryVersion = 0x10001;
constexpr uint32_t kCompositionChunk = 0x2000;
constexpr uint32_t kMusicChunk = 0x4000;
constexpr uint32_t kDeviceEntryChunk = 0x5000;
constexpr uint32_t kChunkVersion = 1;

bool writable(FileHandleC* handle) {
  return (handle->get_flags() & kFileHandleFolder) || handle->get_importable();
}

void number_files(FileListC* files) {
  int next = 0;
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* handle = files->get_handle(i);
    handle->set_save_index(writable(handle) ? next++ : -1);
  }
}

void write_file_entry(FieldWriterC& out, FileHandleC* handle) {
  out.begin(kFileEntryChunk, kFileEntryVersion);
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

int write_document(FileSaverC* saver, const DocumentS& document) {
  FieldWriterC out(saver);
  if (document.files) {
    number_files(document.files);
    for (int i = 0; i < document.files->get_count(); ++i) {
      FileHandleC* handle = document.files->get_handle(i);
      if (writable(handle)) write_file_entry(out, handle);
    }
  }
  if (document.scene) {
    out.begin(kCompositionChunk, kChunkVersion);
    out.save(document.scene);
    out.end();
  }
  if (document.music_file_name) {
    out.begin(kMusicChunk, kChunkVersion);
    out.put_string(document.music_file_name);
    out.end();
  }
  if (document.devices) {
    for (int i = 0; i < document.devices->get_count(); ++i) {
      DeviceInterfaceC* device = document.devices->get(i);
      ClassIdC id = device->get_class_id();
      out.begin(kDeviceEntryChunk, kChunkVersion);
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
  int closed = saver.close();
  return result != 0 ? result : closed;
}

int save_document(std::vector<uint8_t>* bytes, const DocumentS& document) {
  MemorySaverC saver;
  int result = saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  if (result == 0) result = write_document(&saver, document);
  int closed = saver.close();
  bytes->assign(saver.get_data(), saver.get_data() + saver.get_size());
  return result != 0 ? result : closed;
}
