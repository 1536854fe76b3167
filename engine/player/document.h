// The document writer, the inverse of PlayerC::read_document: the magic,
// one file entry per file-list handle (numbered by its save index), the
// composition, the music file name and one entry per device.
#pragma once
#include <cstdint>
#include <vector>

class DeviceContextC;
class FileListC;
class FileSaverC;
class SceneC;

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
