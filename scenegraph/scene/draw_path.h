#pragma once

// Marks a function that runs for every mesh drawn. The compiler gathers such
// functions into one stretch of code, so that a frame's walk, states and draw
// share fewer instruction-cache lines with the graphics library's own code
// between them.
#if defined(__GNUC__)
#define QB_DRAW_PATH [[gnu::hot]]
#else
#define QB_DRAW_PATH
#endif
