/*
 * Solves a joint chain by trial steps on the local transforms of its objects. An update first
 * rebuilds the chain's world fields and sums the squared gaps between effectors and targets. That
 * sum then travels by reference through the joints' translation and rotation steps, which write a
 * local transform and lower the sum when the trial beats it. An accepted step leaves the world
 * fields stale, so the controller rebuilds them from that joint onward before the next axis is
 * tried. Joints must stand parent before child, because a rebuild reads the parent's world fields.
 */
#include "scenegraph/animation/ik_controller.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/spatial.h"

QB_OBJECT_ENROLL(IKGoal)
QB_OBJECT_ENROLL(IKJoint)
QB_OBJECT_ENROLL(IKController)

namespace {

constexpr Vector3f kUnitAxes[3] = {Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z};

// An axis outside 0 to 2 is pulled to the nearest one, so 7 acts as 2 and the array accesses stay
// in range.
int32_t AxisIndex(int32_t axis) { return std::clamp(axis, 0, 2); }

// Within [min, max], the lower bound tested first.
float Bounded(float value, float min, float max) {
  // The ranges are stored unchecked, and std::clamp is undefined when min exceeds max. Here such a
  // range still has a result: 5 with min 10 and max 0 gives 10.
  if (value <= min) return min;
  if (value >= max) return max;
  return value;
}

// "( true false true )" after the label.
char* FormatFlags(const char* label, const bool (&flags)[3]) {
  // Each word brings its own trailing space, which is why the format has none between the flags.
  const auto word = [](bool flag) { return flag ? "true " : "false "; };
  return FormatText("%s ( %s%s%s)", label, word(flags[0]), word(flags[1]), word(flags[2]));
}

}  // namespace

// --- IKGoal ---

IKGoal::IKGoal(Spatial* target_, Spatial* effector_, float weight_)
    : target(target_), effector(effector_), weight(weight_) {}

Vector3f IKGoal::GetTargetPosition() const { return target ? target->worldTranslate : Vector3f::ZERO; }

Vector3f IKGoal::GetEffectorPosition() const { return effector ? effector->worldTranslate : Vector3f::ZERO; }

// The weight is left out: the error that the steps must lower is a plain sum of squared distances,
// while weights shape the proposed step.
float IKGoal::SquaredDistance() const { return (GetTargetPosition() - GetEffectorPosition()).SquaredLength(); }

constexpr auto IKGoal::Fields() {
  // One list goes to the stream, link and dump macros below, so they agree on the members.
  return StreamFields(Dumped("weight =", &IKGoal::weight), Link(&IKGoal::target), Link(&IKGoal::effector));
}

QB_STREAM_FIELDS_ONLY(IKGoal, Object, Fields())
QB_STREAM_LINKS_ONLY(IKGoal, Object, Fields())
int32_t IKGoal::MemoryBytes() const { return ObjectMemoryBytes<IKGoal>(*this); }

QB_STREAM_DUMP_ONLY(IKGoal, Object, Fields())

// --- IKJoint ---

IKJoint::IKJoint(Spatial* object_)
    : object(object_), minRotation(-PI, -PI, -PI), maxRotation(PI, PI, PI) {}

void IKJoint::SetTranslationRange(int32_t axis, float min, float max) {
  // Setting a range does not move the object; the bounds apply when the next step on this axis is
  // tried.
  minTranslation[AxisIndex(axis)] = min;
  maxTranslation[AxisIndex(axis)] = max;
}

void IKJoint::SetRotationRange(int32_t axis, float min, float max) {
  minRotation[AxisIndex(axis)] = min;
  maxRotation[AxisIndex(axis)] = max;
}

Vector3f IKJoint::GetAxis(int32_t axis) const {
  const int32_t k = AxisIndex(axis);
  const Spatial* parent = object ? object->GetParent() : nullptr;
  if (parent == nullptr) return kUnitAxes[k];
  // Column k is where the parent's world rotation sends unit axis k, so a change of local
  // component k points this way in world space.
  return Vector3f(parent->worldRotate(0, k), parent->worldRotate(1, k), parent->worldRotate(2, k));
}

