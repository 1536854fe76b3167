// Registration of the stream classes of this folder (the concrete scene
// effects). scenegraph/scene_graph_classes.h calls it after the animation
// folder's.
#pragma once

void RegisterEffectClasses();
