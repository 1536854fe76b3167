// The executable describes itself as a plug-in module, with the OpenGL device
// driver as its one class; these four are its only dynamic exports.
#include "devices/opengl/opengl_device.h"
#include "engine/classes/module_interface.h"

namespace {
constexpr int kOwnClassCount = 1;
}  // namespace

extern "C" {

int get_api_version() { return kModuleApiVersion; }

int get_classdesc_count() { return kOwnClassCount; }

PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? opengl_device_desc() : nullptr; }

const char* get_dll_name() {
  return "opengldevice.dll - OpenGL Device Driver - Copyright (c) the Quenbrath developers";
}
}