void IKJoint::RefreshWorld(bool with_scale) {
  if (object == nullptr) return;
  Spatial& joint = *object;
  // The scale is reduced to its largest component: (1, 2, 3) counts as 3.
  const float scale = std::max({joint.localScale.x, joint.localScale.y, joint.localScale.z});
  const Matrix3f local = joint.localRotate.ToMatrix3();
  if (const Spatial* parent = joint.GetParent()) {
    if (with_scale) joint.worldScale = scale * parent->worldScale;
    joint.worldRotate = parent->worldRotate * local;
    // Rotate, scale, then shift by the parent's world fields. These must already be current, hence
    // the root-first order. The parent's scale is needed here even when this joint's own scale is
    // not refreshed.
    joint.worldTranslate = parent->worldRotate * joint.localTranslate * parent->worldScale + parent->worldTranslate;
  } else {
    if (with_scale) joint.worldScale = scale;
    joint.worldRotate = local;
    joint.worldTranslate = joint.localTranslate;
  }
}

void IKJoint::RefreshWorldFull() { RefreshWorld(true); }

void IKJoint::RefreshWorldPose() { RefreshWorld(false); }

bool IKJoint::TranslationStep(int32_t axis, const IKGoalList& goals, float& error) {
  if (object == nullptr) return false;
  const int32_t k = AxisIndex(axis);
  // World direction of the step; the gaps below are measured along it.
  const Vector3f u = GetAxis(k);
  float total_weight = 0.0f, along = 0.0f;
  for (const CountedRef<IKGoal>& goal : goals) {
    if (!goal || !goal->Usable()) continue;
    total_weight += goal->weight;
    // Collects the weighted gap along u. With weights 1 and 3 and gaps 4 and 0, the sum is 4 and
    // the mean after the division is 1.
    along += goal->weight * (goal->GetTargetPosition() - goal->GetEffectorPosition()).Dot(u);
  }
  // Without a usable goal, or with weights that cancel out, there is no mean to take and the
  // division below would be by nearly zero.
  if (std::fabs(total_weight) <= EPSILON) return false;
  along /= total_weight;
  // Damping shortens a step; a factor of 1 or more leaves it whole.
  if (dampTranslation[k] < 1.0f) along *= dampTranslation[k];

  const float x0 = object->localTranslate[k];
  const float x = Bounded(x0 + along, minTranslation[k], maxTranslation[k]);
  // The step is taken back from the bounded value, so the trial measures what would really be
  // applied. From 2 with a step of 5 and a maximum of 4, x is 4 and the step becomes 2.
  along = x - x0;
  float trial = 0.0f;
  for (const CountedRef<IKGoal>& goal : goals) {
    if (!goal || !goal->Usable()) continue;
    // Tries the move on paper, shifting each usable effector by the same offset without touching
    // the scene.
    trial += (goal->GetTargetPosition() - (goal->GetEffectorPosition() + along * u)).SquaredLength();
  }
  // An equal error is refused too. A step of zero length therefore does not count as movement,
  // which lets the pass loop in Update come to an end.
  if (trial >= error) return false;
  error = trial;
  // Changes the local value alone; the caller has to refresh the world fields before another step
  // reads them.
  object->localTranslate[k] = x;
  return true;
}

bool IKJoint::RotationStep(int32_t axis, const IKGoalList& goals, float& error) {
  if (object == nullptr) return false;
  const int32_t k = AxisIndex(axis);
  const Vector3f u = GetAxis(k);
  // The turn is about the object's own position, so an effector that is this object has a zero arm
  // and adds nothing to the sums.
  const Vector3f centre = object->worldTranslate;
  float x_sum = 0.0f, y_sum = 0.0f;
  for (const CountedRef<IKGoal>& goal : goals) {
    if (!goal || !goal->Usable()) continue;
    const Vector3f d = goal->GetEffectorPosition() - centre;
    const Vector3f t = goal->GetTargetPosition() - centre;
    // Turning d about u by an angle gives a fixed part minus cos times b plus sin times a. Its dot
    // product with t, summed with the weights, is largest at atan2(y_sum, x_sum), and the largest
    // dot product means the smallest distance. With u = z, d = (1, 0, 0), t = (0, 1, 0) and weight
    // 1, a is (0, 1, 0), b is (-1, 0, 0), the sums are 0 and 1, and the angle is PI/2.
    const Vector3f a = u.Cross(d);
    const Vector3f b = u.Cross(a);
    x_sum += -goal->weight * t.Dot(b);
    y_sum += goal->weight * t.Dot(a);
  }
  // When both sums vanish, for instance with the targets on the axis, no angle is better than
  // another.
  if (x_sum * x_sum + y_sum * y_sum <= EPSILON) return false;
  float delta = std::atan2(y_sum, x_sum);
  if (dampRotation[k] < 1.0f) delta *= dampRotation[k];

  const Matrix3f local = object->localRotate.ToMatrix3();
  float angles[3];  // about x, y and z
  // The angles come out in z, y, x order and are stored by axis, so that k indexes them like the
  // ranges.
  local.ExtractEulerZYX(angles[2], angles[1], angles[0]);
  const float theta = Bounded(angles[k] + delta, minRotation[k], maxRotation[k]);
  // Keeps the part of the turn that the range permits: from 1.0 with a delta of 1.0 and a maximum
  // of 1.5, theta is 1.5 and delta becomes 0.5.
  delta = theta - angles[k];

  // A world turn about u equals a turn about unit axis k in the parent's frame, so this trial
  // matches the local rotation written below.
  const Matrix3f turn = Matrix3f::FromAxisAngle(u, delta);
  float trial = 0.0f;
  for (const CountedRef<IKGoal>& goal : goals) {
    if (!goal || !goal->Usable()) continue;
    const Vector3f moved = centre + turn * (goal->GetEffectorPosition() - centre);
    trial += (goal->GetTargetPosition() - moved).SquaredLength();
  }
  if (trial >= error) return false;
  error = trial;
  // On the parent side of the old rotation: about U through the centre, as tried.
  object->localRotate = Quaternion::FromMatrix3(Matrix3f::FromAxisAngle(kUnitAxes[k], delta) * local);
  return true;
}

