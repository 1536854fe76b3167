#include "platform/sound/mp3_decoder.h"

#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/sound/fsound.h"

namespace platform::sound {
namespace {

ssize_t source_read(void* handle, void* buffer, size_t bytes) {
  auto* s = static_cast<Mp3Decoder::Source*>(handle);
  uint64_t left = s->size - s->pos;
  if (bytes > left) bytes = static_cast<size_t>(left);
  if (bytes == 0) return 0;
  if (s->data) {
    std::memcpy(buffer, s->data + s->start + s->pos, bytes);
    s->pos += bytes;
    return static_cast<ssize_t>(bytes);
  }
  for (;;) {
    ssize_t got = ::pread(s->fd, buffer, bytes, static_cast<off_t>(s->start + s->pos));
    if (got >= 0) {
      s->pos += static_cast<uint64_t>(got);
      return got;
    }
    if (errno != EINTR) {
      s->failed = true;
      return -1;
    }
  }
}

off_t source_seek(void* handle, off_t offset, int whence) {
  auto* s = static_cast<Mp3Decoder::Source*>(handle);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(s->pos);
  } else if (whence == SEEK_END) {
    if (s->size == UINT64_MAX) {
      off_t end = ::lseek(s->fd, 0, SEEK_END);
      if (end < 0) return -1;
      base = end - static_cast<int64_t>(s->start);
    } else {
      base = static_cast<int64_t>(s->size);
    }
  } else if (whence != SEEK_SET) {
    return -1;
  }
  int64_t target = base + offset;
  if (target < 0) return -1;
  s->pos = static_cast<uint64_t>(target);
  if (s->pos > s->size) s->pos = s->size;
  return static_cast<off_t>(s->pos);
}

// Up to n bytes at offset of the source, without moving its position.
size_t source_peek(const Mp3Decoder::Source& s, uint64_t offset, unsigned char* out, size_t n) {
  if (offset >= s.size) return 0;
  if (n > s.size - offset) n = static_cast<size_t>(s.size - offset);
  if (s.data) {
    std::memcpy(out, s.data + s.start + offset, n);
    return n;
  }
  for (;;) {
    ssize_t got = ::pread(s.fd, out, n, static_cast<off_t>(s.start + offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes the source really holds.
uint64_t source_length(const Mp3Decoder::Source& s) {
  if (s.data) return s.size;
  struct stat st;
  if (::fstat(s.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < s.start) return 0;
  return std::min<uint64_t>(s.size, static_cast<uint64_t>(st.st_size) - s.start);
}

bool is_layer3_header(const unsigned char* h) {
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) == 1 &&
         (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

constexpr uint64_t kHeaderSearch = 64 * 1024;  // bytes searched for the first frame
constexpr uint64_t kSmallestFrame = 24;        // layer III at 8 kbit/s and 24 kHz

// Whether every Info (or Xing) header behind a frame header in the searched
// bytes could describe a stream of length bytes. libmpg123 believes the
// counts and table of the first frame it accepts: a frame count of 2^32 - 1
// alone keeps it busy for most of a minute. That frame need not be the first
// header found, which libmpg123 may pass over, so none of them may lie.
bool info_frame_is_possible(const Mp3Decoder::Source& s, uint64_t length) {
  uint64_t at = 0;
  unsigned char head[10];
  for (int tags = 0; tags < 16 && source_peek(s, at, head, 10) == 10 && std::memcmp(head, "ID3", 3) == 0; ++tags) {
    const uint64_t body = uint64_t(head[6] & 0x7F) << 21 | uint64_t(head[7] & 0x7F) << 14 |
                          uint64_t(head[8] & 0x7F) << 7 | uint64_t(head[9] & 0x7F);
    at += 10 + body + ((head[5] & 0x10) ? 10 : 0);
  }
  unsigned char window[4096 + 3];
  for (uint64_t base = at; base < at + kHeaderSearch; base += 4096) {
    const size_t got = source_peek(s, base, window, sizeof window);
    if (got < 4) return true;
    for (size_t i = 0; i + 4 <= got; ++i) {
      if (!is_layer3_header(window + i)) continue;
      const unsigned char* h = window + i;
      const bool mpeg1 = ((h[1] >> 3) & 3) == 3;
      const bool mono = (h[3] >> 6) == 3;
      const uint64_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
      const uint64_t frame = base + i;
      unsigned char info[8 + 8 + 100];
      for (uint64_t skip : {side, side + 2}) {  // with and without the CRC
        const size_t n = source_peek(s, frame + 4 + skip, info, sizeof info);
        if (n < 8 || (std::memcmp(info, "Xing", 4) != 0 && std::memcmp(info, "Info", 4) != 0)) continue;
        const uint32_t flags = be32(info + 4);
        size_t field = 8;
        if (flags & 1) {
          if (n < field + 4) return false;
          const uint64_t frames = be32(info + field);
          if (frames == 0 || frames > length / kSmallestFrame) return false;
          field += 4;
        }
        if (flags & 2) {
          if (n < field + 4) return false;
          const uint64_t bytes = be32(info + field);
          if (bytes > length || bytes < kSmallestFrame) return false;
          field += 4;
        }
        if (flags & 4) {
          if (n < field + 100) return false;
          for (size_t k = 1; k < 100; ++k)
            if (info[field + k] < info[field + k - 1]) return false;
        }
        break;
      }
    }
  }
  return true;
}

int code_of_mpg123(int err) {
  return err == MPG123_OUT_OF_MEM ? SOUND_ERR_MEMORY : SOUND_ERR_NOT_MP3;
}

}  // namespace

Mp3Decoder::~Mp3Decoder() {
  if (handle_) {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }
  if (source_.fd >= 0) ::close(source_.fd);
  ::operator delete(block_);
}

int Mp3Decoder::open_memory(unsigned char* block, uint64_t size, uint64_t offset) {
  block_ = block;
  source_.data = block;
  source_.start = offset < size ? offset : size;
  source_.size = size - source_.start;
  return open_source();
}

int Mp3Decoder::open_fd(int fd, uint64_t offset, uint64_t limit) {
  source_.fd = fd;
  source_.start = offset;
  source_.size = limit ? limit : UINT64_MAX;
  return open_source();
}

int Mp3Decoder::open_source() {
  int err = MPG123_OK;
  handle_ = mpg123_new(nullptr, &err);
  if (!handle_) return code_of_mpg123(err);
  // One fixed output format: the device's. Quiet, so corrupt data does not
  // fill standard error.
  mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  // An Info header that cannot be true is read as an ordinary frame, so
  // length and seeking come from the frames themselves.
  if (!info_frame_is_possible(source_, source_length(source_)))
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
  mpg123_param(handle_, MPG123_FORCE_RATE, kRate, 0);
  mpg123_format_none(handle_);
  mpg123_format(handle_, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_replace_reader_handle(handle_, source_read, source_seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle_, &source_) != MPG123_OK) {
    return source_.failed ? SOUND_ERR_READ : code_of_mpg123(mpg123_errcode(handle_));
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
    return source_.failed ? SOUND_ERR_READ : code_of_mpg123(mpg123_errcode(handle_));
  }
  // Strict while looking for the first frame, so that other data is refused;
  // past it, damaged stretches of any length are skipped.
  mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0);
  return SOUND_OK;
}

uint32_t Mp3Decoder::read(int16_t* out, uint32_t frames) {
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  size_t want = static_cast<size_t>(frames) * kFrameBytes;
  size_t got = 0;
  // A decoder that stops making progress counts as ended, so the audio
  // thread can never spin on bad data.
  int idle = 0;
  while (got < want && !ended_) {
    size_t done = 0;
    int r = mpg123_read(handle_, bytes + got, want - got, &done);
    got += done;
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
      idle = done ? 0 : idle + 1;
      if (idle > 8) ended_ = true;
    } else {
      ended_ = true;  // MPG123_DONE, or an error: the rest is silence
    }
  }
  got -= got % kFrameBytes;
  std::memset(bytes + got, 0, want - got);
  return static_cast<uint32_t>(got / kFrameBytes);
}

void Mp3Decoder::seek(uint64_t frame) {
  off_t length = mpg123_length(handle_);
  if (length >= 0 && frame >= static_cast<uint64_t>(length)) {
    ended_ = true;
    return;
  }
  ended_ = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0;
}

}  // namespace platform::sound
