// The one list of the scene-graph stream classes: every folder's registration
// function, in folder order (core, scene, render, animation, effects,
// surfaces). The player's start-up, the tools and the tests call it before
// the first stream is read; calling it again changes nothing.
#pragma once

void register_scene_graph_classes();
