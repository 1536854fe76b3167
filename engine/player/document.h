// The composition file: the magic, then top-level chunks of file entries
// (one per file-list handle, numbered by its save index), the composition,
// the music file name and one entry per device. Reader and writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class DeviceContextC;
class FileHandleC;
class FileListC;
class FileLoaderC;
class FileSaverC;
class SceneC;

// The composition magic, without terminator.
inline constexpr char kCompositionMagic[] = "ZENTU|VINDRAKE";
inline constexpr int kCompositionMagicLength = 14;

// The top-level chunks.
namespace document_chunk {
inline constexpr uint32_t kFileEntry = 0x1000;
inline constexpr uint32_t kComposition = 0x2000;
inline constexpr uint32_t kMusic = 0x4000;
inline constexpr uint32_t kDeviceEntry = 0x5000;
}  // namespace document_chunk

using ProgressCallbackF = void (*)(float progress);

// Where a read document goes: made and owned by the caller.
struct DocumentTargetS {
  SceneC* scene = nullptr;
  FileListC* files = nullptr;
  DeviceContextC* devices = nullptr;
  std::string* music_file_name = nullptr;
  // Once before the first chunk and once after each top-level chunk.
  ProgressCallbackF progress = nullptr;
};

// The top-level chunks through an opened reader: file entries, the
// composition, the music file name and device entries; then the file handles
// that loads asked for are patched and every file parameter drops the files
// its filters refuse. Unknown chunks and versions past the last known are
// skipped. 0 when read; otherwise the code of the first failure, with the
// chunks before it kept.
int read_document(FileLoaderC* reader, const DocumentTargetS& target);

// One file entry into the file list: a folder, or an importable created by
// class ID and loaded (kept also when its load failed). handle is the new
// entry, or null.
int read_file_entry(FileLoaderC* reader, FileListC* files, FileHandleC*& handle);

// One device entry, created by class ID, loaded and added to the context.
int read_device_entry(FileLoaderC* reader, DeviceContextC* devices);

// Every patch the reader recorded gets the handle of its row of the file
// entries; an index outside the table leaves null and a message.
void patch_file_handles(FileLoaderC* reader, const std::vector<FileHandleC*>& table);

// The top-level chunks of a composition file in memory or on disk, counted
// up to the first that does not fit; 0 without the magic.
int count_top_level_chunks(const void* data, int64_t size);
int count_top_level_chunks(const char* path);

struct DocumentS {
  SceneC* scene = nullptr;
  FileListC* files = nullptr;      // may be null: no file entries
  const char* music_file_name = nullptr;  // null: no music chunk
  DeviceContextC* devices = nullptr;      // may be null: no device entries
};

// Into a saver opened with the composition magic. Every handle's save index
// becomes its position among the written file entries first; a handle that
// is neither a folder nor holds an importable is not written and gets -1.
int write_document(FileSaverC* saver, const DocumentS& document);

// Opens the file (or a block), writes the document and closes; 0 on success.
int save_document(const char* path, const DocumentS& document);
int save_document(std::vector<uint8_t>* bytes, const DocumentS& document);
