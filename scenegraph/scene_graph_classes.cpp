#include "scenegraph/scene_graph_classes.h"

#include "scenegraph/core/register_classes.h"

void register_scene_graph_classes() { RegisterCoreClasses(); }
