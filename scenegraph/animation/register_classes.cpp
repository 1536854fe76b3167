#include "scenegraph/animation/register_classes.h"

#include "scenegraph/animation/ik_controller.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/skin_controller.h"

void RegisterAnimationClasses() {
  FloatVindController::EnrollFactory();
  IntVindController::EnrollFactory();
  ColorRGBVindController::EnrollFactory();
  SkinController::EnrollFactory();
  IKGoal::EnrollFactory();
  IKJoint::EnrollFactory();
  IKController::EnrollFactory();
  PointController::EnrollFactory();
  ParticleController::EnrollFactory();
  KeyframeController::EnrollFactory();
}
