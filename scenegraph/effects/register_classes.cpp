#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_model.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectMetaballs::EnrollFactory();
}
