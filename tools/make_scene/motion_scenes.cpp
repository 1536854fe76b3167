/*
 * Builds three small animated contents: a grid skinned to two bones, a two-link arm solved by
 * inverse kinematics, and a square with one moving corner. Each has a function returning the
 * content alone and another that wraps it through SurfacesAround. The controllers sit on the nodes
 * they drive or on the root of the chain, and sibling order matters: whatever a controller reads
 * from another branch is placed earlier in the group.
 */
#include "tools/make_scene/motion_scenes.h"

#include <vector>

#include "scenegraph/animation/ik_controller.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/skin_controller.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/surfaces_scene.h"

namespace make_scene {

namespace {

CountedRef<Node> Placed(const char* name, const Vector3f& at) {
  CountedRef<Node> node(new Node);
  node->SetName(name);
  node->localTranslate = at;
  return node;
}

// A turn about z from 0 at 0 s to kTipTurn at kTipTurnSeconds.
KeyframeController* TipTurn() {
  auto* turn = new KeyframeController;
  turn->SetName("Tip turn");
  turn->maxTime = kTipTurnSeconds;
  // The quantity has to match the lengths of the two lists below. Halfway, at 1 s, the bone has
  // turned 45 degrees.
  turn->rotateQuantity = 2;
  turn->rotateTimes = {0.0f, kTipTurnSeconds};
  turn->rotateKeys = {Quaternion::IDENTITY, Quaternion::FromAxisAngle(kTipTurn, Vector3f::UNIT_Z)};
  return turn;
}

}  // namespace

CountedRef<Node> SkinnedGrid() {
  CountedRef<TriMesh> grid = GridQuad("Skinned grid", kSkinGridSize, kSkinGridCells, WindingE::counter_clockwise,
                                      [](const Vector3f&) { return Vector3f::UNIT_Z; });
  CountedRef<Node> root_bone = Placed("Root bone", kRootBoneAt);
  // A child's translation is relative to its parent, so the content-frame places are subtracted:
  // (0, 0, 0) less (-1, 0, 0) gives (1, 0, 0).
  CountedRef<Node> tip_bone = Placed("Tip bone", kTipBoneAt - kRootBoneAt);
  root_bone->InsertChild(tip_bone.Get());
  tip_bone->AttachController(TipTurn());

  std::vector<std::vector<SkinInfluence>> influences(2);
  for (int32_t v = 0; v < grid->vertexQuantity; ++v) {
    const Vector3f p = (*grid->vertices)[v];
    // A vertex exactly on x = 0 passes both tests below and enters both lists at 0.5; any other
    // enters one list at 1. The weights of a vertex thus add up to 1. Plain subtraction gives the
    // offsets because the bones start unrotated: a vertex at (-0.5, 1, 0) is (0.5, 1, 0) from the
    // root bone.
    const float weight = p.x == 0.0f ? 0.5f : 1.0f;
    if (p.x <= 0.0f) influences[0].push_back({v, weight, p - kRootBoneAt});
    if (p.x >= 0.0f) influences[1].push_back({v, weight, p - kTipBoneAt});
  }
  auto* skin = new SkinController;
  skin->SetName("Grid skin");
  // The outer index of the influences follows the bone order: 0 is the root bone, 1 the tip bone.
  skin->SetBones({root_bone.Get(), tip_bone.Get()}, std::move(influences));
  grid->AttachController(skin);
  // The bones come before the grid, so their world fields are up to date when the skin on the grid
  // runs.
  return Group("Skinned grid content", {root_bone.Get(), grid.Get()});
}

CountedRef<Node> SkinnedGridScene() { return SurfacesAround(SkinnedGrid().Get()); }

// The arm starts straight along +x with its effector at (2, 0, 0). The target at (1, 1, 0) is
// about 1.41 from J0, within the reach of 2, so the links can meet it, for example with J0
// unturned and J1 at 90 degrees.
CountedRef<Node> IKArm(int32_t iterations) {
  CountedRef<Node> target = Placed("Target", kArmTarget);
  target->InsertChild(ColoredQuad("Target marker", kArmTargetSize, kArmTargetColor, WindingE::clockwise).Get());
  CountedRef<Node> j0 = Placed("J0", Vector3f::ZERO);
  CountedRef<Node> j1 = Placed("J1", {kArmLink, 0, 0});
  CountedRef<Node> j2 = Placed("J2", {kArmLink, 0, 0});
  for (Node* joint : {j0.Get(), j1.Get()}) {
    CountedRef<TriMesh> link = ColoredQuad("Link", 1.0f, kArmLinkColor, WindingE::clockwise);
    link->localTranslate = Vector3f(kArmLink * 0.5f, 0, 0);
    // Centred at x = 0.5 and 1.12 long, the bar runs from -0.06 to 1.06 and covers both joints.
    link->localScale = Vector3f(kArmLink + kArmLinkWidth, kArmLinkWidth, 1);
    joint->InsertChild(link.Get());
  }
  // The chain is joined after the links are in, which puts each link ahead of the next joint among
  // its parent's children.
  j0->InsertChild(j1.Get());
  j1->InsertChild(j2.Get());
  j2->InsertChild(ColoredQuad("Effector marker", kArmMarkerSize, kArmMarkerColor, WindingE::clockwise).Get());

  std::vector<IKJoint*> joints;
  for (Node* node : {j0.Get(), j1.Get(), j2.Get()}) {
    auto* joint = new IKJoint(node);
    joint->SetName(node->GetName());
    joint->allowRotation[2] = node != j2.Get();
    joints.push_back(joint);
  }
  auto* goal = new IKGoal(target.Get(), j2.Get(), 1.0f);
  goal->SetName("Reach");
  auto* solver = new IKController(joints, {goal}, iterations, IKController::END_TO_ROOT);
  solver->SetName("Arm solver");
  // On the chain's root: its parent and the target, an earlier sibling,
  // have this frame's world fields when it runs.
  j0->AttachController(solver);
  return Group("IK arm", {target.Get(), j0.Get()});
}

CountedRef<Node> IKArmScene() { return SurfacesAround(IKArm().Get()); }

CountedRef<Node> MovingPoint() {
  CountedRef<TriMesh> quad = ColoredQuad("Moved quad", kPointQuadSize, kPointQuadColor);
  // The points use the quad's own vertex container, so moving a point reshapes the drawn square.
  CountedRef<Polypoint> points(new Polypoint(quad->vertexQuantity, quad->vertices.Get(), nullptr, nullptr, nullptr));
  points->SetName("Quad corners");
  auto* mover = new PointController;
  mover->SetName("Corner mover");
  points->AttachController(mover);
  mover->maxTime = kPointSeconds;
  // From x = 1 the corner gains 0.5 a second and stops at x = 6, when the time is clamped at 10 s.
  mover->pointLinearSpeeds[kMovedVertex] = kPointSpeed;
  mover->pointLinearAxes[kMovedVertex] = Vector3f::UNIT_X;
  return Group("Moving point", {quad.Get(), points.Get()});
}

CountedRef<Node> MovingPointScene() { return SurfacesAround(MovingPoint().Get()); }

}  // namespace make_scene
