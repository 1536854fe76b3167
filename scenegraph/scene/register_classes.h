// Registration of the stream classes of this folder, and the default state
// of every render-state kind, so that both exist before a scene loads.
// scenegraph/scene_graph_classes.h calls it after the core's.
#pragma once

void RegisterSceneClasses();
