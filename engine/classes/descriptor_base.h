// Shared implementation of the descriptors' constant answers: every built-in
// descriptor derives from this with its table row, so the fifteen operations
// are written once. constexpr, so static descriptors need no start-up order.
#pragma once
#include "engine/classes/class_desc.h"
#include "engine/classes/class_ids.h"

namespace PluginClass {

struct ClassInfoS {
  int type;
  ClassIdC id;
  SuperClassIdC super_id;
  const char* name;
  const char* description;
  const char* help_file;
  const char* const* extensions;  // may be null
  int extension_count;
  const ClassIdC* required_device;  // null: no device needed
};

// The device every plug-in of the image, render-state and scene-player sources needs.
inline constexpr ClassIdC kOpenGLDeviceClassId(0, 10000);
inline constexpr ClassIdC kNullClassId(0, 0);

class StaticClassDescC : public ClassDescC {
 public:
  constexpr explicit StaticClassDescC(const ClassInfoS& info) : info_(info) {}

  int class_type() override { return info_.type; }
  ClassIdC class_id() override { return info_.id; }
  SuperClassIdC super_class_id() override { return info_.super_id; }
  const char* name() override { return info_.name; }
  const char* description() override { return info_.description; }
  const char* author() override { return "Quenbrath developers"; }
  const char* rights_notice() override { return "Copyright (c) the Quenbrath developers"; }
  const char* web_address() override { return "https://quenbrath.invalid/"; }
  const char* help_file() override { return info_.help_file; }
  int extension_count() override { return info_.extension_count; }
  const char* extension(int index) override {
    if (index < 0 || index >= info_.extension_count || !info_.extensions) return nullptr;
    return info_.extensions[index];
  }
  int required_device_count() override { return info_.required_device ? 1 : 0; }
  const ClassIdC* required_device(int index) override {
    if (info_.required_device && index == 0) return info_.required_device;
    return &kNullClassId;
  }

 private:
  ClassInfoS info_;
};

}  // namespace PluginClass
