/*
 * Maintains the ordered list of file handles and the rule for who releases them. Copying builds
 * handles and importables of the list's own, restoring shares another list's pointers, and one
 * ownership flag tells the destructor whether to release. Adding and removing report to the undo
 * receiver, while swapping an importable does nothing without one, because the replaced object is
 * not released here. Lookups scan from the front, so the earliest match wins.
 */
#include "engine/model/file_list.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/model/file_handle.h"
#include "engine/model/importable.h"

// For "C:\art\logo.png" the scan begins after the drive and moves start past each separator,
// ending at "logo.png"; "C:logo.png" loses just the drive. Null and a path ending in a separator
// both give an empty string. Except for null, the result points into path and lives no longer than
// it does.
const char* file_part(const char* path) {
  if (!path) return "";
  const char* start = path;
  if (start[0] != 0 && start[1] == ':') start += 2;
  for (const char* p = start; *p; ++p)
    if (*p == '/' || *p == '\\') start = p + 1;
  return start;
}

FileListC::FileListC() {}
FileListC::FileListC(EditableC* source) : EditableC(source), owns_(false) {}
FileListC::~FileListC() { drop(); }

// The list is emptied before anything is released, so it never shows a released handle. The
// importable goes first because it is reached through the handle.
void FileListC::drop() {
  std::vector<FileHandleC*> old;
  old.swap(handles_);
  if (!owns_) return;
  for (FileHandleC* handle : old) {
    if (ImportableC* importable = handle->get_importable()) importable->release();
    handle->release();
  }
}

FileListC* FileListC::create() { return new (std::nothrow) FileListC; }
FileListC* FileListC::create_from(EditableC* source) { return new (std::nothrow) FileListC(source); }

void FileListC::copy(const EditableC* other) {
  const FileListC& o = *static_cast<const FileListC*>(other);
  if (&o == this) return;
  // Copies first, so copying from a list that shares our handles is safe.
  std::vector<FileHandleC*> copies;
  copies.reserve(o.handles_.size());
  for (FileHandleC* handle : o.handles_) {
    FileHandleC* copy_of = static_cast<FileHandleC*>(handle->duplicate());
    if (!copy_of) continue;
    ImportableC* importable = handle->get_importable();
    // The duplicated handle still carries the source's importable pointer; left in place, both
    // lists would release the same object.
    copy_of->set_importable(importable ? static_cast<ImportableC*>(importable->duplicate()) : nullptr);
    copies.push_back(copy_of);
  }
  drop();
  handles_.swap(copies);
  owns_ = true;
}

void FileListC::restore(const EditableC* other) {
  const FileListC& o = *static_cast<const FileListC*>(other);
  if (&o == this) return;
  if (owns_ && is_snapshot()) {
    // A snapshot's own duplicates from an earlier copy are no one else's.
    for (FileHandleC* handle : handles_) {
      if (std::find(o.handles_.begin(), o.handles_.end(), handle) != o.handles_.end()) continue;
      if (ImportableC* importable = handle->get_importable()) importable->release();
      handle->release();
    }
  }
  handles_ = o.handles_;
  // A snapshot goes back to borrowing, while a list without a source counts the handles as its
  // own, which fits a list put back from its own snapshot.
  owns_ = !is_snapshot();
}

int FileListC::save(FileSaverC*) { return 0; }
int FileListC::load(FileLoaderC*) { return 0; }

// A handle is made only where it can be kept.
void FileListC::make_room() {
  // Growth goes from 0 to 8 to 16, and the push_back that follows needs no allocation that could
  // throw and lose the new handle.
  if (handles_.size() == handles_.capacity()) handles_.reserve(std::max<size_t>(8, 2 * handles_.size()));
}

FileHandleC* FileListC::add_file(ImportableC* importable, int parent_value) {
  make_room();
  FileHandleC* handle = new (std::nothrow) FileHandleC;
  if (!handle) return nullptr;
  handle->set_importable(importable);
  handle->set_parent_value(parent_value);
  handles_.push_back(handle);
  record_change(importable, kUndoAdded);
  record_change(handle, kUndoAdded);
  return handle;
}

