// The loading dialog's thread and the progress the player reports to it.
#pragma once
#include <cstdint>

// Private message to the loading thread: wparam is the bar's percentage.
inline constexpr uint32_t kProgressMessage = 0x401;

// The loading thread's function: shows the loading dialog until the quit
// message and answers its first parameter.
uint32_t progress_thread(void* ignored);

// Starts the loading thread (once); false when it cannot be created.
bool start_loading_thread();
// Posts quit to a running loading thread and waits for its end; nothing
// when none runs. Main thread only.
void stop_loading_thread();

// Counts one call and posts trunc(calls × 100 / total) to the loading thread.
void progress_callback(float fraction);

// Resets the progress count and sets the total to 1 + top_level_chunks: one
// call at the start of a load, one per top-level chunk.
void reset_progress(int top_level_chunks);
