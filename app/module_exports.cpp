// The executable describes itself as a plug-in module, with the OpenGL device
// driver as its one class; these four are its only dynamic exports.
#include "engine/module_interface.h"

namespace {
// Until the OpenGL device driver is built in, the executable offers no class.
constexpr int kOwnClassCount = 0;
}  // namespace

extern "C" {

int get_api_version() { return kModuleApiVersion; }

int get_classdesc_count() { return kOwnClassCount; }

PluginClass::ClassDescC* get_classdesc(int index) {
  (void)index;
  return nullptr;
}

const char* get_dll_name() {
  return "opengldevice.dll - OpenGL Device Driver - Copyright (c) the Quenbrath developers";
}
}
