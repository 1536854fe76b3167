// Plug-in classes for the document tests: effects that save an animated
// parameter and a file parameter, an importable that keeps a name and some
// bytes, the recording graphics device and a plain device, their descriptors, and a
// recorder for message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/classes/class_registry.h"
#include "engine/model/controller.h"
#include "engine/classes/descriptor_base.h"
#include "engine/devices/device_interface.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/gizmo.h"
#include "engine/model/importable.h"
#include "engine/model/param.h"
#include "platform/message_box.h"
#include "tests/support/recording_device.h"

namespace document_support {

// Instances alive, by family, so tests can see that nothing leaks or dies twice.
inline int live_effects = 0;
inline int live_importables = 0;
// This is a reference to the device class's own counter, so creating or destroying a recording
// device shows up here without a count kept in this header.
inline int& live_devices = test_support::RecordingDevice::live;

// Walks the chunks at the loader's current level. A code of 1 from open_chunk() is taken as the
// normal end and becomes 0, while other nonzero codes go straight to the caller. The body returns
// 0 or 1 to go on, and any other value ends the walk.
template <class Body>
int read_chunks(FileLoaderC* loader, Body body) {
  for (;;) {
    int code = loader->open_chunk();
    if (code == 1) return 0;
    if (code != 0) return code;
    int result = body(loader->get_chunk_id());
    // The chunk is closed before the result is looked at, so a body that fails does not leave its
    // chunk open behind it.
    loader->close_chunk();
    if (result != 0 && result != 1) return result;
  }
}

// A float parameter with an optional key track, both stored.
class ModelParam : public ParamC {
 public:
  ModelParam() {}
  explicit ModelParam(EditableC* source) : ParamC(source) {}
  ModelParam(GizmoC* parent, const char* name, int id) : ParamC(parent, name, id, 0, true) {}

  ModelParam* create() override { return new ModelParam; }
  ModelParam* create_from(EditableC* source) override { return new ModelParam(source); }
  // Gives this parameter a key track of its own by duplicating the other's, so later edits to one
  // do not reach the other. The file handle is copied as a plain pointer, so both name the same
  // handle.
  void copy(const EditableC* other) override {
    const ModelParam& o = *static_cast<const ModelParam*>(other);
    copy_base(o);
    value = o.value;
    file = o.file;
    // A parameter built from a source may hold a track it only shares through restore(), so it
    // must not release the old one here.
    if (controller_ && !get_source()) controller_->release();
    controller_ = o.controller_ ? static_cast<ControllerC*>(o.controller_->duplicate()) : nullptr;
  }
  // Shares the other's track instead of duplicating it, and releases nothing. This is the
  // counterpart of copy(), which makes a separate track.
  void restore(const EditableC* other) override {
    const ModelParam& o = *static_cast<const ModelParam*>(other);
    copy_base(o);
    value = o.value;
    file = o.file;
    controller_ = o.controller_;
  }
  // Writes the value in each case, but the file and track chunks only when there is something to
  // store. A missing chunk therefore means null on load.
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x3000, 1);
    out.put(value);
    out.end();
    if (file) {
      out.begin(0x3002, 1);
      // The file is stored as its save index and not by name, so the index must be set on the
      // handle before the parameter is written.
      out.put(int32_t(file->get_save_index()));
      out.end();
    }
    if (controller_) {
      out.begin(0x3001, 1);
      out.put(int32_t(controller_->get_type()));
      out.save(controller_);
      out.end();
    }
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    return read_chunks(loader, [&](uint32_t id) {
      FieldReaderC in(loader);
      if (id == 0x3000) {
        value = in.get<float>();
      } else if (id == 0x3002) {
        int32_t index = in.get<int32_t>();
        // Only the index is known here. The loader keeps the address of the member and fills in
        // the handle later, so this parameter must not move or die before the patching is done.
        if (in.ok()) loader->add_patch(&file, index);
      } else if (id == 0x3001) {
        int32_t type = in.get<int32_t>();
        if (!in.ok()) return in.result();
        // The type comes from the file, so it is checked against 0 to 6 before it selects a
        // controller class. A stored 7 or -1 ends the load with 5.
        if (type < 0 || type > 6) return 5;
        // The old track is released only if this parameter owns it. create_controller() then sets
        // controller_, which is why the next line tests the member for failure.
        if (controller_ && owns_controller_) controller_->release();
        create_controller(type);
        if (!controller_) return 5;
        return controller_->load(loader);
      }
      return in.result();
    });
  }
  int get_type() override { return 2; }
  void set_increment(float) override {}
  float get_increment() override { return 1.0f; }
  bool get_range(float*, float*) override { return false; }

  float value = 0;
  FileHandleC* file = nullptr;
};