constexpr auto IKJoint::Fields() {
  return StreamFields(&IKJoint::allowTranslation, &IKJoint::minTranslation, &IKJoint::maxTranslation,
                      &IKJoint::dampTranslation, &IKJoint::allowRotation, &IKJoint::minRotation, &IKJoint::maxRotation,
                      &IKJoint::dampRotation, Link(&IKJoint::object));
}

QB_STREAM_FIELDS_ONLY(IKJoint, Object, Fields())
QB_STREAM_LINKS_ONLY(IKJoint, Object, Fields())

int32_t IKJoint::MemoryBytes() const { return ObjectMemoryBytes<IKJoint>(*this); }

DumpTree* IKJoint::BuildDumpTree(bool expand) {
  // The dump lists the limits and factors but not the object that the joint moves.
  return DumpPart<IKJoint, Object>(this, expand, [this] {
    return DumpLines{FormatFlags("allow trn =", allowTranslation), FormatVector3("min trn =", minTranslation),
                     FormatVector3("max trn =", maxTranslation),   FormatVector3("damp trn =", dampTranslation),
                     FormatFlags("allow rot =", allowRotation),    FormatVector3("min rot =", minRotation),
                     FormatVector3("max rot =", maxRotation),      FormatVector3("damp rot =", dampRotation)};
  });
}

// --- IKController ---

IKController::IKController(std::vector<IKJoint*> joints, std::vector<IKGoal*> goals, int32_t iterations_,
                           int32_t order_)
    : iterations(iterations_), order(order_) {
  // Null entries keep their slots, so indices match the caller's lists; the loops over the lists
  // test for them.
  joints_.assign(joints.begin(), joints.end());
  goals_.assign(goals.begin(), goals.end());
}

IKJoint* IKController::GetJoint(int32_t i) const {
  return i >= 0 && i < JointCount() ? joints_[static_cast<size_t>(i)].Get() : nullptr;
}

IKGoal* IKController::GetGoal(int32_t i) const {
  return i >= 0 && i < GoalCount() ? goals_[static_cast<size_t>(i)].Get() : nullptr;
}

void IKController::RefreshPoseFrom(size_t first) {
  // Joints before first do not depend on the changed one and are left alone. Going upward lets
  // each joint read a parent that is already refreshed.
  for (size_t i = first; i < joints_.size(); ++i) {
    if (joints_[i]) joints_[i]->RefreshWorldPose();
  }
}

