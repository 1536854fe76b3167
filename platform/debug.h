// Debugger output: a text sink for diagnostics that nobody reads in normal runs.
// Goes to standard error when QUENBRATH_DEBUG is set, and to every live
// DebugCapture (tests). Does not add line breaks. Callable from any thread.
#pragma once
#include <string>

namespace platform {

// text is copied before the call returns; null is ignored.
void debug_output(const char* text);

// "NAME looked for at PATH: WHAT" and a line break: where a file was sought
// and what became of it, which the boxes after a failure do not say.
void debug_looked_for(const std::string& name, const std::string& path, const std::string& what);

// Collects everything passed to debug_output while it lives, from any thread.
// Captures may nest; each one sees the output made during its own lifetime.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  std::string text() const;
  void clear();

 private:
  friend void debug_output(const char* text);
  std::string text_;  // guarded by the sink's lock
  DebugCapture* outer_;
};

}  // namespace platform
