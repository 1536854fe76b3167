/*
 * Enrolls the effect classes in the factory map by calling their EnrollFactory functions one after
 * another. A new effect class needs both its include and its call here to be enrolled along with
 * the rest.
 */
#include "scenegraph/effects/register_classes.h"

#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"

void RegisterEffectClasses() {
  EffectModel::EnrollFactory();
  EffectBillboard::EnrollFactory();
  EffectSpikes::EnrollFactory();
  EffectBillboardWithTrail::EnrollFactory();
  EffectStream::EnrollFactory();
  EffectTCBCurveField::EnrollFactory();
  EffectTCBCurveMorph::EnrollFactory();
  EffectMetaballs::EnrollFactory();
  EffectTexDisplacement::EnrollFactory();
  EffectTexTransformer::EnrollFactory();
}
