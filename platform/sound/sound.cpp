#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/sound/fsound.h"
#include "platform/sound/mp3_decoder.h"
#include "platform/sound/sound.h"

namespace {

using platform::sound::kFrameBytes;
using platform::sound::kRate;

constexpr int kMaxChannels = 1024;
constexpr uint32_t kDefaultBufferFrames = 1024;

std::atomic<bool> g_fail_device{false};
std::atomic<int> g_alloc_countdown{-1};
std::atomic<bool> g_test_pulls{false};
std::atomic<int64_t> g_test_clock_ns{-1};

void* allocate(size_t bytes) {
  int n = g_alloc_countdown.load();
  while (n >= 0 && !g_alloc_countdown.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 0) return nullptr;
  return ::operator new(bytes ? bytes : 1, std::nothrow);
}

template <class T>
T* make() {
  void* p = allocate(sizeof(T));
  return p ? new (p) T() : nullptr;
}

template <class T>
void destroy(T* p) {
  if (!p) return;
  p->~T();
  ::operator delete(p);
}

int64_t now_ns() {
  if (int64_t t = g_test_clock_ns.load(); t >= 0) return t;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t frames_to_us(uint64_t frames) {
  return static_cast<int64_t>(frames * 1000000 / kRate);
}

// What has been heard of a stream: a base position plus the time since it
// was stamped, at most span, and never below a floor (the position the stream
// started from, while what it was handed is still queued ahead of the
// speaker). Written under the device lock by the audio callback and the
// controls, read lock-free (a sequence lock).
class HeardClock {
 public:
  void set(int64_t base_us, int64_t stamp_ns, int64_t span_us, bool running) {
    set(base_us, stamp_ns, span_us, running, base_us);
  }
  void set(int64_t base_us, int64_t stamp_ns, int64_t span_us, bool running, int64_t floor_us) {
    uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    base_us_.store(base_us, std::memory_order_relaxed);
    stamp_ns_.store(stamp_ns, std::memory_order_relaxed);
    span_us_.store(span_us, std::memory_order_relaxed);
    floor_us_.store(floor_us, std::memory_order_relaxed);
    running_.store(running, std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
  }

  int64_t at(int64_t now) const {
    for (;;) {
      uint32_t s1 = seq_.load(std::memory_order_acquire);
      int64_t base = base_us_.load(std::memory_order_relaxed);
      int64_t stamp = stamp_ns_.load(std::memory_order_relaxed);
      int64_t span = span_us_.load(std::memory_order_relaxed);
      int64_t floor = floor_us_.load(std::memory_order_relaxed);
      bool running = running_.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((s1 & 1) || seq_.load(std::memory_order_relaxed) != s1) continue;
      if (!running) return std::max(floor, base);
      int64_t since = std::max<int64_t>(0, (now - stamp) / 1000);
      return std::max(floor, base + std::min(since, span));
    }
  }

 private:
  std::atomic<uint32_t> seq_{0};
  std::atomic<int64_t> base_us_{0};
  std::atomic<int64_t> stamp_ns_{0};
  std::atomic<int64_t> span_us_{0};
  std::atomic<int64_t> floor_us_{0};
  std::atomic<bool> running_{false};
};

struct Channel {
  SoundStream* stream = nullptr;  // under the device lock
  std::atomic<int> pan{SOUND_PAN_AS_RECORDED};
};

std::atomic<int> g_error{SOUND_OK};

template <class R>
R fail(int code, R result) {
  g_error.store(code);
  return result;
}

template <class R>
R ok(R result) {
  g_error.store(SOUND_OK);
  return result;
}

}  // namespace

struct SoundStream {
  platform::sound::Mp3Decoder decoder;
  HeardClock clock;
  std::atomic<int64_t> reported_us{0};  // the largest position answered so far
  uint64_t delivered = 0;               // frames decoded for the device; device lock
  uint64_t first = 0;                   // the frame it last started playing from; device lock
  int channel = -1;                     // device lock
  SoundStream* next = nullptr;
};

namespace {

struct Device {
  bool initialised = false;
  SDL_AudioDeviceID id = 0;
  int channel_count = 0;
  Channel* channels = nullptr;
  int32_t* mix = nullptr;
  int16_t* scratch = nullptr;
  uint32_t chunk = 0;  // frames mixed at a time
  SoundStream* streams = nullptr;
  uint32_t obtained = 0;  // frames of SDL's device buffer
  // SDL's dummy driver has no clock of its own and its thread runs late on a
  // busy machine: there positions run with the monotonic clock from Play on,
  // and the callbacks keep the decoders in step.
  bool paced_by_clock = false;
};

Device g_device;
uint32_t g_buffer_frames = kDefaultBufferFrames;

bool known(const SoundStream* s) {
  if (!s) return false;
  for (SoundStream* p = g_device.streams; p; p = p->next) {
    if (p == s) return true;
  }
  return false;
}

// The position answered to callers: never below what was answered before.
int64_t heard(SoundStream* s, int64_t now) {
  int64_t p = s->clock.at(now);
  int64_t prev = s->reported_us.load();
  while (p > prev && !s->reported_us.compare_exchange_weak(prev, p)) {
  }
  return std::max(p, prev);
}

// Device lock held: takes the stream off its channel, freezing its position.
void halt(SoundStream* s, int64_t now) {
  if (s->channel < 0) return;
  s->clock.set(heard(s, now), now, 0, false);
  g_device.channels[s->channel].stream = nullptr;
  s->channel = -1;
}

void halt_locking(SoundStream* s) {
  SDL_LockAudioDevice(g_device.id);
  halt(s, now_ns());
  SDL_UnlockAudioDevice(g_device.id);
}

// What a call on a stream fails with, or SOUND_OK.
int check_stream(const SoundStream* s) {
  if (!g_device.initialised) return SOUND_ERR_NOT_INIT;
  return known(s) ? SOUND_OK : SOUND_ERR_PARAM;
}

constexpr uint64_t kMaxCatchUp = kRate;  // frames dropped in one callback at most
constexpr int64_t kUnbounded = INT64_MAX / 4;

// The span a position may run ahead of its base before the next callback.
int64_t free_span() { return g_device.paced_by_clock ? kUnbounded : 0; }

// Decodes and drops frames the clock has already passed.
void catch_up(SoundStream* s, int64_t now) {
  uint64_t due = static_cast<uint64_t>(s->clock.at(now)) * kRate / 1000000;
  if (due <= s->delivered) return;
  for (uint64_t skip = std::min(due - s->delivered, kMaxCatchUp); skip > 0;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(skip, g_device.chunk));
    s->decoder.read(g_device.scratch, n);
    s->delivered += n;
    skip -= n;
  }
}

void SDLCALL audio_callback(void*, Uint8* out, int len) {
  Device& d = g_device;
  uint32_t frames = static_cast<uint32_t>(len) / kFrameBytes;
  int64_t now = now_ns();
  for (int c = 0; c < d.channel_count; ++c) {
    SoundStream* s = d.channels[c].stream;
    if (!s) continue;
    if (d.paced_by_clock) {
      catch_up(s, now);
    } else {
      // What was handed over before this buffer, less SDL's buffer still
      // queued ahead of the speaker, is being heard now; until the next
      // callback it moves on by at most this buffer.
      s->clock.set(frames_to_us(s->delivered) - frames_to_us(d.obtained), now,
                   frames_to_us(frames), true, frames_to_us(s->first));
    }
  }
  auto* dst = reinterpret_cast<int16_t*>(out);
  for (uint32_t done = 0; done < frames;) {
    uint32_t n = std::min(frames - done, d.chunk);
    std::fill(d.mix, d.mix + 2 * n, 0);
    for (int c = 0; c < d.channel_count; ++c) {
      SoundStream* s = d.channels[c].stream;
      if (!s) continue;
      s->decoder.read(d.scratch, n);
      platform::sound::apply_pan(d.scratch, n, d.channels[c].pan.load(std::memory_order_relaxed));
      for (uint32_t i = 0; i < 2 * n; ++i) d.mix[i] += d.scratch[i];
    }
    for (uint32_t i = 0; i < 2 * n; ++i) {
      dst[2 * done + i] = static_cast<int16_t>(std::clamp(d.mix[i], -32768, 32767));
    }
    done += n;
  }
  for (int c = 0; c < d.channel_count; ++c) {
    if (SoundStream* s = d.channels[c].stream) s->delivered += frames;
  }
}

bool driver_is_dummy() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && std::strcmp(driver, "dummy") == 0;
}

SDL_AudioDeviceID open_device(uint32_t* obtained) {
  if (g_fail_device.load()) return 0;
  uint32_t frames = g_buffer_frames;
  // The dummy driver sleeps whole milliseconds per buffer: a multiple of
  // 441 frames (10 ms) makes that sleep exact.
  if (driver_is_dummy()) frames = std::max<uint32_t>(441, frames / 441 * 441);
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(frames);
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to the device's format itself.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  *obtained = have.samples;
  return id;
}

// ALSA's library prints a screenful of errors of its own when no card
// answers; SDL loads it at run time, so it is reached the same way.
extern "C" void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_errors() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  static const bool done = [] {
    // Kept loaded: the handler must stay set while SDL uses the library.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return false;
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(quiet_alsa_error);
    return true;
  }();
  (void)done;
}

