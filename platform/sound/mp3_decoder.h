// MP3 decoding for the sound module: libmpg123 reads through our own reader
// over a memory block or a file descriptor and always yields 44.1 kHz
// interleaved stereo 16-bit frames (mono doubled, other rates resampled).
// After the data ends, or at data that no longer decodes, it yields silence.
// One thread at a time; the decoder owns its block and its descriptor.
#pragma once
#include <cstdint>

struct mpg123_handle_struct;

namespace platform::sound {

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // two 16-bit samples

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;
  ~Mp3Decoder();

  // Takes the block (freed with ::operator delete) and reads bytes
  // [offset, size). Answers a module error code, 0 on success.
  int open_memory(unsigned char* block, uint64_t size, uint64_t offset);
  // Takes the descriptor; reads from offset, at most limit bytes (0: to the end).
  int open_fd(int fd, uint64_t offset, uint64_t limit);

  // Fills out with frames frames: decoded ones first, then silence.
  // Answers how many were decoded.
  uint32_t read(int16_t* out, uint32_t frames);
  // Moves to the given frame; at or past the end the decoder yields silence.
  void seek(uint64_t frame);
  bool ended() const { return ended_; }

  struct Source {
    const unsigned char* data = nullptr;  // memory block, or null for fd
    int fd = -1;
    uint64_t start = 0;  // first byte
    uint64_t size = 0;   // bytes from start; UINT64_MAX: to the end of the file
    uint64_t pos = 0;    // relative to start
    bool failed = false;
  };

 private:
  int open_source();

  Source source_;
  unsigned char* block_ = nullptr;
  mpg123_handle_struct* handle_ = nullptr;
  bool ended_ = false;
};

}  // namespace platform::sound
