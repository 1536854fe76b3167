// SDL's video for the window and display layers. Each start of it opens the
// display anew with its input method (the compose table alone parses for
// about 12 ms), and a restart after a window reloads the GL driver: the
// first start is held until the process ends, so later ones cost nothing.
#pragma once

namespace platform {

// Starts SDL's video for one user, who stops it with stop_sdl_video; false
// when it cannot be started.
bool start_sdl_video();
void stop_sdl_video();

// SDL's video and its GL library started ahead of the first window, both
// held for the process: the library's first load makes and drops a context
// on an unmapped window to learn the extensions. Nothing maps. For the time
// a dialog waits for the user.
void start_video_and_gl_library();

}  // namespace platform
