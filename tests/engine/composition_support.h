// Small stand-ins shared by the composition-model tests: a parameter kind,
// an effect holding one parameter gizmo, a recording undo receiver, and
// chunk round trips through the memory writer and reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/gizmo.h"
#include "engine/model/param.h"
#include "engine/player/document.h"
#include "tests/support/released.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kMagic = kCompositionMagic;
inline constexpr int kMagicLength = kCompositionMagicLength;
// The chunk the tests wrap an object's own chunks or fields in.
inline constexpr uint32_t kWrapper = 0x7F00;

// A float-valued parameter; its kind number can be set to test kind checks.
// live counts the instances so tests can see releases.
class TestParam : public ParamC {
 public:
  static inline int live = 0;

  TestParam() { ++live; }
  explicit TestParam(EditableC* source) : ParamC(source) { ++live; }
  TestParam(GizmoC* parent, const char* name, int id, float value, int type = 2)
      : ParamC(parent, name, id, 0, true), value_(value), type_(type) {
    ++live;
  }

  TestParam* create() override { return new TestParam; }
  TestParam* create_from(EditableC* source) override { return new TestParam(source); }
  void copy(const EditableC* other) override {
    const TestParam& o = *static_cast<const TestParam*>(other);
    copy_base(o);
    value_ = o.value_;
    type_ = o.type_;
  }
  void restore(const EditableC* other) override { copy(other); }
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x3000, 1);
    out.put(value_);
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    for (;;) {
      int code = loader->open_chunk();
      if (code == 1) return 0;
      if (code != 0) return code;
      int result = 0;
      if (loader->get_chunk_id() == 0x3000) {
        FieldReaderC in(loader);
        float value = in.get<float>();
        if (in.ok()) value_ = value;
        result = in.result();
      }
      loader->close_chunk();
      if (result != 0) return result;
    }
  }
  int get_type() override { return type_; }
  void set_increment(float) override {}
  float get_increment() override { return 1.0f; }
  bool get_range(float*, float*) override { return false; }

  float value() const { return value_; }
  // Stores the value and reports the change, as the real kinds do.
  int set_value(int time, float value) {
    value_ = value;
    return get_parent() ? get_parent()->notify_changed(get_id(), time) : 0;
  }

 protected:
  ~TestParam() override { --live; }

 private:
  float value_ = 0;
  int type_ = 2;
};

struct ChangeS {
  int gizmo_id, param_id, time;
  bool operator==(const ChangeS& o) const {
    return gizmo_id == o.gizmo_id && param_id == o.param_id && time == o.time;
  }
};

// An effect whose constructor fills one gizmo (id 3) with two parameters
// (ids 1 and 2), as plug-ins do.
class TestEffect : public EffectC {
 public:
  TestEffect() : gizmo_(new_param_gizmo(this, "Main", 3)) {
    gizmo_->add_param(new TestParam(gizmo_, "Size", 1, 1.0f));
    gizmo_->add_param(new TestParam(gizmo_, "Speed", 2, 2.0f));
  }
  explicit TestEffect(EditableC* source) : EffectC(source) {}

  TestEffect* create() override { return new TestEffect; }
  TestEffect* create_from(EditableC* source) override { return new TestEffect(source); }
  void copy(const EditableC* other) override {
    EffectC::copy(other);
    const TestEffect& o = *static_cast<const TestEffect*>(other);
    if (gizmo_ && gizmo_ != o.gizmo_) gizmo_->copy(o.gizmo_);
  }
  void restore(const EditableC* other) override {
    EffectC::restore(other);
    gizmo_ = static_cast<const TestEffect*>(other)->gizmo_;
  }
  int get_gizmo_count() override { return 1; }
  GizmoC* get_gizmo(int index) override { return index == 0 ? gizmo_ : nullptr; }
  ClassIdC get_class_id() override { return ClassIdC(7, 7); }
  const char* get_class_name() override { return "Test Effect"; }
  void set_default_file(int, FileHandleC*) override {}
  ParamC* get_tool_param(int) override { return nullptr; }
  int on_param_changed(int gizmo_id, int param_id, int time) override {
    changes.push_back({gizmo_id, param_id, time});
    return 0;
  }
  bool hit_test(const Vector2C&) override { return false; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  int render(int, DeviceContextC*, TimeContextC*) override { return 0; }
  RectC get_bbox() override { return RectC(); }
  Matrix2C* get_corners() override { return &corners_; }

  ParamGizmoC* gizmo() const { return gizmo_; }
  std::vector<ChangeS> changes;

 protected:
  ~TestEffect() override {
    if (!get_source() && gizmo_) gizmo_->release();
  }

 private:
  ParamGizmoC* gizmo_ = nullptr;
  Matrix2C corners_;
};

// Keeps what the engine hands over and releases the snapshots at the end.
class RecordingUndo : public UndoC {
 public:
  ~RecordingUndo() {
    for (EditableC* s : snapshots) s->release();
  }
  void take_snapshot(EditableC* snapshot) override { snapshots.push_back(snapshot); }
  void record_change(EditableC* object, int code) override { changes.push_back({object, code}); }

  std::vector<EditableC*> snapshots;
  std::vector<std::pair<EditableC*, int>> changes;
};

// Bytes written by a script of writer calls inside the wrapper chunk.
template <class Script>
Bytes wrapped(Script script) {
  MemorySaverC saver;
  EXPECT_EQ(saver.open_memory(kMagic, kMagicLength), 0);
  EXPECT_EQ(saver.begin_chunk(kWrapper, 1), 0);
  script(saver);
  EXPECT_EQ(saver.end_chunk(), 0);
  EXPECT_EQ(saver.close(), 0);
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// An object's save inside the wrapper; its result in *result.
inline Bytes saved(EditableC* object, int* result = nullptr) {
  int code = -1;
  Bytes bytes = wrapped([&](FileSaverC& saver) { code = object->save(&saver); });
  if (result) *result = code;
  return bytes;
}

// A reader positioned inside the wrapper; the block is an exact-size copy so
// that the sanitizer sees any read past it.
struct WrappedReader {
  explicit WrappedReader(const Bytes& bytes)
      : block(new uint8_t[bytes.size()]), loader(nullptr) {
    std::memcpy(block.get(), bytes.data(), bytes.size());
    EXPECT_EQ(loader.open_memory(block.get(), int64_t(bytes.size()), kMagic, kMagicLength), 0);
    EXPECT_EQ(loader.open_chunk(), 0);
  }
  std::unique_ptr<uint8_t[]> block;
  MemoryLoaderC loader;
};

// Field bytes of hand-made records.
struct Record {
  Bytes bytes;
  Record& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Record& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Record& i32(int32_t v) { return u32(uint32_t(v)); }
  Record& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Record& string(const std::string& text) {
    bytes.push_back(uint8_t(text.size()));
    bytes.push_back(uint8_t(text.size() >> 8));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
};

// One chunk of hand-made content.
struct ChunkS {
  uint32_t id;
  uint32_t version;
  Bytes data;
};

inline Bytes wrapped_chunks(const std::vector<ChunkS>& chunks) {
  return wrapped([&](FileSaverC& saver) {
    for (const ChunkS& c : chunks) {
      saver.begin_chunk(c.id, c.version);
      if (!c.data.empty()) saver.write(c.data.data(), uint32_t(c.data.size()));
      saver.end_chunk();
    }
  });
}

}  // namespace test_support
