#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_stream.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectStream::EnrollFactory();
}
