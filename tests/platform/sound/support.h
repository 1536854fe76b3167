// Test support: the twelve entry points either of the library linked into the
// test or of the real module loaded from its file or from memory, and the
// fixture files made by make_fixtures.cmake.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/fsound.h"

namespace sound_test {

struct Api {
  decltype(&FSOUND_Init) init;
  decltype(&FSOUND_Close) close;
  decltype(&FSOUND_GetError) get_error;
  decltype(&FSOUND_SetOutput) set_output;
  decltype(&FSOUND_SetBufferSize) set_buffer_size;
  decltype(&FSOUND_SetPan) set_pan;
  decltype(&FSOUND_Stream_Open) open;
  decltype(&FSOUND_Stream_Close) stream_close;
  decltype(&FSOUND_Stream_Play) play;
  decltype(&FSOUND_Stream_Stop) stop;
  decltype(&FSOUND_Stream_SetTime) set_time;
  decltype(&FSOUND_Stream_GetTime) get_time;
};

enum class Source { kLinked, kModuleFile, kModuleMemory };
const char* source_name(Source s);

// Holds a loaded module (when the source is one) for its lifetime.
class Library {
 public:
  explicit Library(Source source);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return ok_; }
  const Api& api() const { return api_; }

 private:
  Api api_{};
  void* handle_ = nullptr;
  int memfd_ = -1;
  bool ok_ = false;
};

std::string fixture(const char* name);
std::vector<unsigned char> read_file(const std::string& path);

}  // namespace sound_test
