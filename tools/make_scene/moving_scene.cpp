/*
 * Builds two quads that move between a pair of poses by different controllers, and offers the same
 * motion as a plain calculation. VindPairQuad uses separate position and turn tracks, KeyframeQuad
 * a single controller with shared key times. Both start from PosedQuad in the first pose and take
 * their times from kMovingKeyTimes, as MovingPoseAt does, so these must agree if computed poses
 * are to match the animated ones.
 */
#include "tools/make_scene/moving_scene.h"

#include <memory>

#include "scenegraph/animation/compound_vind_controllers.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

namespace {

// Linked to the player, exposed, linear keys.
template <class C>
C* Track(const char* name, int32_t param_id, std::unique_ptr<RawKeys> keys) {
  auto* controller = new C;
  controller->SetName(name);
  controller->SetParamID(param_id);
  controller->SetKeyType(VindController::LINEAR);
  controller->SetExposed(1);
  controller->SetPlayerLink(1);
  controller->SetRawKeys(std::move(keys));
  return controller;
}

Quaternion TurnAboutZ(float angle) { return Quaternion::FromAxisAngle(angle, Vector3f(0, 0, 1)); }

}  // namespace

// Gives the pose at a time by blending the two poses linearly. The fraction is clamped, so times
// before the first key give the first pose and times after the second give the second; halfway
// between, each value is the mean of the two. The angle is blended as a number and not wrapped, so
// 0 to 270 degrees goes the long way round. The two key times must differ, as their span is the
// divisor.
MovingPoseS MovingPoseAt(const MovingPoseS (&poses)[2], float seconds) {
  const float span = kMovingKeyTimes[1] - kMovingKeyTimes[0];
  float u = (seconds - kMovingKeyTimes[0]) / span;
  u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
  const MovingPoseS& a = poses[0];
  const MovingPoseS& b = poses[1];
  return {a.translate + (b.translate - a.translate) * u, a.angle + (b.angle - a.angle) * u,
          a.scale + (b.scale - a.scale) * u};
}

CountedRef<TriMesh> PosedQuad(const char* name, const MovingPoseS& pose, const ColorRGB& color) {
  CountedRef<TriMesh> quad = ColoredQuad(name, kMovingQuadSize, color, WindingE::clockwise);
  quad->localTranslate = pose.translate;
  quad->localRotate = TurnAboutZ(pose.angle);
  quad->localScale = Vector3f(pose.scale, pose.scale, pose.scale);
  return quad;
}

// Translation and the turn about z are animated; there is no scale track, so the quad keeps the
// scale of the first pose. A second pose with another scale would part from what MovingPoseAt
// gives.
CountedRef<TriMesh> VindPairQuad(const char* name, const MovingPoseS (&poses)[2], const ColorRGB& color) {
  CountedRef<TriMesh> quad = PosedQuad(name, poses[0], color);
  auto moves = std::make_unique<RawKeys>(VindController::LINEAR, kVector3KeySizes, 2);
  auto turns = std::make_unique<RawKeys>(VindController::LINEAR, kScalarKeySizes, 2);
  for (int32_t i = 0; i < 2; ++i) {
    const Vector3f& t = poses[i].translate;
    moves->Set(i, VectorKey<3>{kMovingKeyTimes[i], 0, {t.x, t.y, t.z}});
    turns->Set(i, ScalarKey{kMovingKeyTimes[i], poses[i].angle});
  }
  quad->AttachController(Track<Vector3VindController>("Position", Spatial::kLocalTranslateId, std::move(moves)));
  auto* euler = new EulerVindController;
  euler->SetName("Turn");
  euler->SetParamID(Spatial::kLocalRotateId);
  euler->SetPlayerLink(1);
  euler->angleZ = poses[0].angle;
  auto* z = Track<FloatVindController>("Turn Z", CompoundVindController::Z_PARAMETER, std::move(turns));
  euler->AttachController(z);
  euler->SetSubTracks({nullptr, nullptr, z});
  quad->AttachController(euler);
  return quad;
}

// One list of times serves translation, rotation and scale, so each kind needs exactly one key per
// time, in the order of the times. The loop adds one of each per pose, and the shared quantity of
// 2 states that count.
CountedRef<TriMesh> KeyframeQuad(const char* name, const MovingPoseS (&poses)[2], const ColorRGB& color) {
  CountedRef<TriMesh> quad = PosedQuad(name, poses[0], color);
  auto* keys = new KeyframeController;
  keys->SetName("Keys");
  keys->minTime = kMovingKeyTimes[0];
  keys->maxTime = kMovingKeyTimes[1];
  keys->SetSharedTimes({kMovingKeyTimes[0], kMovingKeyTimes[1]});
  for (const MovingPoseS& pose : poses) {
    keys->translateKeys.push_back(pose.translate);
    keys->rotateKeys.push_back(TurnAboutZ(pose.angle));
    keys->scaleKeys.push_back(pose.scale);
  }
  keys->SetSharedQuantity(2);
  quad->AttachController(keys);
  return quad;
}

CountedRef<Node> MovingQuadsAround(std::initializer_list<TriMesh*> quads) {
  CountedRef<Node> root = Group("Moving quads", {CameraRig("Camera", Vector3f(0, 0, kMovingCameraZ), 60).Get()});
  // Group has put the camera in slot 0, so the quads start at 1; starting at 0 would put a quad in
  // the camera's place.
  int32_t slot = 1;
  for (TriMesh* quad : quads) root->PutChild(slot++, quad);
  return root;
}

CountedRef<Node> MovingQuadsScene() {
  // The temporary references keep the quads alive until the whole return expression is done, by
  // which time the root holds them.
  return MovingQuadsAround({VindPairQuad("Vind quad", kVindPoses, kVindQuadColor).Get(),
                            KeyframeQuad("Keyframe quad", kKeyframePoses, kKeyframeQuadColor).Get()});
}

}  // namespace make_scene
