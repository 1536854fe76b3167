// A stand-in for an effect-file plug-in: an effect with a parameter table
// and a pass count set by the test, which records every call made to it, the
// importable of that family that holds it, and a file interface over a file
// list that tests add such importables to. Nothing here joins a shipped
// class table.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/model/cgfx_importable.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "platform/cgfx/cgfx_effect.h"
#include "tests/support/test_importable.h"

namespace test_support {

// One parameter of the stand-in's table. Null strings are kept apart from
// empty ones; the stored value grows to whatever a get or set moves.
struct StandInParameter {
  const char* name = nullptr;
  int32_t handle = 0;
  const char* semantic = nullptr;
  int32_t type = 3;
  int32_t d1 = 4, d2 = 4, d3 = 0, d4 = 0;
  int32_t elementCount = 16;
  std::vector<uint8_t> value;
  // The first this many descriptor reads of the parameter fail.
  int32_t failingReads = 0;
  int32_t reads = 0;
};

// Bytes per element of a parameter type, as the effect moves them.
inline int32_t StandInElementBytes(int32_t type) {
  return type == kCgFXTypeBytes || type == kCgFXTypeBuffer ? 1 : 4;
}

class StandInEffect final : public CgFXEffectInterface {
 public:
  struct Call {
    std::string operation;  // "count", "desc", "set", "get", "begin", "pass", "end"
    int32_t argument = 0;   // index, handle or pass
    int32_t count = 0;      // element count of a set or get
    std::vector<uint8_t> bytes;  // what a set handed over
  };

  int32_t GetParameterCount(int32_t* count) override {
    Note("count");
    if (countResult < 0) return countResult;
    *count = countOverride ? *countOverride : static_cast<int32_t>(parameters.size());
    return 0;
  }
  int32_t GetParameterDesc(int32_t index, CgFXParameterDesc* desc) override {
    Note("desc", index);
    if (index < 0 || index >= static_cast<int32_t>(parameters.size())) return -1;
    StandInParameter& p = parameters[static_cast<size_t>(index)];
    if (p.reads++ < p.failingReads) return -1;
    *desc = CgFXParameterDesc{p.name, p.handle, p.semantic, p.type, {p.d1, p.d2, p.d3, p.d4}, p.elementCount, 0};
    return 0;
  }
  int32_t SetParameterValue(int32_t handle, const void* value, int32_t count) override {
    StandInParameter* p = Find(handle);
    if (!p || count < 0) return -1;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(StandInElementBytes(p->type));
    const auto* from = static_cast<const uint8_t*>(value);
    if (recordCalls) Note("set", handle, count, std::vector<uint8_t>(from, from + bytes));
    p->value.assign(from, from + bytes);
    return 0;
  }
  // Writes exactly count elements, as a real effect would: the caller's
  // storage must hold them.
  int32_t GetParameterValue(int32_t handle, void* value, int32_t count) override {
    Note("get", handle, count);
    StandInParameter* p = Find(handle);
    if (!p || count < 0) return -1;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(StandInElementBytes(p->type));
    if (p->value.size() < bytes) p->value.resize(bytes);
    if (bytes) std::memcpy(value, p->value.data(), bytes);
    return 0;
  }
  int32_t Begin(int32_t* count, uint32_t flags) override {
    Note("begin", static_cast<int32_t>(flags));
    *count = passes;
    return beginResult;
  }
  int32_t SetPass(int32_t index) override {
    Note("pass", index);
    if (on_pass) on_pass(index);
    return 0;
  }
  int32_t End() override {
    Note("end");
    return 0;
  }

  // The set calls recorded since the last Clear, in order.
  std::vector<Call> Sets() const {
    std::vector<Call> sets;
    for (const Call& call : calls)
      if (call.operation == "set") sets.push_back(call);
    return sets;
  }
  void Clear() {
    calls.clear();
    if (log) log->clear();
  }

  std::vector<StandInParameter> parameters;
  // Answered by the count query instead of the table's size when set.
  std::optional<int32_t> countOverride;
  int32_t countResult = 0;
  int32_t passes = 1;
  int32_t beginResult = 0;
  std::vector<Call> calls;
  // Off, the effect only keeps the values (for timing).
  bool recordCalls = true;
  // Shared with other recorders ("begin", "pass 0", "end") when set.
  std::vector<std::string>* log = nullptr;
  // Run by every pass, as a real effect sets the library's state there.
  std::function<void(int32_t)> on_pass;

 private:
  StandInParameter* Find(int32_t handle) {
    for (StandInParameter& p : parameters)
      if (p.handle == handle) return &p;
    return nullptr;
  }
  void Note(std::string operation, int32_t argument = 0, int32_t count = 0, std::vector<uint8_t> bytes = {}) {
    if (!recordCalls) return;
    if (log && (operation == "begin" || operation == "end")) log->push_back(operation);
    if (log && operation == "pass") log->push_back("pass " + std::to_string(argument));
    calls.push_back(Call{std::move(operation), argument, count, std::move(bytes)});
  }
};

inline constexpr ClassIdC kStandInEffectClass(0x7E57EF00, 1);

// The importable of the effect-file family around one stand-in effect;
// answers no effect while `loaded` is false.
class StandInEffectImportable : public TestImportableT<CgFXImportableC, StandInEffectImportable> {
 public:
  explicit StandInEffectImportable(std::string file_name)
      : TestImportableT(kStandInEffectClass, file_name.c_str(), -1) {}
  using TestImportableT::TestImportableT;
  EditableC* create() override { return new StandInEffectImportable(get_file_name()); }
  const char* get_class_name() override { return "Stand-in effect"; }
  const char* info_text() override { return ""; }
  float get_start_time(TimeContextC*) override { return 0.0f; }
  float get_end_time(TimeContextC*) override { return 0.0f; }
  ClassIdC get_default_effect_class() override { return NULL_CLASSID; }
  CgFXEffectInterface* get_effect_interface() override { return loaded ? &effect : nullptr; }

  StandInEffect effect;
  bool loaded = true;

 protected:
  ~StandInEffectImportable() override = default;
};

// A file list that tests add importables to, seen through the file interface
// the scene player publishes: a file by name whose importable passes both
// filters (a zero filter takes any). Records every look-up.
class StandInFiles final : public FileInterfaceC {
 public:
  StandInFiles() : list_(new FileListC) {}
  ~StandInFiles() { list_->release(); }
  StandInFiles(const StandInFiles&) = delete;
  StandInFiles& operator=(const StandInFiles&) = delete;

  // The list owns the importable from here on. The handle's save index is
  // its position, as the document writer numbers them.
  FileHandleC* Add(ImportableC* importable) {
    FileHandleC* handle = list_->add_file(importable, 0);
    handle->set_save_index(list_->get_count() - 1);
    return handle;
  }
  FileHandleC* find_file(const char* name, SuperClassIdC super_class_filter, ClassIdC class_filter) override {
    lookups.push_back(name ? name : "");
    FileHandleC* handle = name ? list_->find_by_name(name) : nullptr;
    ImportableC* importable = handle ? handle->get_importable() : nullptr;
    if (!importable) return nullptr;
    if (super_class_filter != NULL_SUPERCLASS_ID && importable->get_super_class_id() != super_class_filter)
      return nullptr;
    if (class_filter != NULL_CLASSID && importable->get_class_id() != class_filter) return nullptr;
    return handle;
  }
  void announce_importable(ImportableC*, int) override {}

  FileListC* List() { return list_; }
  std::vector<std::string> lookups;

 private:
  FileListC* list_;
};

}  // namespace test_support
