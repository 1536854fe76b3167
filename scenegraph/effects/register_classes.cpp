#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectMetaballs::EnrollFactory();
  EffectTexDisplacement::EnrollFactory();
  EffectTexTransformer::EnrollFactory();
}
