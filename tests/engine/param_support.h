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
#include "tests/support/test_importable.h"

namespace test_support {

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
