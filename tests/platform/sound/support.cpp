/*
 * Fills an Api table from the chosen source and reads the fixture files. The linked source copies
 * function addresses, while the module sources go through dlopen and look each name up. Loading
 * does not throw on a missing module: it leaves loaded() false, which a test has to check before
 * it calls through the table.
 */
#include "tests/platform/sound/support.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace sound_test {
namespace {

// F is deduced from the Api member passed in, so the looked-up address takes that entry point's
// type. A missing name stores null and answers false.
template <class F>
bool resolve(void* handle, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  return *out != nullptr;
}

}  // namespace

const char* source_name(Source s) {
  switch (s) {
    case Source::kLinked: return "Linked";
    case Source::kModuleFile: return "ModuleFile";
    case Source::kModuleMemory: return "ModuleMemory";
  }
  return "?";
}

// An early return leaves ok_ false, and whatever was opened by then stays in handle_ or memfd_ for
// the destructor.
Library::Library(Source source) {
  if (source == Source::kLinked) {
    api_ = Api{FSOUND_Init, FSOUND_Close, FSOUND_GetError, FSOUND_SetOutput,
               FSOUND_SetBufferSize, FSOUND_SetPan, FSOUND_Stream_Open, FSOUND_Stream_Close,
               FSOUND_Stream_Play, FSOUND_Stream_Stop, FSOUND_Stream_SetTime,
               FSOUND_Stream_GetTime};
    ok_ = true;
    return;
  }
  const char* path = std::getenv("QB_SOUND_MODULE");
  if (!path) return;
  if (source == Source::kModuleFile) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  } else {
    std::vector<unsigned char> bytes = read_file(path);
    memfd_ = memfd_create("fmod.dll", MFD_CLOEXEC);
    // An empty vector means that the module file could not be read or held nothing. A short write
    // counts as failure too, since half a module must not be loaded.
    if (memfd_ < 0 || bytes.empty() ||
        write(memfd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      return;
    }
    // dlopen wants a path, and this one names the memory file through its open descriptor.
    std::string fd_path = "/proc/self/fd/" + std::to_string(memfd_);
    handle_ = dlopen(fd_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle_) return;
  // Stops at the first missing name; the pointers after it stay null.
  ok_ = resolve(handle_, "FSOUND_Init", &api_.init) &&
        resolve(handle_, "FSOUND_Close", &api_.close) &&
        resolve(handle_, "FSOUND_GetError", &api_.get_error) &&
        resolve(handle_, "FSOUND_SetOutput", &api_.set_output) &&
        resolve(handle_, "FSOUND_SetBufferSize", &api_.set_buffer_size) &&
        resolve(handle_, "FSOUND_SetPan", &api_.set_pan) &&
        resolve(handle_, "FSOUND_Stream_Open", &api_.open) &&
        resolve(handle_, "FSOUND_Stream_Close", &api_.stream_close) &&
        resolve(handle_, "FSOUND_Stream_Play", &api_.play) &&
        resolve(handle_, "FSOUND_Stream_Stop", &api_.stop) &&
        resolve(handle_, "FSOUND_Stream_SetTime", &api_.set_time) &&
        resolve(handle_, "FSOUND_Stream_GetTime", &api_.get_time);
}

// After this the function pointers of a module are dangling, so the Library must outlive each use
// of its Api.
Library::~Library() {
  if (handle_) dlclose(handle_);
  if (memfd_ >= 0) close(memfd_);
}

// Falls back to the current directory. An empty name gives the folder itself with a trailing
// slash.
std::string fixture(const char* name) {
  const char* dir = std::getenv("QB_SOUND_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace sound_test
