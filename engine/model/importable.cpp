/*
 * Supplies the default answers for importer plug-ins: an importable that overrides none of the
 * optional operations reads and creates no file, lets its property dialog succeed, and reports
 * still content with no further file references. The comparison alone does real work, and it
 * relies on the class ID and file name that the concrete importer returns.
 */
#include "engine/model/importable.h"

#include <cstring>

#include "engine/classes/class_ids.h"

ImportableC::ImportableC() {}
ImportableC::ImportableC(EditableC* source) : EditableC(source) {}
ImportableC::~ImportableC() {}

bool ImportableC::import_file(const char*, FileInterfaceC*) { return false; }
bool ImportableC::create_new(void*) { return false; }
bool ImportableC::show_properties(DeviceContextC*, TimeContextC*, void*) { return true; }
bool ImportableC::is_animated() { return false; }
void ImportableC::unused_1(void*, void*, void*, void*) {}
int ImportableC::get_file_reference_count() { return 0; }
FileHandleC* ImportableC::get_file_reference(int) { return nullptr; }

// Compares names, not loaded data or settings. A null name is treated as an empty one because
// strcmp needs two real strings, so two importables of one class without names are equal.
bool ImportableC::equals(const ImportableC* other) {
  if (!other) return false;
  // The operations are not const in the plug-in interface.
  ImportableC* o = const_cast<ImportableC*>(other);
  if (get_class_id() != o->get_class_id()) return false;
  const char* mine = get_file_name();
  const char* theirs = o->get_file_name();
  return std::strcmp(mine ? mine : "", theirs ? theirs : "") == 0;
}

ImageImportableC::ImageImportableC() {}
ImageImportableC::ImageImportableC(EditableC* source) : ImportableC(source) {}
ImageImportableC::~ImageImportableC() {}

SuperClassIdC ImageImportableC::get_super_class_id() { return IMAGE_IMPORTABLE_SUPERCLASS_ID; }
