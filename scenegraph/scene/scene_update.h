// The update of a scene before each frame is drawn, as the scene player runs
// it: the render states gathered from the root, then on the root the
// PREPROCESS controllers, the transform refresh and the bound (and the
// bounds of the root's parents up to the top), then the POSTPROCESS
// controllers.
//
// Most scenes run nothing in these passes but the passes themselves: no
// controllers, no effects, only the plain node and mesh kinds. There each
// pass reads and writes its own fields, so one walk that gathers, refreshes
// and bounds each object in turn leaves every field as the four walks do,
// while it reaches each object's memory once. A tree is walked that way once
// it has been seen to qualify, until a controller or a child joins or leaves
// anywhere; an object whose refresh would run controllers ends the single
// walk, and the passes then run one after the other as usual.
#pragma once

class Spatial;

void UpdateScene(Spatial* root, float time);
