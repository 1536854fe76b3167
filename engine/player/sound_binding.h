// The binding to the sound module ("fmod.dll"): its twelve entry points,
// resolved into process-wide pointers, and one trace step per call the player
// makes. Each step writes its call line and its result line to the debugger
// output and adds them to stubs.txt in the user's state folder
// ($XDG_STATE_HOME/quenbrath/, else ~/.local/state/quenbrath/), mode 0600 in
// a 0700 folder. A play's trace starts with Init; when the file has passed
// kTraceFileLimit by then it is moved to stubs.txt.1 and a new one begins.
// Lines reach the file in blocks: when a block fills, at Init (before the
// limit is checked), at Close and at exit.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sound/fsound.h"

namespace platform {
struct Module;
}

// Resolve the twelve entry points of a module loaded from disk, or mapped from
// memory; true when the ten the player calls were found. A module freed
// afterwards leaves the pointers dangling until the next bind.
bool bind_fmod(platform::Module* module);
bool bind_fmod_from_memory(platform::Module* module);

// The text shown for a library error code; "Unknown error" outside 0 to 19.
const char* fmod_error_text(int code);

// The trace steps: call line, the call, result line. An entry point that is
// not bound is not called and the step answers 0 (-1 for Play, null for Open).
signed char trace_FSOUND_Stream_Close(SoundStream* stream);
// Passes offset 0.
SoundStream* trace_FSOUND_Stream_Open(const char* name_or_data, unsigned int mode, int length);
int trace_FSOUND_GetError();
signed char trace_FSOUND_Init(int mixrate, int channels, unsigned int flags);
void trace_FSOUND_Close();
int trace_FSOUND_Stream_Play(int channel, SoundStream* stream);
signed char trace_FSOUND_Stream_SetTime(SoundStream* stream, int ms);
int trace_FSOUND_Stream_GetTime(SoundStream* stream);
signed char trace_FSOUND_Stream_Stop(SoundStream* stream);
signed char trace_FSOUND_SetPan(int channel, int pan);

// Formats the text, sends it to the debugger output at once and queues it for
// the trace file.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends the queued lines to the trace file (opened per block, never through
// a link; dropped when it cannot be opened).
void flush_trace();

constexpr uint64_t kTraceFileLimit = uint64_t(4) << 20;

// The trace file's path, empty when there is no usable home folder.
std::string trace_file_path();
