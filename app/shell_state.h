// The shell's process-wide state, written on the main thread only.
#pragma once
#include "platform/thread.h"

struct ShellStateS {
  int start_mode = 0;      // StartModeE
  bool fullscreen = false;  // written by the setup dialog on OK
  int resolution_index = 3;
  platform::ThreadHandle loading_thread;  // the thread that owns the loading dialog
  int progress_calls = 0;
  int progress_total = 72;  // replaced by 1 + the composition's top-level chunks
};

ShellStateS& shell_state();
