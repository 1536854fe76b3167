// The sound module's twelve C entry points, as the player calls them through
// the binding: MP3 streams from memory or from a file, played on one SDL audio
// device at 44.1 kHz, 16-bit stereo. Every call records an error code (0 on
// success) that FSOUND_GetError answers. Calls come from one thread; the audio
// callback decodes on SDL's own thread.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SOUND_EXPORT __attribute__((visibility("default")))

// Opaque stream handle; the module checks every handle it is given.
typedef struct SoundStream SoundStream;

// Mode bit: the pointer is a memory block of `length` bytes, not a file name.
#define SOUND_MODE_MEMORY 0x8000u
// Channel argument of FSOUND_Stream_Play: any free channel.
#define SOUND_ANY_CHANNEL (-1)
// Pan value: the stereo as recorded.
#define SOUND_PAN_AS_RECORDED (-1)

// Error codes answered by FSOUND_GetError.
enum {
  SOUND_OK = 0,
  SOUND_ERR_ALREADY_INIT = 1,
  SOUND_ERR_NOT_INIT = 2,
  SOUND_ERR_NO_DEVICE = 3,
  SOUND_ERR_NO_FILE = 9,
  SOUND_ERR_NOT_MP3 = 10,
  SOUND_ERR_READ = 11,
  SOUND_ERR_MEMORY = 12,
  SOUND_ERR_PARAM = 14,
  SOUND_ERR_NO_CHANNEL = 17,
};

// Closes the stream (stopping it first) and frees it.
SOUND_EXPORT signed char FSOUND_Stream_Close(SoundStream* stream);
// Opens an MP3 stream from a file name, or from a memory block when mode has
// SOUND_MODE_MEMORY (the block is copied). offset: first byte of the data;
// for a file, length > 0 limits how many bytes are read. Null on failure.
SOUND_EXPORT SoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned int mode,
                                                int offset, int length);
SOUND_EXPORT int FSOUND_GetError(void);
// Starts SDL audio (falling back to SDL's dummy driver); channels is the
// number of channels streams can play on.
SOUND_EXPORT signed char FSOUND_Init(int mixrate, int channels, unsigned int flags);
// Closes the device, frees every stream and quits SDL's audio subsystem only.
SOUND_EXPORT void FSOUND_Close(void);
// Accepted before Init and otherwise ignored: the output is always SDL's.
SOUND_EXPORT signed char FSOUND_SetOutput(int output_type);
// Plays the stream on the channel (SOUND_ANY_CHANNEL: the first free one) from its
// position; answers the channel or -1.
SOUND_EXPORT int FSOUND_Stream_Play(int channel, SoundStream* stream);
// Moves the decoder and the play position to ms.
SOUND_EXPORT signed char FSOUND_Stream_SetTime(SoundStream* stream, int ms);
// Milliseconds heard so far: smooth between audio callbacks, never
// decreasing except through SetTime, still advancing after the data ends.
SOUND_EXPORT int FSOUND_Stream_GetTime(SoundStream* stream);
// Stops the stream and frees its channel; its position stays where it was.
SOUND_EXPORT signed char FSOUND_Stream_Stop(SoundStream* stream);
// pan: SOUND_PAN_AS_RECORDED, or 0 (left) to 255 (right), on a playing channel.
SOUND_EXPORT signed char FSOUND_SetPan(int channel, int pan);
// Device buffer length in milliseconds; only before Init.
SOUND_EXPORT signed char FSOUND_SetBufferSize(int ms);

#ifdef __cplusplus
}
#endif
