// Registration of the stream classes of this folder (the OpenGL camera; the
// renderers have type records but are never registered).
// scenegraph/scene_graph_classes.h calls it after the scene folder's.
#pragma once

void RegisterRenderClasses();
