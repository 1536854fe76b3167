// The player side of a scene for tests: named file handles over the test's
// importables, a file interface that finds them by name and family (and
// records the names asked for), the time context of tempo (120, 4, 2), a
// real parameter set and a render context publishing them.
#pragma once
#include <string>
#include <vector>

#include "engine/classes/class_id.h"
#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/param_set.h"
#include "scenegraph/core/player_context.h"

namespace test_support {

class PlayerFiles : public FileInterfaceC {
 public:
  PlayerFiles() {
    set = new_kvo_param_set(nullptr);
    context.InitForRender(nullptr, &time, nullptr);
    context.fileInterface = this;
    context.parameterSet = set;
  }
  virtual ~PlayerFiles() {
    set->release();
    for (FileHandleC* handle : handles) {
      if (handle->get_importable()) handle->get_importable()->release();
      handle->release();
    }
  }
  PlayerFiles(const PlayerFiles&) = delete;
  PlayerFiles& operator=(const PlayerFiles&) = delete;

  // A handle of that name over the importable, which it then holds.
  FileHandleC* Add(const char* name, ImportableC* importable) {
    FileHandleC* handle = new FileHandleC;
    handle->set_name(name);
    handle->set_importable(importable);
    handles.push_back(handle);
    return handle;
  }

  FileHandleC* find_file(const char* name, SuperClassIdC super_class, ClassIdC) override {
    asked.push_back(name);
    for (FileHandleC* handle : handles) {
      ImportableC* importable = handle->get_importable();
      if (std::string(handle->get_name()) == name && importable && importable->get_super_class_id() == super_class)
        return handle;
    }
    return nullptr;
  }
  void announce_importable(ImportableC*, int) override {}

  TimeContextC time{120, 4, 2};
  KVOParamSetC* set = nullptr;
  PlayerContext context;
  std::vector<FileHandleC*> handles;
  std::vector<std::string> asked;
};

}  // namespace test_support