bool IKController::Update(float) {
  if (!active) return false;
  // Scale is refreshed here, once per update. The steps change translation and rotation alone, so
  // the pose refresh suffices afterwards.
  for (const CountedRef<IKJoint>& joint : joints_) {
    if (joint) joint->RefreshWorldFull();
  }
  // Must follow the refresh, since it reads the effectors' world positions. The steps then carry
  // the sum on, and it is not measured again.
  float error = 0.0f;
  for (const CountedRef<IKGoal>& goal : goals_) {
    if (goal && goal->Usable()) error += goal->SquaredDistance();
  }
  const size_t n = joints_.size();
  // With iterations at zero or below no pass runs, but the chain's world fields have still been
  // refreshed.
  for (int32_t pass = 0; pass < iterations; ++pass) {
    bool moved = false;
    for (size_t visit = 0; visit < n; ++visit) {
      // Any order value other than ROOT_TO_END runs from the end: three joints are visited as 2,
      // 1, 0.
      const size_t j = order == ROOT_TO_END ? visit : n - 1 - visit;
      IKJoint* joint = joints_[j].Get();
      if (joint == nullptr || joint->object == nullptr) continue;
      for (int32_t k = 0; k < 3; ++k) {
        if (joint->allowTranslation[k] && joint->TranslationStep(k, goals_, error)) {
          // Needed before the next axis, whose step starts from the world positions this one
          // changed.
          RefreshPoseFrom(j);
          moved = true;
        }
      }
      for (int32_t k = 0; k < 3; ++k) {
        if (joint->allowRotation[k] && joint->RotationStep(k, goals_, error)) {
          RefreshPoseFrom(j);
          moved = true;
        }
      }
    }
    // A pass that moved nothing leaves every later pass the same, so a
    // stored count in the billions ends as soon as the chain has settled.
    if (!moved) break;
  }
  return false;
}

// After the two counts.
constexpr auto IKController::Fields() { return StreamFields(&IKController::iterations, &IKController::order); }
constexpr auto IKController::Links() {
  // The lists must already have their final length when this is read, so StreamIn sizes them
  // first.
  return StreamFields(SizedLinks(&IKController::joints_), SizedLinks(&IKController::goals_));
}

void IKController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Controller::StreamIn(stream, record);
  int32_t joint_count = 0, goal_count = 0;
  stream.ReadInt32(joint_count);
  stream.ReadInt32(goal_count);
  if (!Fields().Read(stream, *this)) return;
  joint_count = std::max(joint_count, 0);
  goal_count = std::max(goal_count, 0);
  // Five links, say, need 20 bytes. The sum is taken in 64 bits, where two large counts cannot
  // overflow, and it is checked before the lists are allocated.
  if ((static_cast<int64_t>(joint_count) + goal_count) * 4 > stream.BytesLeft()) {
    stream.Fail();
    return;
  }
  joints_.assign(static_cast<size_t>(joint_count), nullptr);
  goals_.assign(static_cast<size_t>(goal_count), nullptr);
  Links().Read(stream, record, *this);
}

QB_STREAM_LINKS_ONLY(IKController, Controller, Links())

void IKController::StreamOut(ObjectStream& stream) const {
  // The order of counts, fields and links has to match StreamIn.
  Controller::StreamOut(stream);
  stream.WriteInt32(JointCount());
  stream.WriteInt32(GoalCount());
  Fields().Write(stream, *this);
  Links().Write(stream, *this);
}

int32_t IKController::StreamBytes() const {
  // The two counts come first.
  return Controller::StreamBytes() + 8 + Fields().kBytes + Links().Bytes(*this);
}

int32_t IKController::MemoryBytes() const {
  // Counts 4 bytes per slot, null slots included.
  return ObjectMemoryBytes<IKController>(*this) + 4 * (JointCount() + GoalCount());
}

DumpTree* IKController::BuildDumpTree(bool expand) {
  return DumpPart<IKController, Controller>(
      this, expand,
      [this] {
        DumpLines lines{FormatInt("joint quantity =", JointCount()), FormatInt("goal quantity =", GoalCount()),
                        FormatInt("iterations =", iterations)};
        // An order that is neither constant adds no line.
        if (order == END_TO_ROOT) lines.push_back(DuplicateText("order = END_TO_ROOT"));
        if (order == ROOT_TO_END) lines.push_back(DuplicateText("order = ROOT_TO_END"));
        return lines;
      },
      [this](DumpTree* node) {
        auto* joints = new DumpTree(1, 0, 0, 0);
        joints->SetLine(0, DuplicateText("joints"));
        int32_t slot = 0;
        for (const CountedRef<IKJoint>& joint : joints_) {
          // The slot advances for non-null joints alone, so the children are packed and their
          // positions may differ from the list indices.
          if (joint) joints->PutChild(slot++, joint->BuildDumpTree(false));
        }
        auto* goals = new DumpTree(1, 0, 0, 0);
        goals->SetLine(0, DuplicateText("goals"));
        slot = 0;
        for (const CountedRef<IKGoal>& goal : goals_) {
          if (goal) goals->PutChild(slot++, goal->BuildDumpTree(false));
        }
        node->PutChild(1, joints);
        node->PutChild(2, goals);
      });
}
