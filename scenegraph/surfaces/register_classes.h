// Registration of the stream classes of this folder (the curved surfaces).
// scenegraph/scene_graph_classes.h calls it last, after the effects folder's.
#pragma once

void RegisterSurfaceClasses();
