// Records the library calls that set state or draw, with their arguments,
// for tests of what a renderer issues. The test binary must be linked with
// the functions of gl_call_recorder.cpp wrapped (GL_RECORDED_CALLS in
// tests/scenegraph/render/CMakeLists.txt); the extension entry points are
// swapped for recording ones while recording.
#pragma once
#include <string>
#include <vector>

namespace gl_calls {

struct Call {
  std::string name;
  // The enum and scalar arguments, then up to four values of an array.
  std::vector<double> arguments;
};

// A fresh recording of the calls until Stop; the extension entry points in
// force now are the ones the recording passes calls on to.
void Start();
void Stop();
// Calls made while paused (by test doubles standing in for outside code)
// are issued but not kept.
void Pause(bool paused);
const std::vector<Call>& Recorded();

// While alive, the enclosed calls are not kept.
class Paused {
 public:
  Paused() { Pause(true); }
  ~Paused() { Pause(false); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

}  // namespace gl_calls
