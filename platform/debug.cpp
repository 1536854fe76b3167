#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex& sink_lock() {
  static std::mutex m;
  return m;
}
DebugCapture* innermost = nullptr;  // guarded by sink_lock

// Read per call so that a switch set while running takes effect.
bool to_stderr() { return std::getenv("QUENBRATH_DEBUG") != nullptr; }

}  // namespace

void debug_output(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> hold(sink_lock());
  for (DebugCapture* c = innermost; c; c = c->outer_) c->text_ += text;
  if (to_stderr()) std::fputs(text, stderr);
}

void debug_looked_for(const std::string& name, const std::string& path, const std::string& what) {
  debug_output((name + " looked for at " + path + ": " + what + "\n").c_str());
}

DebugCapture::DebugCapture() {
  std::lock_guard<std::mutex> hold(sink_lock());
  outer_ = innermost;
  innermost = this;
}

DebugCapture::~DebugCapture() {
  std::lock_guard<std::mutex> hold(sink_lock());
  // Captures normally end in reverse order; unlink from anywhere regardless.
  for (DebugCapture** p = &innermost; *p; p = &(*p)->outer_) {
    if (*p == this) {
      *p = outer_;
      break;
    }
  }
}

std::string DebugCapture::text() const {
  std::lock_guard<std::mutex> hold(sink_lock());
  return text_;
}

void DebugCapture::clear() {
  std::lock_guard<std::mutex> hold(sink_lock());
  text_.clear();
}

}  // namespace platform