bool told_silent = false;

SDL_AudioDeviceID start_audio(uint32_t* obtained) {
  silence_alsa_errors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    if (SDL_AudioDeviceID id = open_device(obtained)) return id;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // SDL's dummy driver consumes samples in real time, so the play position
  // still runs the clock without any sound card.
  if (!told_silent) {
    told_silent = true;
    std::fputs("No audio device was found: the music plays silently.\n", stderr);
  }
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (started != 0) return 0;
  SDL_AudioDeviceID id = open_device(obtained);
  if (!id) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return id;
}

void free_buffers(Device& d) {
  if (d.channels) {
    for (int c = 0; c < d.channel_count; ++c) d.channels[c].~Channel();
    ::operator delete(d.channels);
  }
  ::operator delete(d.mix);
  ::operator delete(d.scratch);
  d.channels = nullptr;
  d.mix = nullptr;
  d.scratch = nullptr;
}

int open_file(const char* name, int* fd_out) {
  // Checked before opening and again on the open descriptor: a device, a
  // directory or a FIFO is never read, and the open cannot block.
  struct stat st;
  if (::stat(name, &st) != 0) {
    return (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? SOUND_ERR_NO_FILE
                                                                         : SOUND_ERR_READ;
  }
  if (!S_ISREG(st.st_mode)) return SOUND_ERR_READ;
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? SOUND_ERR_NO_FILE : SOUND_ERR_READ;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return SOUND_ERR_READ;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *fd_out = fd;
  return SOUND_OK;
}

}  // namespace

