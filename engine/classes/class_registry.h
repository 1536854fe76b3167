// The player's list of plug-in classes: descriptors of the built-in classes
// and of the modules loaded from a plug-in folder, each with the name of the
// module it came from, and the modules themselves. Registration order is
// lookup order, so the first registration of a class ID wins. Descriptors are
// not owned; modules are, and are freed only when the registry is destroyed,
// after every object made from their classes has been released.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/classes/class_desc.h"
#include "engine/classes/dll_interface.h"

class DataBlockC;

// The module name of the classes the executable registers itself.
inline constexpr const char* kInternalModuleName = "<internal>";

class ClassRegistryC {
 public:
  ClassRegistryC() = default;
  ClassRegistryC(const ClassRegistryC&) = delete;
  ClassRegistryC& operator=(const ClassRegistryC&) = delete;
  // Frees every module, then forgets the entries.
  virtual ~ClassRegistryC();

  // Loads every "*.dll" of folder (names compared without case, taken in
  // sorted order, opened by their path inside the folder) and registers the
  // classes of those reporting the accepted interface version. Reports each
  // module on the debug output. A folder that cannot be read loads nothing.
  virtual void load_plugins(const char* folder);
  // Appends the descriptor under "<internal>"; null is ignored, duplicates stay.
  virtual void register_class(PluginClass::ClassDescC* desc);
  // A new instance from the first descriptor with this ID, or null.
  virtual DataBlockC* create_instance(const ClassIdC& id);
  virtual int get_count();
  // The first descriptor with this ID, or null.
  virtual PluginClass::ClassDescC* find_desc(const ClassIdC& id);
  // Null for an index out of range.
  virtual PluginClass::ClassDescC* get_desc(int index);
  virtual const char* get_module_name(int index);

  int module_count() const { return int(modules_.size()); }
  DllInterfaceC* get_module(int index) const;

 private:
  struct EntryS {
    PluginClass::ClassDescC* desc;
    std::string module_name;
  };
  bool in_range(int index) const { return index >= 0 && size_t(index) < entries_.size(); }

  std::vector<std::unique_ptr<DllInterfaceC>> modules_;
  std::vector<EntryS> entries_;
};
