// One loaded plug-in module and its four module functions. The module stays
// loaded until the interface is destroyed; descriptors it handed out die with it.
#pragma once
#include "engine/classes/module_interface.h"

namespace platform {
struct Module;
}

class DllInterfaceC {
 public:
  DllInterfaceC() = default;
  DllInterfaceC(const DllInterfaceC&) = delete;
  DllInterfaceC& operator=(const DllInterfaceC&) = delete;
  // Frees the module when one is loaded.
  virtual ~DllInterfaceC();

  // Loads the module file (a path, or a bare name looked for beside the
  // executable, then in the working directory) and resolves its four
  // functions. False, with nothing loaded and the reason on the debug output
  // for a missing function, when either fails. Call once.
  bool load(const char* file_name);

  // Calls through the module's functions; valid only after a successful load.
  int get_classdesc_count() { return get_classdesc_count_(); }
  PluginClass::ClassDescC* get_classdesc(int index) { return get_classdesc_(index); }
  int get_api_version() { return get_api_version_(); }
  const char* get_dll_name() { return get_dll_name_(); }

  platform::Module* module() const { return module_; }

 private:
  platform::Module* module_ = nullptr;
  GetClassdescCountF get_classdesc_count_ = nullptr;
  GetClassdescF get_classdesc_ = nullptr;
  GetApiVersionF get_api_version_ = nullptr;
  GetDllNameF get_dll_name_ = nullptr;
};
