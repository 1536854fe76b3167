#include "app/fatal_error.h"

#include <cstdlib>

#include "app/loading.h"
#include "platform/message_box.h"

void fatal_error(const char* text, int exit_code) {
  // The loading thread ends first: the box then belongs to this thread and
  // no thread still runs while the process exits.
  stop_loading_thread();
  platform::message_box("Fatal Error", text, platform::BoxIcon::warning);
  std::exit(exit_code);
}
