#include "engine/player/sound_binding.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/module.h"

namespace {

struct FmodApi {
  decltype(&FSOUND_Stream_Close) stream_close;
  decltype(&FSOUND_Stream_Open) stream_open;
  decltype(&FSOUND_GetError) get_error;
  decltype(&FSOUND_Init) init;
  decltype(&FSOUND_Close) close;
  decltype(&FSOUND_SetOutput) set_output;
  decltype(&FSOUND_Stream_Play) stream_play;
  decltype(&FSOUND_Stream_SetTime) stream_set_time;
  decltype(&FSOUND_Stream_GetTime) stream_get_time;
  decltype(&FSOUND_Stream_Stop) stream_stop;
  decltype(&FSOUND_SetPan) set_pan;
  decltype(&FSOUND_SetBufferSize) set_buffer_size;
};

FmodApi g_fmod{};

// Looks the decorated name up first; ELF modules carry only the plain one.
template <class F>
bool resolve(platform::Module* module, const char* decorated, const char* plain, F* out) {
  void* address = platform::get_module_export(module, decorated);
  if (!address) address = platform::get_module_export(module, plain);
  *out = reinterpret_cast<F>(address);
  return address != nullptr;
}

bool bind(platform::Module* module) {
  FmodApi& f = g_fmod;
  // Every name is looked up, in this order, even after one is missing.
  bool found = true;
  found &= resolve(module, "_FSOUND_Stream_Close@4", "FSOUND_Stream_Close", &f.stream_close);
  found &= resolve(module, "_FSOUND_Stream_Open@16", "FSOUND_Stream_Open", &f.stream_open);
  found &= resolve(module, "_FSOUND_GetError@0", "FSOUND_GetError", &f.get_error);
  found &= resolve(module, "_FSOUND_Init@12", "FSOUND_Init", &f.init);
  found &= resolve(module, "_FSOUND_Close@0", "FSOUND_Close", &f.close);
  resolve(module, "_FSOUND_SetOutput@4", "FSOUND_SetOutput", &f.set_output);
  found &= resolve(module, "_FSOUND_Stream_Play@8", "FSOUND_Stream_Play", &f.stream_play);
  found &= resolve(module, "_FSOUND_Stream_SetTime@8", "FSOUND_Stream_SetTime", &f.stream_set_time);
  found &= resolve(module, "_FSOUND_Stream_GetTime@4", "FSOUND_Stream_GetTime", &f.stream_get_time);
  found &= resolve(module, "_FSOUND_Stream_Stop@4", "FSOUND_Stream_Stop", &f.stream_stop);
  found &= resolve(module, "_FSOUND_SetPan@8", "FSOUND_SetPan", &f.set_pan);
  resolve(module, "_FSOUND_SetBufferSize@4", "FSOUND_SetBufferSize", &f.set_buffer_size);
  return found;
}

const char* const kErrorTexts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Tried to use an advanced EAX2 command on a non EAX2 enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 20, "codes 0 to 19");

void append_to_trace_file(const char* text, size_t length) {
  std::string path = trace_file_path();
  if (path.empty() || !platform::make_private_folder(path.substr(0, path.rfind('/')))) return;
  const int fd = platform::open_private_file(path, platform::PrivateOpen::Append, nullptr);
  if (fd < 0) return;
  platform::write_all(fd, text, length);
  platform::close_file(fd);
}

// Lines wait here and go to the file a block at a time: one open and write
// per block instead of per clock read.
constexpr size_t kTraceBlock = size_t(64) << 10;

std::string& pending_trace() {
  static std::string* pending = [] {
    auto* text = new std::string;
    text->reserve(kTraceBlock + 512);
    // A normal exit writes what is left.
    std::atexit(flush_trace);
    return text;
  }();
  return *pending;
}

// A play's trace starts anew once the file has passed the limit; the old one
// is kept as stubs.txt.1, replacing an older copy. Where that name cannot be
// replaced (a folder holds it), the old trace is dropped instead, so the file
// stays bounded. What the last play left waiting is written first, so it is
// counted and kept with it.
void rotate_trace_file() {
  flush_trace();
  std::string path = trace_file_path();
  if (path.empty() || !platform::make_private_folder(path.substr(0, path.rfind('/')))) return;
  uint64_t size = 0;
  const int fd = platform::open_private_file(path, platform::PrivateOpen::Rewrite, &size);
  if (fd < 0) return;
  if (size > kTraceFileLimit && rename(path.c_str(), (path + ".1").c_str()) != 0 && !platform::empty_file(fd))
    platform::debug_output("cannot start the trace file anew\n");
  platform::close_file(fd);
}

