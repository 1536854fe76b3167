/*
 * Shows one warning until the flag is cleared, through the hook or else as a single debugger line.
 */
#include "scenegraph/core/timing_warning.h"

#include <string>

#include "platform/debug.h"

bool TimingWarning::shown_ = false;
TimingWarning::BoxHook TimingWarning::hook_ = nullptr;

namespace {
constexpr char kCaption[] = "Error";
}

void TimingWarning::Warn(const char* text) {
  if (shown_) return;
  if (hook_) {
    hook_(kCaption, text);
  } else {
    // One line: the text's own line breaks become blanks.
    std::string line = std::string(kCaption) + ": " + (text ? text : "");
    // The final break is added after this loop, so it survives.
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    line += '\n';
    platform::debug_output(line.c_str());
  }
  // Repeat calls now return early.
  shown_ = true;
}
