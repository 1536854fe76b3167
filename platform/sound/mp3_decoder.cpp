#include "platform/sound/mp3_decoder.h"

#include <mpg123.h>
#include <unistd.h>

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
