#include "tools/make_scene/animation_scene.h"

#include <cstring>
#include <memory>
#include <vector>

#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/animated_scene.h"
#include "tools/make_scene/motion_scenes.h"
#include "tools/make_scene/point_effects_scene.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace make_scene {

namespace {

// Name lookups stop at controllers and effects: these walk their chains.
template <class T>
T* NamedController(Object* on, const char* name) {
  for (Controller* c = on ? on->FirstController() : nullptr; c; c = c->GetNext())
    if (c->GetName() && std::strcmp(c->GetName(), name) == 0) return ObjectCast<T>(c);
  return nullptr;
}
template <class T>
T* NamedEffect(Spatial& on, const char* name) {
  for (EffectState* e = on.GetEffects(); e; e = e->GetNext())
    if (e->GetName() && std::strcmp(e->GetName(), name) == 0) return ObjectCast<T>(e);
  return nullptr;
}

// A linear float track of the keys on the member under the parameter ID.
FloatVindController* FloatTrack(const char* name, int32_t param_id, const ScalarKeyS (&keys)[2]) {
  auto raw = std::make_unique<RawKeys>(VindController::LINEAR, kScalarKeySizes, 2);
  for (int32_t i = 0; i < 2; ++i) raw->Set(i, ScalarKey{keys[i].seconds, keys[i].value});
  return TimelineTrack<FloatVindController>(name, param_id, VindController::LINEAR, std::move(raw));
}

}  // namespace

CountedRef<Spatial> TimelineRow() {
  CountedRef<TriMesh> cube = ColoredCube(kTimelineCubeName, kTimelineCubeSize, WindingE::clockwise, true);
  cube->localTranslate = kTimelineCubeAt;
  MaterialState* material = LookMaterial(kLitCubeLook);
  material->SetName(kTimelineMaterialName);
  cube->AttachState(material);
  auto colours = std::make_unique<RawKeys>(VindController::LINEAR, kColorKeySizes, int32_t(std::size(kTimelineColours)));
  for (int32_t i = 0; i < colours->Count(); ++i) {
    const ColourKeyS& key = kTimelineColours[i];
    colours->Set(i, ColorKey{key.seconds, {key.color.r, key.color.g, key.color.b, 1.0f}});
  }
  material->AttachController(TimelineTrack<ColorRGBVindController>(kTimelineColourTrack, kDiffuseId,
                                                                     VindController::LINEAR, std::move(colours)));
  auto shown = std::make_unique<RawKeys>(VindController::HOLD, kScalarKeySizes, 3);
  shown->Set(0, ScalarKey{0.0f, 1.0f});
  shown->Set(1, ScalarKey{kTimelineHiddenFrom, 0.0f});
  shown->Set(2, ScalarKey{kTimelineHiddenTo, 1.0f});
  auto* visible =
      TimelineTrack<IntVindController>(kTimelineShownTrack, Spatial::kVisibleId, VindController::HOLD, std::move(shown));
  visible->SetValueStyle(IntVindController::BOOLEAN);
  cube->AttachController(visible);

  // The lamp's light state lights the cube alone.
  CountedRef<Node> lit = Group("Lit cube", {});
  lit->PutChild(0, LookLamp(kLitCubeLook, Vector3f(0, 0, kLitLightZ), *lit).Get());
  lit->PutChild(1, cube.Get());
  return Group("Timeline row", {lit.Get(), TurningBar().Get(), MorphingSquare().Get(),
                                VindPairQuad(kTimelineMovingName, kTimelineMovingPoses, kTimelineMovingColor).Get()});
}

CountedRef<Spatial> DeformersRow() {
  CountedRef<Node> skin = SkinnedGrid();
  skin->localTranslate = kDeformSkinAt;
  if (auto* turn = NamedController<KeyframeController>(skin->FindByName("Tip bone"), "Tip turn")) turn->phase = -kDeformStart;

  CountedRef<Node> arm = IKArm(kDeformArmIterations);
  arm->localTranslate = kDeformArmAt;
  if (auto* target = ObjectCast<Spatial>(arm->FindByName("Target"))) {
    auto keys = std::make_unique<RawKeys>(VindController::LINEAR, kVector3KeySizes, 2);
    for (int32_t i = 0; i < 2; ++i) {
      const TargetKeyS& key = kDeformTargetKeys[i];
      keys->Set(i, VectorKey<3>{key.seconds, 0, {key.at.x, key.at.y, key.at.z}});
    }
    auto* path = TimelineTrack<Vector3VindController>("Target path", Spatial::kLocalTranslateId,
                                                      VindController::LINEAR, std::move(keys));
    target->localTranslate = kDeformTargetKeys[0].at;
    target->AttachController(path);
  }

  CountedRef<Node> point = MovingPoint();
  point->localTranslate = kDeformPointAt;
  if (auto* mover = NamedController<PointController>(point->FindByName("Quad corners"), "Corner mover")) {
    mover->phase = -kDeformStart;
    mover->pointLinearSpeeds[kMovedVertex] = kDeformPointSpeed;
  }
  return Group("Deformers row", {skin.Get(), arm.Get(), point.Get()});
}

CountedRef<Spatial> EffectsRow() {
  const std::vector<CountedRef<TriMesh>> cubes = PointEffectsCubes();
  if (auto* billboards = NamedEffect<EffectBillboard>(*cubes[0], kEffectsBillboardsName)) {
    billboards->sizeX = billboards->sizeY = kEffectsBillboardSizes[0].value;
    // One track per side, keyed alike: the squares grow as squares.
    billboards->AttachController(FloatTrack(kEffectsBillboardSizeTrack, EffectState::kFirstParameterId,
                                            kEffectsBillboardSizes));
    billboards->AttachController(FloatTrack(kEffectsBillboardHeightTrack, EffectState::kFirstParameterId + 1,
                                            kEffectsBillboardSizes));
  }
  if (auto* spikes = NamedEffect<EffectSpikes>(*cubes[1], kEffectsSpikesName)) {
    spikes->AttachController(FloatTrack(kEffectsSpikesAngleTrack, EffectState::kFirstParameterId + 12,
                                        kEffectsSpikeAngles));
  }
  return Group("Effects row", {cubes[0].Get(), cubes[1].Get(), cubes[2].Get()});
}

CountedRef<Node> AnimationScene() {
  CountedRef<Node> root(new Node);
  root->SetName("Animation scene");
  int32_t slot = 0;
  for (int k = 0; k < kAnimationRowCount; ++k) {
    const float y = -static_cast<float>(k) * kAnimationRowSpacing;
    root->PutChild(slot++, CameraRig(kAnimationRows[k].camera, Vector3f(0, y, kAnimationCameraZ), 60).Get());
  }
  for (int k = 0; k < kAnimationRowCount; ++k) {
    CountedRef<Spatial> row = kAnimationRows[k].build();
    row->localTranslate = Vector3f(0, -static_cast<float>(k) * kAnimationRowSpacing, 0);
    root->PutChild(slot++, row.Get());
  }
  auto* cull = new CullState;
  cull->enabled = false;
  root->AttachState(cull);
  root->AttachState(DepthTest());
  return root;
}

}  // namespace make_scene
