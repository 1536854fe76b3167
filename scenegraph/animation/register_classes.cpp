#include "scenegraph/animation/register_classes.h"

void RegisterAnimationClasses() {}
