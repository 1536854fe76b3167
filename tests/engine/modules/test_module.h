// Shared parts of the test modules: each module file fills in its version,
// name and class table, and test_module.cpp defines the module functions
// from them. Objects made through the descriptors count their destructions.
#pragma once
#include "engine/classes/data_block.h"
#include "engine/classes/descriptor_base.h"
#include "engine/classes/module_interface.h"

namespace test_module {

extern const int kVersion;
extern const char* const kDllName;
extern PluginClass::ClassDescC* const kClasses[];
extern const int kClassCount;

class CountedObjectC : public DataBlockC {
 public:
  DataBlockC* create() override { return new CountedObjectC; }

 protected:
  ~CountedObjectC() override;
};

class CountedDescC : public PluginClass::StaticClassDescC {
 public:
  using StaticClassDescC::StaticClassDescC;
  DataBlockC* create() override { return new CountedObjectC; }
};

constexpr PluginClass::ClassInfoS effect_info(const char* name, ClassIdC id) {
  return {PluginClass::CLASS_TYPE_EFFECT, id, EFFECT_SUPERCLASS_ID, name, name, "", nullptr, 0, nullptr};
}

}  // namespace test_module
