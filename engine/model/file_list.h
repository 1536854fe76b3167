// The composition's imported files: one handle per file (or folder entry), in
// insertion order. The list owns the handles and, through them, the
// importables, and releases both unless it is a snapshot. The order of the
// virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <cstddef>
#include <vector>

#include "engine/model/editable.h"

class DeviceContextC;
class FileHandleC;
class FileInterfaceC;
class ImportableC;
class TimeContextC;

class FileListC : public EditableC {
 public:
  FileListC();
  explicit FileListC(EditableC* source);

  FileListC* create() override;
  FileListC* create_from(EditableC* source) override;
  // Duplicates of the other's handles, each with a duplicate of its
  // importable, so that a duplicated list releases only its own.
  void copy(const EditableC* other) override;
  // The other's handle pointers, shared.
  void restore(const EditableC* other) override;
  // File entries are written and read by the document writer and reader.
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  // A new handle owning the importable.
  virtual FileHandleC* add_file(ImportableC* importable, int parent_value);
  // A new folder handle without importable.
  virtual FileHandleC* add_folder(const char* name, int parent_value);
  virtual int get_count();
  // Both act only with an undo receiver installed and the index in range.
  virtual void reload_file(int index, FileInterfaceC* files);
  virtual void replace_file(int index, const char* path, FileInterfaceC* files);
  // The first handle whose importable's file name, without drive and
  // directory, equals the path's without regard to case; null for none.
  virtual FileHandleC* find_by_name(const char* path);
  // Null for an index out of range.
  virtual FileHandleC* get_handle(int index);
  virtual FileHandleC* find_by_importable(ImportableC* other);
  virtual void remove_handle(FileHandleC* handle);
  // Takes the handle out without releasing it; nothing out of range.
  virtual void remove_at(int index);
  virtual bool show_properties(int index, DeviceContextC* devices, TimeContextC* time_context,
                               void* host);

 protected:
  ~FileListC() override;

 private:
  bool valid(int index) const { return index >= 0 && size_t(index) < handles_.size(); }
  void drop();
  // Room for one more handle, had before the handle is made.
  void make_room();
  // Replaces the handle's importable with a fresh one from the old one's
  // class, prepared by prepare; the old one goes to the undo receiver.
  template <class Prepare>
  void swap_importable(int index, FileInterfaceC* files, Prepare prepare);

  std::vector<FileHandleC*> handles_;
  // False while the handles are another list's.
  bool owns_ = true;
};

// The file part of a stored path: drive ("C:") and every folder before the
// last '/' or '\\' dropped. Stored names come from Windows.
const char* file_part(const char* path);