void trace_result(int result) { trace_printf(" = %d\n", result); }

}  // namespace

bool bind_fmod(platform::Module* module) { return bind(module); }

bool bind_fmod_from_memory(platform::Module* module) { return bind(module); }

const char* fmod_error_text(int code) {
  return code >= 0 && code < 20 ? kErrorTexts[code] : "Unknown error";
}

std::string trace_file_path() {
  const std::string folder = platform::user_state_folder();
  return folder.empty() ? "" : folder + "/quenbrath/stubs.txt";
}

void flush_trace() {
  std::string& pending = pending_trace();
  if (pending.empty()) return;
  append_to_trace_file(pending.data(), pending.size());
  pending.clear();
}

void trace_printf(const char* format, ...) {
  // Formatted once into room on the stack, which every call line and result
  // fits; a longer text is formatted again into a heap buffer of its size.
  char room[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(room, sizeof room, format, args);
  char* text = nullptr;
  if (length >= 0 && size_t(length) < sizeof room) {
    text = room;
  } else if (length >= 0 && (text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)))) {
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  }
  va_end(again);
  va_end(args);
  if (!text) return;
  platform::debug_output(text);
  std::string& pending = pending_trace();
  pending.append(text, static_cast<size_t>(length));
  if (pending.size() >= kTraceBlock) flush_trace();
  if (text != room) std::free(text);
}

signed char trace_FSOUND_Stream_Close(SoundStream* stream) {
  trace_printf("Called: FSOUND_Stream_Close(%p)", static_cast<void*>(stream));
  signed char r = g_fmod.stream_close ? g_fmod.stream_close(stream) : 0;
  trace_result(r);
  return r;
}

SoundStream* trace_FSOUND_Stream_Open(const char* name_or_data, unsigned int mode, int length) {
  trace_printf("Called: FSOUND_Stream_OpenFile(%p, %d, %d)",
               static_cast<const void*>(name_or_data), static_cast<int>(mode), length);
  SoundStream* r = g_fmod.stream_open ? g_fmod.stream_open(name_or_data, mode, 0, length) : nullptr;
  trace_printf(" = %p\n", static_cast<void*>(r));
  return r;
}

int trace_FSOUND_GetError() {
  trace_printf("Called: FSOUND_GetError()");
  int r = g_fmod.get_error ? g_fmod.get_error() : 0;
  trace_result(r);
  return r;
}

signed char trace_FSOUND_Init(int mixrate, int channels, unsigned int flags) {
  rotate_trace_file();
  trace_printf("Called: FSOUND_Init(%d, %d, %d)", mixrate, channels, static_cast<int>(flags));
  signed char r = g_fmod.init ? g_fmod.init(mixrate, channels, flags) : 0;
  trace_result(r);
  return r;
}

void trace_FSOUND_Close() {
  // A whole line: the call has no result to finish it.
  trace_printf("Called: FSOUND_Close()\n");
  // The play's end (also when a signal ends it): nothing waits past it.
  flush_trace();
  if (g_fmod.close) g_fmod.close();
}

int trace_FSOUND_Stream_Play(int channel, SoundStream* stream) {
  trace_printf("Called: FSOUND_Stream_Play(%d, %p)", channel, static_cast<void*>(stream));
  int r = g_fmod.stream_play ? g_fmod.stream_play(channel, stream) : -1;
  trace_result(r);
  return r;
}

signed char trace_FSOUND_Stream_SetTime(SoundStream* stream, int ms) {
  trace_printf("Called: FSOUND_Stream_SetTime(%p, %d)", static_cast<void*>(stream), ms);
  signed char r = g_fmod.stream_set_time ? g_fmod.stream_set_time(stream, ms) : 0;
  trace_result(r);
  return r;
}

int trace_FSOUND_Stream_GetTime(SoundStream* stream) {
  trace_printf("Called: FSOUND_Stream_GetTime(%p)", static_cast<void*>(stream));
  int r = g_fmod.stream_get_time ? g_fmod.stream_get_time(stream) : 0;
  trace_result(r);
  return r;
}

signed char trace_FSOUND_Stream_Stop(SoundStream* stream) {
  trace_printf("Called: FSOUND_Stream_Stop(%p)", static_cast<void*>(stream));
  signed char r = g_fmod.stream_stop ? g_fmod.stream_stop(stream) : 0;
  trace_result(r);
  return r;
}

signed char trace_FSOUND_SetPan(int channel, int pan) {
  trace_printf("Called: FSOUND_Stream_SetPan(%d, %d)", channel, pan);
  signed char r = g_fmod.set_pan ? g_fmod.set_pan(channel, pan) : 0;
  trace_result(r);
  return r;
}
