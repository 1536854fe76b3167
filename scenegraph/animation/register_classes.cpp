/*
 * Enrolls the sixteen stream classes of the animation folder, timeline controllers as well as
 * skin, IK, point and keyframe ones, by calling the static EnrollFactory of each in turn. The
 * function passes nothing in and reports nothing back. A stream class added to the folder needs
 * its header included here and its own line in the function.
 */
#include "scenegraph/animation/register_classes.h"

#include "scenegraph/animation/compound_vind_controllers.h"
#include "scenegraph/animation/ik_controller.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/skin_controller.h"
#include "scenegraph/animation/vector_vind_controllers.h"

void RegisterAnimationClasses() {
  FloatVindController::EnrollFactory();
  IntVindController::EnrollFactory();
  ColorRGBVindController::EnrollFactory();
  QuaternionVindController::EnrollFactory();
  MorphVindController::EnrollFactory();
  SkinController::EnrollFactory();
  IKGoal::EnrollFactory();
  IKJoint::EnrollFactory();
  IKController::EnrollFactory();
  PointController::EnrollFactory();
  ParticleController::EnrollFactory();
  KeyframeController::EnrollFactory();
  Vector2VindController::EnrollFactory();
  Vector3VindController::EnrollFactory();
  EulerVindController::EnrollFactory();
  IVector3VindController::EnrollFactory();
}
