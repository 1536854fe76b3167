/*
 * Matches a descriptor's class type against the place an object is meant for, creates the object
 * only on a match, and words the message for a class that cannot be created.
 */
#include "engine/classes/class_family.h"

#include <cstdio>

#include "engine/classes/class_desc.h"
#include "engine/classes/class_registry.h"

bool class_type_fits(int class_type, ClassFamilyE family) {
  switch (family) {
    case ClassFamilyE::effect:
      return class_type == PluginClass::CLASS_TYPE_EFFECT;
    case ClassFamilyE::file:
      return class_type == PluginClass::CLASS_TYPE_FILE_IMPORTER ||
             class_type == PluginClass::CLASS_TYPE_SCENE_TO_IMAGE_IMPORTER ||
             class_type == PluginClass::CLASS_TYPE_SCENE_IMPORTER;
    case ClassFamilyE::device:
      return class_type == PluginClass::CLASS_TYPE_DEVICE_DRIVER;
  }
  // Reached only by a value outside the three enumerators, which no class type fits.
  return false;
}

DataBlockC* create_of_family(ClassRegistryC* registry, const ClassIdC& id, ClassFamilyE family) {
  if (!registry) return nullptr;
  PluginClass::ClassDescC* desc = registry->find_desc(id);
  // Only the first descriptor with the ID counts: if its type does not fit, a later duplicate is
  // not tried.
  if (!desc || !class_type_fits(desc->class_type(), family)) return nullptr;
  return desc->create();
}

std::string missing_class_message(const char* prefix, const char* name, const ClassIdC& id) {
  // The formatted part takes 25 characters plus the terminator, whatever the two words are.
  char words[32];
  std::snprintf(words, sizeof words, " (0x%08x, 0x%08x)", unsigned(id.first()), unsigned(id.second()));
  std::string text(prefix);
  text += name ? name : "";
  text += words;
  text += " cannot be created. Propably missing DLL.";
  return text;
}
