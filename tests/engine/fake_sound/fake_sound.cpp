// A sound module for the player's tests: a stream that plays nothing and a
// play position that moves by a set step on every GetTime, so a test decides
// which times the main loop sees. fake_sound_setup sets it up before a run;
// fake_sound_on_play names a function called when a stream starts playing
// (the benchmarks time the first frame from there), fake_sound_on_time one
// called at each GetTime with its answer (before each frame of the loop).
#include "platform/sound/fsound.h"

namespace {

int init_ok = 1;
int open_ok = 1;
int position = 0;
int step = 0;
int error = 0;
int stream_token = 0;
void (*on_play)() = nullptr;
void (*on_time)(int) = nullptr;

SoundStream* the_stream() { return reinterpret_cast<SoundStream*>(&stream_token); }

}  // namespace

extern "C" {

// init_ok 0 makes Init fail with error 3; open_ok 0 makes every open fail.
// GetTime answers first_ms, then first_ms + step_ms, and so on.
SOUND_EXPORT void fake_sound_setup(int init_ok_value, int open_ok_value, int first_ms, int step_ms) {
  init_ok = init_ok_value;
  open_ok = open_ok_value;
  position = first_ms;
  step = step_ms;
  error = 0;
}

SOUND_EXPORT void fake_sound_on_play(void (*played)()) { on_play = played; }
SOUND_EXPORT void fake_sound_on_time(void (*asked)(int)) { on_time = asked; }

signed char FSOUND_Stream_Close(SoundStream* stream) { return stream == the_stream(); }
SoundStream* FSOUND_Stream_Open(const char*, unsigned int, int, int) {
  if (open_ok) return the_stream();
  error = SOUND_ERR_NO_FILE;
  return nullptr;
}
int FSOUND_GetError(void) { return error; }
signed char FSOUND_Init(int, int, unsigned int) {
  if (init_ok) return 1;
  error = SOUND_ERR_NO_DEVICE;
  return 0;
}
void FSOUND_Close(void) {}
signed char FSOUND_SetOutput(int) { return 1; }
int FSOUND_Stream_Play(int, SoundStream* stream) {
  if (stream != the_stream()) return -1;
  if (on_play) on_play();
  return 0;
}
signed char FSOUND_Stream_SetTime(SoundStream*, int) { return 1; }
int FSOUND_Stream_GetTime(SoundStream*) {
  const int now = position;
  position += step;
  if (on_time) on_time(now);
  return now;
}
signed char FSOUND_Stream_Stop(SoundStream*) { return 1; }
signed char FSOUND_SetPan(int, int) { return 1; }
signed char FSOUND_SetBufferSize(int) { return 1; }
}