namespace platform::sound {

void apply_pan(int16_t* frames, uint32_t count, int pan) {
  if (pan < 0) return;
  int left = std::min(255, 2 * (255 - pan));
  int right = std::min(255, 2 * pan);
  for (uint32_t i = 0; i < count; ++i) {
    frames[2 * i] = static_cast<int16_t>(frames[2 * i] * left / 255);
    frames[2 * i + 1] = static_cast<int16_t>(frames[2 * i + 1] * right / 255);
  }
}

namespace test_hooks {
void fail_device_open(bool on) { g_fail_device.store(on); }
void fail_allocation_after(int successes) { g_alloc_countdown.store(successes); }
void forget_silent_notice() { told_silent = false; }
void pull_buffers_myself(bool on) { g_test_pulls.store(on); }
void set_clock_ns(int64_t ns) { g_test_clock_ns.store(ns); }
uint32_t obtained_frames() { return g_device.obtained; }
void pull(int16_t* out) {
  audio_callback(nullptr, reinterpret_cast<Uint8*>(out),
                 static_cast<int>(g_device.obtained * kFrameBytes));
}
}  // namespace test_hooks

}  // namespace platform::sound

extern "C" {

signed char FSOUND_Init(int mixrate, int channels, unsigned int) {
  Device& d = g_device;
  if (d.initialised) return fail(SOUND_ERR_ALREADY_INIT, 0);
  if (mixrate <= 0 || channels < 1 || channels > kMaxChannels) return fail(SOUND_ERR_PARAM, 0);
  uint32_t chunk = g_buffer_frames;
  auto* slots = static_cast<Channel*>(allocate(sizeof(Channel) * channels));
  if (slots) {
    for (int c = 0; c < channels; ++c) new (&slots[c]) Channel();
  }
  d.channels = slots;
  d.channel_count = slots ? channels : 0;
  d.mix = static_cast<int32_t*>(allocate(sizeof(int32_t) * 2 * chunk));
  d.scratch = static_cast<int16_t*>(allocate(kFrameBytes * chunk));
  if (!d.channels || !d.mix || !d.scratch) {
    free_buffers(d);
    d = Device{};
    return fail(SOUND_ERR_MEMORY, 0);
  }
  d.chunk = chunk;
  d.id = start_audio(&d.obtained);
  if (!d.id) {
    free_buffers(d);
    d = Device{};
    return fail(SOUND_ERR_NO_DEVICE, 0);
  }
  d.initialised = true;
  if (g_test_pulls.load()) return ok(1);  // the device stays paused: the test pulls
  d.paced_by_clock = driver_is_dummy();
  SDL_PauseAudioDevice(d.id, 0);
  return ok(1);
}

void FSOUND_Close(void) {
  Device& d = g_device;
  if (!d.initialised) {
    g_error.store(SOUND_ERR_NOT_INIT);
    return;
  }
  SDL_CloseAudioDevice(d.id);  // returns once the callback has finished
  for (SoundStream* s = d.streams; s;) {
    SoundStream* next = s->next;
    destroy(s);
    s = next;
  }
  free_buffers(d);
  d = Device{};
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_error.store(SOUND_OK);
}

int FSOUND_GetError(void) { return g_error.load(); }

signed char FSOUND_SetOutput(int) {
  if (g_device.initialised) return fail(SOUND_ERR_ALREADY_INIT, 0);
  return ok(1);
}

signed char FSOUND_SetBufferSize(int ms) {
  if (g_device.initialised) return fail(SOUND_ERR_ALREADY_INIT, 0);
  if (ms < 1 || ms > 1000) return fail(SOUND_ERR_PARAM, 0);
  g_buffer_frames = std::max<uint32_t>(64, static_cast<uint32_t>(ms) * kRate / 1000);
  return ok(1);
}

SoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned int mode, int offset,
                                int length) {
  if (!g_device.initialised) return fail(SOUND_ERR_NOT_INIT, nullptr);
  bool memory = (mode & SOUND_MODE_MEMORY) != 0;
  if (!name_or_data || offset < 0 || length < 0 || (memory && offset > length)) {
    return fail(SOUND_ERR_PARAM, nullptr);
  }
  SoundStream* s = make<SoundStream>();
  if (!s) return fail(SOUND_ERR_MEMORY, nullptr);
  int code = SOUND_OK;
  if (memory) {
    // A copy, so the caller may free its block while the stream plays.
    unsigned char* block = nullptr;
    if (length > 0) {
      block = static_cast<unsigned char*>(allocate(static_cast<size_t>(length)));
      if (block) std::memcpy(block, name_or_data, static_cast<size_t>(length));
    }
    code = (length > 0 && !block)
               ? SOUND_ERR_MEMORY
               : s->decoder.open_memory(block, static_cast<uint64_t>(length),
                                        static_cast<uint64_t>(offset));
  } else {
    int fd = -1;
    code = open_file(name_or_data, &fd);
    if (code == SOUND_OK) {
      code = s->decoder.open_fd(fd, static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
    }
  }
  if (code != SOUND_OK) {
    destroy(s);
    return fail(code, nullptr);
  }
  s->next = g_device.streams;
  g_device.streams = s;
  return ok(s);
}

signed char FSOUND_Stream_Close(SoundStream* stream) {
  if (int code = check_stream(stream)) return fail(code, 0);
  halt_locking(stream);
  for (SoundStream** p = &g_device.streams; *p; p = &(*p)->next) {
    if (*p == stream) {
      *p = stream->next;
      break;
    }
  }
  destroy(stream);
  return ok(1);
}

int FSOUND_Stream_Play(int channel, SoundStream* stream) {
  Device& d = g_device;
  if (int code = check_stream(stream)) return fail(code, -1);
  if (channel < -1 || channel >= d.channel_count) return fail(SOUND_ERR_PARAM, -1);
  SDL_LockAudioDevice(d.id);
  int64_t now = now_ns();
  int ch = channel;
  if (ch == SOUND_ANY_CHANNEL) {
    ch = stream->channel;
    for (int c = 0; ch < 0 && c < d.channel_count; ++c) {
      if (!d.channels[c].stream) ch = c;
    }
  }
  if (ch < 0) {
    SDL_UnlockAudioDevice(d.id);
    return fail(SOUND_ERR_NO_CHANNEL, -1);
  }
  if (stream->channel != ch) {
    bool was_playing = stream->channel >= 0;
    if (was_playing) d.channels[stream->channel].stream = nullptr;
    if (SoundStream* other = d.channels[ch].stream) halt(other, now);
    d.channels[ch].stream = stream;
    d.channels[ch].pan.store(SOUND_PAN_AS_RECORDED);
    stream->channel = ch;
    if (!was_playing) {
      stream->first = stream->delivered;
      int64_t base = std::max(frames_to_us(stream->delivered), stream->reported_us.load());
      stream->clock.set(base, now, free_span(), true);
    }
  }
  SDL_UnlockAudioDevice(d.id);
  return ok(ch);
}

signed char FSOUND_Stream_Stop(SoundStream* stream) {
  if (int code = check_stream(stream)) return fail(code, 0);
  halt_locking(stream);
  return ok(1);
}

signed char FSOUND_Stream_SetTime(SoundStream* stream, int ms) {
  Device& d = g_device;
  if (int code = check_stream(stream)) return fail(code, 0);
  if (ms < 0) return fail(SOUND_ERR_PARAM, 0);
  // Rounded up, so that the position answered afterwards is ms itself.
  uint64_t frame = (static_cast<uint64_t>(ms) * kRate + 999) / 1000;
  SDL_LockAudioDevice(d.id);
  stream->decoder.seek(frame);
  stream->delivered = frame;
  stream->first = frame;
  int64_t base = frames_to_us(frame);
  stream->clock.set(base, now_ns(), free_span(), stream->channel >= 0);
  stream->reported_us.store(base);
  SDL_UnlockAudioDevice(d.id);
  return ok(1);
}

int FSOUND_Stream_GetTime(SoundStream* stream) {
  if (int code = check_stream(stream)) return fail(code, 0);
  return ok(static_cast<int>(heard(stream, now_ns()) / 1000));
}

signed char FSOUND_SetPan(int channel, int pan) {
  Device& d = g_device;
  if (!d.initialised) return fail(SOUND_ERR_NOT_INIT, 0);
  if (channel < 0 || channel >= d.channel_count || pan < -1 || pan > 255) {
    return fail(SOUND_ERR_PARAM, 0);
  }
  // Only a channel that Play handed out; it keeps no stream after Stop.
  SDL_LockAudioDevice(d.id);
  bool playing = d.channels[channel].stream != nullptr;
  if (playing) d.channels[channel].pan.store(pan);
  SDL_UnlockAudioDevice(d.id);
  return playing ? ok(1) : fail(SOUND_ERR_PARAM, 0);
}

}  // extern "C"
