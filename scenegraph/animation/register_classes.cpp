#include "scenegraph/animation/register_classes.h"

#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"

void RegisterAnimationClasses() {
  FloatVindController::EnrollFactory();
  IntVindController::EnrollFactory();
  ColorRGBVindController::EnrollFactory();
  QuaternionVindController::EnrollFactory();
  MorphVindController::EnrollFactory();
}