FileHandleC* FileListC::add_folder(const char* name, int parent_value) {
  make_room();
  FileHandleC* handle = new (std::nothrow) FileHandleC;
  if (!handle) return nullptr;
  handle->set_name(name);
  handle->add_flags(kFileHandleFolder);
  handle->set_parent_value(parent_value);
  handles_.push_back(handle);
  record_change(handle, kUndoAdded);
  return handle;
}

int FileListC::get_count() { return int(handles_.size()); }

template <class Prepare>
void FileListC::swap_importable(int index, FileInterfaceC* files, Prepare prepare) {
  UndoC* undo = get_undo();
  if (!valid(index) || !undo) return;
  FileHandleC* handle = handles_[size_t(index)];
  ImportableC* old = handle->get_importable();
  if (!old) return;
  ImportableC* fresh = static_cast<ImportableC*>(old->create());
  if (!fresh) return;
  prepare(old, fresh);
  if (files) files->announce_importable(fresh, 1);
  record_change(old, kUndoRemoved);
  record_change(fresh, kUndoAdded);
  // begin_edit hands the receiver a snapshot of the handle, which must still hold the old
  // importable, so it comes before set_importable.
  UndoC* previous = handle->begin_edit(undo);
  handle->set_importable(fresh);
  handle->set_undo(previous);
}

void FileListC::reload_file(int index, FileInterfaceC* files) {
  swap_importable(index, files, [files](ImportableC* old, ImportableC* fresh) {
    // Copied first, so that the import starts from the old object's state; replace_file starts
    // from a new object instead.
    fresh->copy(old);
    fresh->import_file(old->get_file_name(), files);
  });
}

void FileListC::replace_file(int index, const char* path, FileInterfaceC* files) {
  swap_importable(index, files, [files, path](ImportableC*, ImportableC* fresh) {
    fresh->import_file(path, files);
  });
}

// "D:/new/Logo.PNG" finds a file stored as "C:\art\logo.png". An empty file part returns at once,
// since it would match an importable whose own file part is empty.
FileHandleC* FileListC::find_by_name(const char* path) {
  const char* key = file_part(path);
  if (*key == 0) return nullptr;
  for (FileHandleC* handle : handles_) {
    if (handle->get_flags() & kFileHandleFolder) continue;
    ImportableC* importable = handle->get_importable();
    if (!importable) continue;
    if (strcasecmp(file_part(importable->get_file_name()), key) == 0) return handle;
  }
  return nullptr;
}

FileHandleC* FileListC::get_handle(int index) { return valid(index) ? handles_[size_t(index)] : nullptr; }

FileHandleC* FileListC::find_by_importable(ImportableC* other) {
  for (FileHandleC* handle : handles_) {
    ImportableC* importable = handle->get_importable();
    if (importable && importable->equals(other)) return handle;
  }
  return nullptr;
}

void FileListC::remove_handle(FileHandleC* handle) {
  auto it = std::find(handles_.begin(), handles_.end(), handle);
  if (it != handles_.end()) remove_at(int(it - handles_.begin()));
}

void FileListC::remove_at(int index) {
  if (!valid(index)) return;
  FileHandleC* handle = handles_[size_t(index)];
  if (ImportableC* importable = handle->get_importable()) record_change(importable, kUndoRemoved);
  record_change(handle, kUndoRemoved);
  // Later handles move down by one: with index 1 of 3 removed, the former index 2 becomes 1.
  handles_.erase(handles_.begin() + index);
}

bool FileListC::show_properties(int index, DeviceContextC* devices, TimeContextC* time_context,
                                void* host) {
  UndoC* undo = get_undo();
  if (!valid(index) || !undo) return true;
  ImportableC* importable = handles_[size_t(index)]->get_importable();
  if (!importable) return false;
  // The receiver gets its snapshot before the dialog call can change the importable, and stays
  // installed only for that call.
  UndoC* previous = importable->begin_edit(undo);
  bool result = importable->show_properties(devices, time_context, host);
  importable->set_undo(previous);
  return result;
}
