#include "app/fatal_error.h"

#include <cstdlib>

#include "platform/message_box.h"

void fatal_error(const char* text, int exit_code) {
  platform::message_box("Fatal Error", text, platform::BoxIcon::warning);
  std::exit(exit_code);
}
