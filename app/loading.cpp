/*
 * Runs the loading dialog on a thread of its own and feeds it progress. Thread handle and counters
 * live in the shared shell state, where a thread id of 0 means none is running. Call
 * reset_progress before a load, since the callback only counts upwards.
 */
#include "app/loading.h"

#include <cmath>

#include "app/get_resource.h"
#include "app/shell_state.h"
#include "platform/dialogs.h"

void reset_progress(int top_level_chunks) {
  ShellStateS& state = shell_state();
  state.progress_calls = 0;
  state.progress_total = 1 + (top_level_chunks > 0 ? top_level_chunks : 0);
}

void progress_callback(float) {
  ShellStateS& state = shell_state();
  ++state.progress_calls;
  const int total = state.progress_total > 0 ? state.progress_total : 1;
  // Three top-level chunks make a total of 4, so successive calls post 25, 50, 75 and 100.
  const double percent = std::trunc(state.progress_calls * 100.0 / total);
  platform::post_thread_message(state.loading_thread.id, kProgressMessage, uintptr_t(percent), 0);
}

uint32_t progress_thread(void*) {
  platform::DialogPicture picture;
  picture.png = get_resource("BITMAP", "255", &picture.size);
  return platform::run_loading_dialog(picture, "Quenbrath", kProgressMessage);
}

bool start_loading_thread() {
  ShellStateS& state = shell_state();
  if (state.loading_thread.id != 0) return true;
  state.loading_thread = platform::start_thread(progress_thread, nullptr);
  return state.loading_thread.id != 0;
}

void stop_loading_thread() {
  ShellStateS& state = shell_state();
  if (state.loading_thread.id == 0) return;
  // The thread's queue exists from its start, so this quit is never lost.
  platform::post_thread_message(state.loading_thread.id, platform::quit_message, 0, 0);
  platform::join_thread(&state.loading_thread, nullptr);
}
