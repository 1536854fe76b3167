#include "scenegraph/surfaces/register_classes.h"

void RegisterSurfaceClasses() {}
