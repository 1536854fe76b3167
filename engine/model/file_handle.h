// A handle on one imported file of the composition: it holds the importable
// (not released here; the file list releases both), counts the references
// parameters and keys add, and carries the number under which references to
// it are written. The order of the virtual operations is the binary
// interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <string>

#include "engine/model/editable.h"

class ImportableC;

// Flag bit of a folder entry.
inline constexpr uint32_t kFileHandleFolder = 1;

class FileHandleC : public EditableC {
 public:
  FileHandleC();
  explicit FileHandleC(EditableC* source);

  FileHandleC* create() override;
  FileHandleC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  // File entries are written and read by the document reader and writer.
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual ImportableC* get_importable();
  // The old importable is not released.
  virtual void set_importable(ImportableC* importable);
  virtual int get_save_index();
  virtual void set_save_index(int index);
  virtual void add_reference();
  virtual void reset_references();
  virtual int get_reference_count();
  virtual int get_parent_value();
  virtual void set_parent_value(int value);
  virtual int get_id();
  virtual void set_id(int id);
  virtual const char* get_name();
  virtual void set_name(const char* name);
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t flags);
  virtual void remove_flags(uint32_t flags);
  virtual void toggle_flags(uint32_t flags);
  virtual uint32_t get_flags();

 protected:
  ~FileHandleC() override;

 private:
  int32_t references_ = 0;
  ImportableC* importable_ = nullptr;
  int32_t save_index_ = -1;
  int32_t parent_value_ = 0;
  int32_t id_ = -1;
  uint32_t flags_ = 0;
  std::string name_;
};
