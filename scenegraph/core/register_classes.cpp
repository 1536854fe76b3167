/*
 * Enrolls three class factories, Object's before those of the controllers.
 */
#include "scenegraph/core/register_classes.h"

#include "scenegraph/core/controller.h"

void RegisterCoreClasses() {
  Object::EnrollFactory();
  Controller::EnrollFactory();
  VindController::EnrollFactory();
}
