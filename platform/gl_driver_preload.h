// The GL driver's libraries loaded on a helper thread while the setup dialog
// waits for the user: relocating them and faulting their pages in is most of
// what opening the device window costs later. The thread only loads shared
// objects; it touches no toolkit, window or X connection.
#pragma once

namespace platform {

// Starts the loading once per process; nothing when it is running or done.
void start_gl_driver_preload();

// Waits for the loading to end (at once when it never started). Call it
// before the process leaves, so that no library is half loaded then.
void finish_gl_driver_preload();

}  // namespace platform
