/*
 * Builds a small animated scene in which a bar turns through quaternion keys and a square morphs
 * between two vertex sets. Both start as coloured quads and get a controller made by one shared
 * helper, which sets the player link before the keys go in. The key times are shared too, so the
 * two tracks reach their keys together.
 */
#include "tools/make_scene/turning_morph_scene.h"

#include <memory>

#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

namespace {

template <class C>
C* LinkedTrack(const char* name, int32_t key_type) {
  auto* controller = new C;
  controller->SetName(name);
  controller->SetKeyType(key_type);
  controller->SetPlayerLink(1);
  return controller;
}

// The angle is in radians and absolute, not a step from the previous key. The quaternion goes in w
// first: a quarter turn gives w and z of about 0.707, x and y of 0.
QuatRawKey Turned(float time, float angle) {
  const Quaternion q = Quaternion::FromAxisAngle(angle, Vector3f(0, 0, 1));
  return QuatRawKey{time, q.w, q.x, q.y, q.z, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// The weights' order must match the order of the targets set in MorphingSquare.
MorphRawKey Weighed(float time, float square, float diamond) {
  MorphRawKey key;
  key.time = time;
  key.inA = key.inB = key.outA = key.outB = 0.5f;
  key.weights = {square, diamond};
  return key;
}

}  // namespace

CountedRef<TriMesh> TurningBar() {
  CountedRef<TriMesh> bar = ColoredQuad(kBarName, 1.0f, kBarColor, WindingE::clockwise);
  bar->localTranslate = kBarAt;
  bar->localScale = kBarScale;
  auto turns = std::make_unique<RawKeys>(VindController::TCB, kQuatKeySizes, 3);
  const float angles[3] = {0.0f, HALF_PI, PI};
  for (int32_t i = 0; i < 3; ++i) turns->Set(i, Turned(kTurningKeyTimes[i], angles[i]));
  auto* turn = LinkedTrack<QuaternionVindController>("Turn", VindController::TCB);
  turn->SetParamID(Spatial::kLocalRotateId);
  turn->SetRawKeys(std::move(turns));
  bar->AttachController(turn);
  return bar;
}

CountedRef<TriMesh> MorphingSquare() {
  CountedRef<TriMesh> square = ColoredQuad(kSquareName, kSquareSize, kSquareColor, WindingE::clockwise);
  square->localTranslate = kSquareAt;
  // The square's own corners, then the diamond's in the same turn.
  CountedRef<SmartVector3fDataContainer> corners(new SmartVector3fDataContainer(square->vertices->GetCount()));
  // Copies the corners, so that this target does not share a container with the mesh's own
  // vertices.
  for (int32_t i = 0; i < corners->GetCount(); ++i) (*corners)[i] = (*square->vertices)[i];
  const float r = kDiamondReach;
  CountedRef<SmartVector3fDataContainer> diamond(new SmartVector3fDataContainer(4));
  // Point i pairs with corner i, so the order matters and the quad must have four vertices.
  const Vector3f points[4] = {{0, -r, 0}, {r, 0, 0}, {0, r, 0}, {-r, 0, 0}};
  for (int32_t i = 0; i < 4; ++i) (*diamond)[i] = points[i];
  auto* morph = LinkedTrack<MorphVindController>("Morph", VindController::TCB);
  morph->SetRawKeys(std::make_unique<MorphRawKeys>(MorphRawKeys{
      Weighed(kTurningKeyTimes[0], 1, 0), Weighed(kTurningKeyTimes[1], 0, 1), Weighed(kTurningKeyTimes[2], 0.5f, 0.5f)}));
  morph->Targets() = {corners, diamond};
  square->AttachController(morph);
  return square;
}

CountedRef<Node> TurningMorphScene() {
  // The temporary references keep their objects alive until Group returns.
  return Group("Turning morph", {CameraRig("Camera", Vector3f(0, 0, kTurningCameraZ), 60).Get(), TurningBar().Get(),
                                 MorphingSquare().Get()});
}

}  // namespace make_scene
