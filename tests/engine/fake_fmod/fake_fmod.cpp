// A stand-in sound module for binding tests: every entry point does nothing;
// OMIT_<name> leaves that one out.
#include "platform/sound/fsound.h"

extern "C" {
#ifndef OMIT_FSOUND_Stream_Close
// Each definition has its own #ifndef, so a build with OMIT_FSOUND_Stream_Close defined lacks this
// one symbol and keeps the others.
signed char FSOUND_Stream_Close(SoundStream*) { return 1; }
#endif
#ifndef OMIT_FSOUND_Stream_Open
// Opening yields no stream, although GetError answers 0 and Init reports success, so nothing can
// be played through this module.
SoundStream* FSOUND_Stream_Open(const char*, unsigned int, int, int) { return nullptr; }
#endif
#ifndef OMIT_FSOUND_GetError
int FSOUND_GetError(void) { return 0; }
#endif
#ifndef OMIT_FSOUND_Init
signed char FSOUND_Init(int, int, unsigned int) { return 1; }
#endif
#ifndef OMIT_FSOUND_Close
void FSOUND_Close(void) {}
#endif
#ifndef OMIT_FSOUND_SetOutput
signed char FSOUND_SetOutput(int) { return 1; }
#endif
#ifndef OMIT_FSOUND_Stream_Play
int FSOUND_Stream_Play(int, SoundStream*) { return 0; }
#endif
#ifndef OMIT_FSOUND_Stream_SetTime
signed char FSOUND_Stream_SetTime(SoundStream*, int) { return 1; }
#endif
#ifndef OMIT_FSOUND_Stream_GetTime
// The play position stays at 0, so a loop waiting for it to advance would not end.
int FSOUND_Stream_GetTime(SoundStream*) { return 0; }
#endif
#ifndef OMIT_FSOUND_Stream_Stop
signed char FSOUND_Stream_Stop(SoundStream*) { return 1; }
#endif
#ifndef OMIT_FSOUND_SetPan
signed char FSOUND_SetPan(int, int) { return 1; }
#endif
#ifndef OMIT_FSOUND_SetBufferSize
signed char FSOUND_SetBufferSize(int) { return 1; }
#endif
}
