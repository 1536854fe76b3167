// Registration of the stream classes of this folder: Object, Controller and
// VindController, all abstract. scenegraph/scene_graph_classes.h calls it
// first, before the folders above it.
#pragma once

void RegisterCoreClasses();
