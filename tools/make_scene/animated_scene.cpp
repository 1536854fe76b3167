/*
 * Builds two small animated test scenes in code. Each function takes a finished piece from the
 * shared scene builders, changes it, and hangs player-linked timeline controllers on it through
 * TimelineTrack. Keys are filled into a RawKeys block first and then moved into the controller, so
 * a block can't be changed through its pointer afterwards.
 */
#include "tools/make_scene/animated_scene.h"

#include <memory>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

CountedRef<Node> AnimatedLitQuadScene() {
  CountedRef<Node> root = LitQuadScene();
  // The quad is found by its slot, so this depends on the child order LitQuadScene uses. Without a
  // quad or a material there, the scene is returned without tracks; past that check the quad is
  // known to exist.
  CountedRef<Spatial> quad = root->ChildAt(2);
  CountedRef<RenderState> material = quad ? quad->StateOfKind(RenderState::MATERIAL) : CountedRef<RenderState>();
  if (!material) return root;
  material->SetName(kAnimatedMaterialName);

  // Linear from red at 0 s to blue at 2 s, so 1 s gives (0.5, 0, 0.5).
  auto colours = std::make_unique<RawKeys>(VindController::LINEAR, kColorKeySizes, int32_t(std::size(kDiffuseKeys)));
  for (int32_t i = 0; i < colours->Count(); ++i) {
    const DiffuseKeyS& key = kDiffuseKeys[i];
    colours->Set(i, ColorKey{key.seconds, {key.color.r, key.color.g, key.color.b, 1.0f}});
  }
  material->AttachController(
      TimelineTrack<ColorRGBVindController>(kDiffuseTrackName, kDiffuseId, VindController::LINEAR, std::move(colours)));

  auto shown = std::make_unique<RawKeys>(VindController::HOLD, kScalarKeySizes, 2);
  shown->Set(0, ScalarKey{0.0f, 1.0f});
  shown->Set(1, ScalarKey{kHiddenFrom, 0.0f});
  auto* visible = TimelineTrack<IntVindController>(kShownTrackName, Spatial::kVisibleId, VindController::HOLD, std::move(shown));
  visible->SetValueStyle(IntVindController::BOOLEAN);
  quad->AttachController(visible);
  return root;
}

// The roll track has a single hold key, which keeps 30 degrees at any time.
CountedRef<Node> RolledTargetCameraScene() {
  CountedRef<CameraNode> rig = CameraRig("Target camera", kRollCameraAt, 60);
  Camera* camera = rig->GetCamera();
  camera->type = Camera::TARGET;
  camera->viewAxis = 2;
  camera->viewFlip = 1;
  auto roll = std::make_unique<RawKeys>(VindController::HOLD, kScalarKeySizes, 1);
  roll->Set(0, ScalarKey{0.0f, kRollDegrees});
  camera->AttachController(
      TimelineTrack<FloatVindController>(kRollTrackName, Camera::ROLL_PARAMETER, VindController::HOLD, std::move(roll)));
  // Before the camera node, so that the camera looks at this frame's target.
  CountedRef<CameraTargetNode> target(new CameraTargetNode);
  target->SetName("Camera target");
  target->localTranslate = kRollTargetAt;
  target->SetCamera(camera);
  // The target and the rig take slots 0 and 1, so the markers follow in slots 2 to 4.
  CountedRef<Node> root = Group("Rolled target camera", {target.Get(), rig.Get()});
  int32_t slot = 2;
  for (const RollMarkerS& marker : kRollMarkers) {
    CountedRef<TriMesh> quad = ColoredQuad("Marker", kRollMarkerSize, marker.color, WindingE::clockwise);
    // Out of the z = 0 plane into y = 0, facing -y.
    quad->localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f(1, 0, 0));
    quad->localTranslate = marker.at;
    root->PutChild(slot++, quad.Get());
  }
  return root;
}

}  // namespace make_scene
