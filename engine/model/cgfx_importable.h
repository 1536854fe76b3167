// The base of effect-file importers: an importable whose file is an effect
// that the effect-file render state runs. No class of the system has this
// family; a plug-in module supplies it. The operation added to the importable
// base is the binary interface with such modules.
#pragma once
#include "engine/model/importable.h"
#include "platform/cgfx/cgfx_effect.h"

class CgFXImportableC : public ImportableC {
 public:
  CgFXImportableC();
  explicit CgFXImportableC(EditableC* source);

  // EFFECT_FILE_SUPERCLASS_ID.
  SuperClassIdC get_super_class_id() override;

  // The loaded effect, owned by the importable; null while none is loaded.
  virtual CgFXEffectInterface* get_effect_interface() = 0;

 protected:
  ~CgFXImportableC() override;
};
