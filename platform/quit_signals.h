// Interrupt, terminate and hang-up as a request to stop. Once caught, such a
// signal only raises a flag: the device event pump turns it into the same
// quit message Escape posts, and the shell reads it between its steps, so work
// in progress ends in order instead of being cut off.
#pragma once

namespace platform {

// Installs the handlers (again: no change). Before this, the signals keep
// their default action.
void catch_quit_signals();
// Whether one of the signals arrived since the handlers were installed.
bool quit_signal_received();
// The last of them that arrived, 0 before any.
int quit_signal_number();
// How many arrived while caught, over the whole process (never reset).
unsigned quit_signal_arrivals();
// Puts the signals back to their default action and clears the flag.
void release_quit_signals();

}  // namespace platform
