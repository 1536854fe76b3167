// The one exit for start-up failures: a box captioned "Fatal Error" with the
// text, then the process ends with the code (static destructors run). A
// running loading thread is ended and joined before the box.
#pragma once

[[noreturn]] void fatal_error(const char* text, int exit_code);

// Every later fatal_error ends with this code instead of its own (a tool's
// code for an input that does not load); a negative one restores each
// call's own.
void set_fatal_error_exit_code(int exit_code);
