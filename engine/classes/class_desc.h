// Class descriptors: one static object per plug-in class that names, describes
// and creates it. The order of the virtual operations is the binary interface
// with plug-in modules; add nothing in between.
#pragma once
#include "engine/classes/class_id.h"

class DataBlockC;

namespace PluginClass {

// Values of ClassDescC::class_type.
enum ClassTypeE : int {
  CLASS_TYPE_EFFECT = 1,
  CLASS_TYPE_FILE_IMPORTER = 2,
  CLASS_TYPE_DEVICE_DRIVER = 3,
  CLASS_TYPE_SCENE_TO_IMAGE_IMPORTER = 4,
  CLASS_TYPE_SCENE_IMPORTER = 5,
};

class ClassDescC {
 public:
  constexpr ClassDescC() {}
  virtual ~ClassDescC() {}

  // A new instance; the caller owns it and ends it with its release operation.
  virtual DataBlockC* create() = 0;
  virtual int class_type() = 0;
  virtual ClassIdC class_id() = 0;
  virtual SuperClassIdC super_class_id() = 0;
  virtual const char* name() = 0;
  virtual const char* description() = 0;
  virtual const char* author() = 0;
  virtual const char* rights_notice() = 0;
  virtual const char* web_address() = 0;
  virtual const char* help_file() = 0;
  virtual int extension_count() = 0;
  // The extension without the dot, or null past the end.
  virtual const char* extension(int index) = 0;
  virtual int required_device_count() = 0;
  // The class ID of a needed device driver; points at a static constant.
  virtual const ClassIdC* required_device(int index) = 0;
};

}  // namespace PluginClass
