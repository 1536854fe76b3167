#include "app/fatal_error.h"

#include <atomic>
#include <cstdlib>

#include "app/loading.h"
#include "platform/message_box.h"

namespace {

std::atomic<int> exit_code_override{-1};

}  // namespace

void set_fatal_error_exit_code(int exit_code) { exit_code_override.store(exit_code); }

void fatal_error(const char* text, int exit_code) {
  // The loading thread ends first: the box then belongs to this thread and
  // no thread still runs while the process exits.
  stop_loading_thread();
  platform::message_box("Fatal Error", text, platform::BoxIcon::warning);
  const int override_code = exit_code_override.load();
  std::exit(override_code >= 0 ? override_code : exit_code);
}
