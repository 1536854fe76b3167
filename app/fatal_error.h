// The one exit for start-up failures: a box captioned "Fatal Error" with the
// text, then the process ends with the code (static destructors run). A
// running loading thread is ended and joined before the box.
#pragma once

[[noreturn]] void fatal_error(const char* text, int exit_code);
