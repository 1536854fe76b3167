// Inverse kinematics by cyclic coordinate descent: a chain of joints (root
// first), each naming the Spatial it moves and the axes along and about
// which it may move, is turned and shifted one axis at a time so that the
// goals' effectors approach their targets. The solver refreshes the world
// rotation, translation and scale of the chain's objects itself; targets
// outside the chain keep the world fields their own transform refresh wrote.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/math/vector3f.h"

class Spatial;

// A target the effector is to reach, weighted in the translation average.
class IKGoal : public Object {
  QB_OBJECT_LINKED(IKGoal)

  IKGoal() = default;
  IKGoal(Spatial* target, Spatial* effector, float weight);

  // The world translations; a goal without both is in no sum (Usable).
  Vector3f GetTargetPosition() const;
  Vector3f GetEffectorPosition() const;
  float SquaredDistance() const;
  bool Usable() const { return target != nullptr && effector != nullptr; }

  // Plain links.
  Spatial* target = nullptr;
  Spatial* effector = nullptr;
  float weight = 1.0f;

 protected:
  ~IKGoal() override = default;

 private:
  static constexpr auto Fields();
};

using IKGoalList = std::vector<CountedRef<IKGoal>>;

// One chain member and its freedom, per axis (0 x, 1 y, 2 z).
class IKJoint : public Object {
  QB_OBJECT_LINKED(IKJoint)

  explicit IKJoint(Spatial* object = nullptr);

  void SetTranslationRange(int32_t axis, float min, float max);
  void SetRotationRange(int32_t axis, float min, float max);
  // Column axis of the world rotation of the object's parent; the unit
  // axis without a parent (or an object).
  Vector3f GetAxis(int32_t axis) const;
  // The object's world rotation, translation and scale from its local
  // transform under its parent's world fields.
  void RefreshWorldFull();
  // The same without the scale.
  void RefreshWorldPose();
  // One step along (about) an axis toward the goals: taken, and the summed
  // squared distance error lowered, only when it lowers the error.
  bool TranslationStep(int32_t axis, const IKGoalList& goals, float& error);
  bool RotationStep(int32_t axis, const IKGoalList& goals, float& error);

  // A plain link.
  Spatial* object = nullptr;
  bool allowTranslation[3] = {false, false, false};
  Vector3f minTranslation{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  Vector3f maxTranslation{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  Vector3f dampTranslation{1.0f, 1.0f, 1.0f};
  bool allowRotation[3] = {false, false, false};
  Vector3f minRotation;
  Vector3f maxRotation;
  Vector3f dampRotation{1.0f, 1.0f, 1.0f};

 protected:
  ~IKJoint() override = default;

 private:
  void RefreshWorld(bool with_scale);
  static constexpr auto Fields();
};

class IKController : public Controller {
  QB_OBJECT_LINKED(IKController)

  // Orders of a pass over the chain.
  static constexpr int32_t END_TO_ROOT = 0;
  static constexpr int32_t ROOT_TO_END = 1;

  IKController() = default;
  // Joints root first. Joints and goals are shared, not owned outright: two
  // controllers may name one.
  IKController(std::vector<IKJoint*> joints, std::vector<IKGoal*> goals, int32_t iterations, int32_t order);

  // The time is not used; false. Null joints, joints without an object and
  // goals without a target or effector take no part.
  bool Update(float time) override;

  int32_t JointCount() const { return static_cast<int32_t>(joints_.size()); }
  int32_t GoalCount() const { return static_cast<int32_t>(goals_.size()); }
  // Null outside the lists (and for links that named nothing loaded).
  IKJoint* GetJoint(int32_t i) const;
  IKGoal* GetGoal(int32_t i) const;

  int32_t iterations = 0;
  int32_t order = END_TO_ROOT;

 protected:
  ~IKController() override = default;

 private:
  // RefreshWorldPose of the joints from index first to the end of the chain.
  void RefreshPoseFrom(size_t first);
  static constexpr auto Fields();
  // The joint and goal links, after the fields; their counts come first.
  static constexpr auto Links();

  std::vector<CountedRef<IKJoint>> joints_;
  IKGoalList goals_;
};
