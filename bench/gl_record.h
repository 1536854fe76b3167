// Records the GL calls of a frame and replays them raw. The benchmark binary
// is linked with the GL and window functions of gl_record.cpp wrapped (see
// bench/CMakeLists.txt), so every call the device and the effects make passes
// through a recorder; the replay calls the real functions straight from the
// recorded arguments.
#pragma once
#include <cstddef>

namespace bench {

// Starts a fresh recording; the calls until stop_gl_recording are kept:
// the 2D frame's (switches, matrix stack, clears, quads, buffer swaps).
void start_gl_recording();
// The same for every call a scene frame makes: its states, matrices, lights,
// arrays and draws, and the extension entry points (texture units, buffers,
// blending, programs), which are swapped for recording ones until the stop.
// A draw keeps a copy of the client-memory arrays and indices it reads, so
// the replay draws what the frame drew after the caller's buffers are gone.
void start_recording_every_gl_call();
void stop_gl_recording();
// Names a function called after every swap of the window (null: none).
void set_swap_observer(void (*observer)());
// The calls kept.
size_t recorded_gl_calls();
// Issues the recorded calls again, in order, with their recorded arguments.
void replay_gl_calls();
// Moves the last recording aside, with the copies its draws read, so that
// frames of several times can be replayed in turn; answers its number. The
// current recording is left empty.
size_t keep_gl_recording();
void replay_kept_gl_calls(size_t recording);
// Whether two kept recordings hold the same calls with the same arguments.
bool kept_gl_recordings_match(size_t a, size_t b);
void forget_kept_gl_recordings();
// Keeps the calls of the last recording aside, for comparing a later one
// with them.
void set_gl_recording_aside();
// Whether the last recording holds the same calls with the same arguments,
// in the same order, as the one set aside.
bool gl_recording_matches_aside();

}  // namespace bench
