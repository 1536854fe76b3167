#include "scenegraph/core/controller.h"

#include "scenegraph/core/factory_map.h"

QB_OBJECT_ENROLL_ABSTRACT(Controller)
QB_OBJECT_ENROLL_ABSTRACT(VindController)