// Effect classes told apart by their class ID; all share one layout.
class ModelEffect : public EffectC {
 public:
  // Builds the gizmo with its two parameters: Size at index 0 and Picture at index 1. The tests
  // reach them through param() by these positions, so the order matters.
  explicit ModelEffect(uint32_t kind) : kind_(kind), gizmo_(new_param_gizmo(this, "Main", 3)) {
    ++live_effects;
    gizmo_->add_param(new ModelParam(gizmo_, "Size", 1));
    gizmo_->add_param(new ModelParam(gizmo_, "Picture", 2));
  }
  // Builds no gizmo, so gizmo_ stays null until restore() lends it the one of another effect.
  ModelEffect(uint32_t kind, EditableC* source) : EffectC(source), kind_(kind) { ++live_effects; }

  ModelEffect* create() override { return new ModelEffect(kind_); }
  ModelEffect* create_from(EditableC* source) override { return new ModelEffect(kind_, source); }
  void copy(const EditableC* other) override {
    EffectC::copy(other);
    const ModelEffect& o = *static_cast<const ModelEffect*>(other);
    // Skipped when both effects already share one gizmo, since copying it onto itself would make
    // its parameters release the tracks they are about to duplicate.
    if (gizmo_ && gizmo_ != o.gizmo_) gizmo_->copy(o.gizmo_);
  }
  // Borrows the other effect's gizmo without taking ownership. The destructor matches this by
  // releasing the gizmo only for an effect without a source.
  void restore(const EditableC* other) override {
    EffectC::restore(other);
    gizmo_ = static_cast<const ModelEffect*>(other)->gizmo_;
  }
  // Nests the base class fields in chunk 0x1000 and the gizmo with its parameters in 0x2000, so
  // load() can hand each part to its reader by ID and pass over others.
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    out.keep(EffectC::save(saver));
    out.end();
    out.begin(0x2000, 1);
    out.save(gizmo_);
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    return read_chunks(loader, [&](uint32_t id) {
      if (id == 0x1000) return EffectC::load(loader);
      if (id == 0x2000) return gizmo_->load(loader);
      return 0;
    });
  }
  int get_gizmo_count() override { return 1; }
  GizmoC* get_gizmo(int index) override { return index == 0 ? gizmo_ : nullptr; }
  ClassIdC get_class_id() override { return ClassIdC(0x7100, kind_); }
  // The remainder keeps the index inside the table for any kind, for example kind 4 gives "Effect
  // B".
  const char* get_class_name() override { return kNames[kind_ % 3]; }
  void set_default_file(int, FileHandleC*) override {}
  ParamC* get_tool_param(int) override { return nullptr; }
  bool hit_test(const Vector2C&) override { return false; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  int render(int, DeviceContextC*, TimeContextC*) override { return 0; }
  RectC get_bbox() override { return RectC(); }
  Matrix2C* get_corners() override { return &corners_; }

  // The cast is unchecked. It holds because the constructor puts nothing but ModelParam objects
  // into the gizmo.
  ModelParam* param(int index) const { return static_cast<ModelParam*>(gizmo_->get_param(index)); }

 protected:
  ~ModelEffect() override {
    --live_effects;
    if (!get_source() && gizmo_) gizmo_->release();
  }

 private:
  static constexpr const char* kNames[3] = {"Effect A", "Effect B", "Effect C"};
  uint32_t kind_;
  ParamGizmoC* gizmo_ = nullptr;
  Matrix2C corners_;
};

// An importable keeping its file name and a few bytes.
class ModelImportable : public ImportableC {
 public:
  ModelImportable() { ++live_importables; }
  explicit ModelImportable(EditableC* source) : ImportableC(source) { ++live_importables; }

