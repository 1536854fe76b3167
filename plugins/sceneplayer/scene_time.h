// The scene plug-ins' own time context: what scene-graph code converts times
// with while the importer binds a scene or the player exports one. It runs
// at 120 beats per minute (b 4, c 2) until a composition's tempo is copied in.
#pragma once

class TimeContextC;

namespace sceneplayer {

TimeContextC* own_time_context();
// Takes over the tempo and frame value of the given context; null changes
// nothing.
void adopt_time_context(TimeContextC* source);

// Starts a bind or export pass: clears the timing warning, whose box the
// scene graph shows through this plug-in's message box.
void begin_timing_pass();

}  // namespace sceneplayer
