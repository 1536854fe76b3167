// Registration of the stream classes of this folder (the controllers that
// animate scene objects). scenegraph/scene_graph_classes.h calls it after
// the render folder's.
#pragma once

void RegisterAnimationClasses();
