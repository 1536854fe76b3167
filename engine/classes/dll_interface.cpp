/*
 * Opens a plug-in module and turns its four exports into typed function pointers, through which
 * the inline calls of the class go. Loading is all or nothing: the pointers are set only after
 * every lookup has succeeded, and a missing export unloads the module again.
 */
#include "engine/classes/dll_interface.h"

#include "platform/debug.h"
#include "platform/module.h"

namespace {

// Module functions are looked up by their decorated name first; such names
// do not exist on this platform, so the plain name answers.
void* find_export(platform::Module* module, const char* decorated, const char* plain) {
  void* address = platform::get_module_export(module, decorated);
  return address ? address : platform::get_module_export(module, plain);
}

// The cast checks nothing, so F must match the signature the module defined the function with.
template <typename F>
F as_function(void* address) {
  return reinterpret_cast<F>(address);
}

}  // namespace

DllInterfaceC::~DllInterfaceC() {
  if (module_) platform::free_module(module_);
}

bool DllInterfaceC::load(const char* file_name) {
  // A held module is left untouched; after a failed load module_ is null again.
  if (module_) return false;
  module_ = platform::load_module(file_name);
  if (!module_) return false;

  struct ExportS {
    const char* decorated;
    const char* plain;
    const char* failure;
    void* address;
  };
  ExportS exports[] = {
      {"?get_classdesc_count@@YAHXZ", "get_classdesc_count", "DLL_IFACE: class_desc_count failed\n", nullptr},
      {"?get_api_version@@YAHXZ", "get_api_version", "DLL_IFACE: class_api_version failed\n", nullptr},
      {"?get_dll_name@@YAPADXZ", "get_dll_name", "DLL_IFACE: class_dll_name failed\n", nullptr},
      {"?get_classdesc@@YAPAVClassDescC@PluginClass@@H@Z", "get_classdesc",
       "DLL_IFACE: class_classdesc failed\n", nullptr},
  };
  for (ExportS& e : exports) {
    e.address = find_export(module_, e.decorated, e.plain);
    if (!e.address) {
      platform::free_module(module_);
      // Without this the destructor would free the module a second time.
      module_ = nullptr;
      platform::debug_output(e.failure);
      return false;
    }
  }
  // The indexes follow the row order of exports, so reorder both together.
  get_classdesc_count_ = as_function<GetClassdescCountF>(exports[0].address);
  get_api_version_ = as_function<GetApiVersionF>(exports[1].address);
  get_dll_name_ = as_function<GetDllNameF>(exports[2].address);
  get_classdesc_ = as_function<GetClassdescF>(exports[3].address);
  return true;
}
