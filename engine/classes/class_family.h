// Objects created by class ID from a composition: the descriptor's class type
// must fit the place the object is used in, or a class of another family
// would be called through the wrong table of operations.
#pragma once
#include <string>

#include "engine/classes/class_id.h"

class ClassRegistryC;
class DataBlockC;

// Which class types a place accepts.
enum class ClassFamilyE { effect, file, device };

bool class_type_fits(int class_type, ClassFamilyE family);

// A new instance of the first descriptor with that ID when its class type
// fits; null when there is none, it does not fit or creation fails.
DataBlockC* create_of_family(ClassRegistryC* registry, const ClassIdC& id, ClassFamilyE family);

// prefix + name + " (0x%08x, 0x%08x)" + " cannot be created. Propably missing DLL."
std::string missing_class_message(const char* prefix, const char* name, const ClassIdC& id);
