// Stand-ins for the parameter tests: importables of a chosen class and
// family, a file table that owns handles and importables as the file list
// does, patching as the document reader does it, and nested hand-made chunks.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "tests/engine/composition_support.h"

namespace test_support {

// The operations every importable must answer; the rest keep the base's.
template <class Base, class Self>
class TestImportableT : public Base {
 public:
  TestImportableT(ClassIdC class_id, const char* file_name, int duration)
      : class_id_(class_id), file_name_(file_name), duration_(duration) {}

  EditableC* create() override { return new Self(class_id_, "", duration_); }
  EditableC* create_from(EditableC*) override { return create(); }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC*) override { return 0; }
  int load(FileLoaderC*) override { return 0; }
  const char* get_file_name() override { return file_name_.c_str(); }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  ClassIdC get_class_id() override { return class_id_; }
  const char* get_class_name() override { return "Test File"; }
  const char* info_text() override { return "test"; }
  void prepare_frame(int, DeviceContextC*, TimeContextC*) override {}
  int get_duration(TimeContextC*) override { return duration_; }
  float get_start_time(TimeContextC*) override { return 2.5f; }
  float get_end_time(TimeContextC*) override { return 7.5f; }
  ClassIdC get_default_effect_class() override { return ClassIdC(0, 10); }

 protected:
  ~TestImportableT() override {}

 private:
  ClassIdC class_id_;
  std::string file_name_;
  int duration_;
};

class TestImportable : public TestImportableT<ImportableC, TestImportable> {
 public:
  using TestImportableT::TestImportableT;
  SuperClassIdC get_super_class_id() override { return SuperClassIdC(0x2000000); }
};

class TestImage : public TestImportableT<ImageImportableC, TestImage> {
 public:
  using TestImportableT::TestImportableT;
  float get_width() override { return 16; }
  float get_height() override { return 8; }
  int get_data_width() override { return 16; }
  int get_data_height() override { return 8; }
  int get_pitch() override { return 16; }
  int get_bits_per_pixel() override { return 32; }
  void* get_data() override { return nullptr; }
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t) override {}
};

// Handles in file order, each owning its importable (none for a folder);
// save indices are the positions.
class FileTable {
 public:
  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  ~FileTable() {
    for (FileHandleC* h : handles) {
      if (h->get_importable()) h->get_importable()->release();
      h->release();
    }
  }

  FileHandleC* add(ImportableC* importable) {
    FileHandleC* h = new FileHandleC;
    h->set_importable(importable);
    h->set_save_index(int(handles.size()));
    handles.push_back(h);
    return h;
  }
  FileHandleC* add_folder(const char* name) {
    FileHandleC* h = add(nullptr);
    h->set_name(name);
    h->add_flags(kFileHandleFolder);
    return h;
  }

  // Every recorded patch whose index names a handle receives it; the
  // others are counted as failed, as the document reader reports them.
  int patch(FileLoaderC* loader) const {
    int failed = 0;
    for (int i = 0; i < loader->get_patch_count(); ++i) {
      int index = loader->get_patch_index(i);
      if (index >= 0 && index < int(handles.size())) *loader->get_patch_address(i) = handles[index];
      else ++failed;
    }
    return failed;
  }

  std::vector<FileHandleC*> handles;
};

// A hand-made chunk with children nested after its own bytes.
struct TreeS {
  uint32_t id;
  Bytes data;
  std::vector<TreeS> children = {};
  uint32_t version = 1;
};

inline void write_tree(FileSaverC& saver, const TreeS& tree) {
  saver.begin_chunk(tree.id, tree.version);
  if (!tree.data.empty()) saver.write(tree.data.data(), uint32_t(tree.data.size()));
  for (const TreeS& child : tree.children) write_tree(saver, child);
  saver.end_chunk();
}

inline Bytes wrapped_trees(const std::vector<TreeS>& trees) {
  return wrapped([&](FileSaverC& saver) {
    for (const TreeS& t : trees) write_tree(saver, t);
  });
}

}  // namespace test_support
