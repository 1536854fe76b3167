#include "tools/make_scene/animated_scene.h"

#include <memory>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/render_state.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

namespace {

// The material's parameter ID of its diffuse colour.
constexpr int32_t kDiffuseId = 1074;

template <class C>
C* TimelineController(const char* name, int32_t param_id, int32_t key_type, std::unique_ptr<RawKeys> keys) {
  auto* controller = new C;
  controller->SetName(name);
  controller->SetParamID(param_id);
  controller->SetKeyType(key_type);
  controller->SetExposed(1);
  controller->SetPlayerLink(1);
  controller->SetRawKeys(std::move(keys));
  return controller;
}

}  // namespace

CountedRef<Node> AnimatedLitQuadScene() {
  CountedRef<Node> root = LitQuadScene();
  CountedRef<Spatial> quad = root->ChildAt(2);
  CountedRef<RenderState> material = quad ? quad->StateOfKind(RenderState::MATERIAL) : CountedRef<RenderState>();
  if (!material) return root;
  material->SetName(kAnimatedMaterialName);

  auto colours = std::make_unique<RawKeys>(VindController::LINEAR, kColorKeySizes, int32_t(std::size(kDiffuseKeys)));
  for (int32_t i = 0; i < colours->Count(); ++i) {
    const DiffuseKeyS& key = kDiffuseKeys[i];
    colours->Set(i, ColorKey{key.seconds, {key.color.r, key.color.g, key.color.b, 1.0f}});
  }
  material->AttachController(
      TimelineController<ColorRGBVindController>(kDiffuseTrackName, kDiffuseId, VindController::LINEAR, std::move(colours)));

  auto shown = std::make_unique<RawKeys>(VindController::HOLD, kScalarKeySizes, 2);
  shown->Set(0, ScalarKey{0.0f, 1.0f});
  shown->Set(1, ScalarKey{kHiddenFrom, 0.0f});
  auto* visible = TimelineController<IntVindController>(kShownTrackName, Spatial::kVisibleId, VindController::HOLD, std::move(shown));
  visible->SetValueStyle(IntVindController::BOOLEAN);
  quad->AttachController(visible);
  return root;
}

}  // namespace make_scene
