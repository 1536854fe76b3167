#include "scenegraph/animation/register_classes.h"

#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/scalar_vind_controllers.h"

void RegisterAnimationClasses() {
  FloatVindController::EnrollFactory();
  IntVindController::EnrollFactory();
  ColorRGBVindController::EnrollFactory();
  KeyframeController::EnrollFactory();
}
