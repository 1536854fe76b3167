#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectStream::EnrollFactory();
  EffectTCBCurveField::EnrollFactory();
  EffectTCBCurveMorph::EnrollFactory();
}