  ModelImportable* create() override { return new ModelImportable; }
  ModelImportable* create_from(EditableC* source) override { return new ModelImportable(source); }
  void copy(const EditableC* other) override {
    const ModelImportable& o = *static_cast<const ModelImportable*>(other);
    name = o.name;
    bytes = o.bytes;
  }
  void restore(const EditableC* other) override { copy(other); }
  // Writes one chunk holding the name, a 32-bit count and then that many bytes. load() reads them
  // back in the same order.
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    out.put_string(name.c_str());
    out.put(uint32_t(bytes.size()));
    for (uint8_t b : bytes) out.put(b);
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    return read_chunks(loader, [&](uint32_t id) {
      if (id != 0x1000) return 0;
      FieldReaderC in(loader);
      char text[kNameCapacity];
      in.get_string(text, sizeof text);
      uint32_t count = in.get<uint32_t>();
      if (!in.ok()) return in.result();
      // The count is compared with the chunk size before the vector is made, so a damaged count
      // such as 0xFFFFFFFF returns 5 instead of asking for gigabytes.
      if (count > loader->get_chunk_size()) return 5;
      std::vector<uint8_t> data(count);
      if (count && loader->read(data.data(), count) != 0) return 5;
      // The members change only after the whole read has worked, so a failed chunk leaves the
      // earlier name and bytes in place.
      name = text;
      bytes = data;
      return 0;
    });
  }
  const char* get_file_name() override { return name.c_str(); }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  SuperClassIdC get_super_class_id() override { return IMPORTABLE_SUPERCLASS_ID; }
  ClassIdC get_class_id() override { return ClassIdC(0x7200, 1); }
  const char* get_class_name() override { return "Model File"; }
  const char* info_text() override { return "model file"; }
  void prepare_frame(int, DeviceContextC*, TimeContextC*) override {}
  int get_duration(TimeContextC*) override { return -1; }
  float get_start_time(TimeContextC*) override { return 0; }
  float get_end_time(TimeContextC*) override { return 0; }
  ClassIdC get_default_effect_class() override { return ClassIdC(0x7100, 0); }

  std::string name;
  std::vector<uint8_t> bytes;

 protected:
  ~ModelImportable() override { --live_importables; }
};

// The graphics device of the document tests: the recording device, whose
// setting is stored.
using ModelDevice = test_support::RecordingDevice;

// Descriptor that makes a T by whichever constructor fits. Effects take the kind, while the
// importable and the device have no constructor for a number and are built without arguments,
// leaving the kind unused.
template <class T>
class ModelDescC : public PluginClass::StaticClassDescC {
 public:
  constexpr explicit ModelDescC(const PluginClass::ClassInfoS& info, uint32_t kind = 0)
      : StaticClassDescC(info), kind_(kind) {}
  DataBlockC* create() override {
    if constexpr (requires(uint32_t k) { new T(k); })
      return new T(kind_);
    else
      return new T;
  }

 private:
  uint32_t kind_;
};

inline constexpr PluginClass::ClassInfoS info(int type, ClassIdC id, uint32_t super, const char* name) {
  return {type, id, SuperClassIdC(super), name, name, "", nullptr, 0, nullptr};
}

// The last argument must equal the second part of the class ID, because the effect builds its own
// ID from the kind. If they differed, a saved effect would load as another class.
inline ModelDescC<ModelEffect> effect_a{info(1, ClassIdC(0x7100, 0), 0x1000000, "Effect A"), 0};
inline ModelDescC<ModelEffect> effect_b{info(1, ClassIdC(0x7100, 1), 0x1000000, "Effect B"), 1};
inline ModelDescC<ModelEffect> effect_c{info(1, ClassIdC(0x7100, 2), 0x1000000, "Effect C"), 2};
inline ModelDescC<ModelImportable> model_file{info(2, ClassIdC(0x7200, 1), 0x2000000, "Model File")};
// This class ID is also the one the player reports for its default device, so registering this
// descriptor lets the player create that default.
inline ModelDescC<ModelDevice> model_device{info(3, ClassIdC(0, 10000), 0x3000001, "Model Device")};

// The model classes; the device only when asked, so tests can leave it out.
inline void register_model_classes(ClassRegistryC* registry, bool with_device = true) {
  for (PluginClass::ClassDescC* desc :
       std::initializer_list<PluginClass::ClassDescC*>{&effect_a, &effect_b, &effect_c, &model_file})
    registry->register_class(desc);
  if (with_device) registry->register_class(&model_device);
}

// Message boxes taken by the recorder for the scope.
struct BoxRecorder {
  struct BoxS {
    std::string caption, text;
  };
  // The callback captures this object's address, so the recorder must stay where it is, neither
  // copied nor moved, until its destructor takes the callback out.
  BoxRecorder() {
    platform::set_message_box_recorder(
        [this](const char* caption, const char* text, platform::BoxIcon) {
          // Null pointers become empty strings, because a std::string must not be built from null.
          boxes.push_back({caption ? caption : "", text ? text : ""});
        });
  }
  // Sets an empty recorder and not the one that was there before, so two of these must not overlap
  // in time.
  ~BoxRecorder() { platform::set_message_box_recorder({}); }
  // Joins each box into one line such as "Load Error: Cannot open file for input.", so a test can
  // compare the whole sequence at once.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const BoxS& b : boxes) out.push_back(b.caption + ": " + b.text);
    return out;
  }
  std::vector<BoxS> boxes;
};

}  // namespace document_support
