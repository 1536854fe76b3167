#include "engine/model/scene_file.h"

#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"

SceneFileC::SceneFileC() {}
SceneFileC::SceneFileC(EditableC* source) : ImportableC(source) {}
SceneFileC::~SceneFileC() {}

SceneC* scene_of(ImportableC* importable) {
  if (!importable || importable->get_class_id() != CLASS_SCENE_IMPORT ||
      importable->get_super_class_id() != IMPORTABLE_SUPERCLASS_ID)
    return nullptr;
  // A module could claim the class ID; only an object of this interface has the slot.
  SceneFileC* file = dynamic_cast<SceneFileC*>(importable);
  return file ? file->get_scene() : nullptr;
}

SceneC* scene_of(FileHandleC* file) { return scene_of(file ? file->get_importable() : nullptr); }
