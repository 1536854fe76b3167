/*
 * Passes construction on to the importable base and answers the effect-file family as super class.
 */
#include "engine/model/cgfx_importable.h"

#include "engine/classes/class_ids.h"

CgFXImportableC::CgFXImportableC() {}
CgFXImportableC::CgFXImportableC(EditableC* source) : ImportableC(source) {}
CgFXImportableC::~CgFXImportableC() {}

SuperClassIdC CgFXImportableC::get_super_class_id() { return EFFECT_FILE_SUPERCLASS_ID; }
