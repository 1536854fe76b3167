#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_spikes.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectBillboard::EnrollFactory();
  EffectSpikes::EnrollFactory();
  EffectBillboardWithTrail::EnrollFactory();
}
