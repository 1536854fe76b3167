/*
 * Holds plain values about one file and a borrowed pointer to its importable; the setters store
 * what they are given and notify no one. An edit that is to be undoable therefore calls begin_edit
 * before the setter, as the file list does when it swaps an importable.
 */
#include "engine/model/file_handle.h"

#include <new>

FileHandleC::FileHandleC() {}
FileHandleC::FileHandleC(EditableC* source) : EditableC(source) {}
FileHandleC::~FileHandleC() {}

FileHandleC* FileHandleC::create() { return new (std::nothrow) FileHandleC; }
FileHandleC* FileHandleC::create_from(EditableC* source) {
  return new (std::nothrow) FileHandleC(source);
}

// The importable is copied as a pointer, so both handles then name the same object. A caller that
// wants independent files gives the copy an importable of its own, as FileListC::copy does.
void FileHandleC::copy(const EditableC* other) {
  const FileHandleC& o = *static_cast<const FileHandleC*>(other);
  if (&o == this) return;
  references_ = o.references_;
  importable_ = o.importable_;
  save_index_ = o.save_index_;
  parent_value_ = o.parent_value_;
  id_ = o.id_;
  flags_ = o.flags_;
  name_ = o.name_;
}

// A handle owns nothing, so the shallow copy is the deep one.
void FileHandleC::restore(const EditableC* other) { copy(other); }

int FileHandleC::save(FileSaverC*) { return 0; }
int FileHandleC::load(FileLoaderC*) { return 0; }

ImportableC* FileHandleC::get_importable() { return importable_; }
void FileHandleC::set_importable(ImportableC* importable) { importable_ = importable; }
int FileHandleC::get_save_index() { return save_index_; }
void FileHandleC::set_save_index(int index) { save_index_ = index; }
void FileHandleC::add_reference() { ++references_; }
void FileHandleC::reset_references() { references_ = 0; }
int FileHandleC::get_reference_count() { return references_; }
int FileHandleC::get_parent_value() { return parent_value_; }
void FileHandleC::set_parent_value(int value) { parent_value_ = value; }
int FileHandleC::get_id() { return id_; }
void FileHandleC::set_id(int id) { id_ = id; }
const char* FileHandleC::get_name() { return name_.c_str(); }
// Null is stored as an empty name, since a std::string cannot be assigned a null pointer.
void FileHandleC::set_name(const char* name) { name_ = name ? name : ""; }
void FileHandleC::set_flags(uint32_t flags) { flags_ = flags; }
void FileHandleC::add_flags(uint32_t flags) { flags_ |= flags; }
void FileHandleC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void FileHandleC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t FileHandleC::get_flags() { return flags_; }
