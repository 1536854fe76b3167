#include "engine/io/file_loader.h"

#include <fcntl.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kWindowSize = 64 * 1024;

uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

FileLoaderC::FileLoaderC(ClassRegistryC* registry) : registry_(registry) {}

FileLoaderC::~FileLoaderC() {
  if (fd_ >= 0) ::close(fd_);
}

int FileLoaderC::open(const char* path, const char* magic, int magic_length) {
  if (is_open() || !path || magic_length < 0) return 3;
  // Regular files only: a directory or a pipe opens fine and fails only later.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 3;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 3;
  }
  fd_ = fd;
  if (!window_) window_.reset(new uint8_t[kWindowSize]);
  window_length_ = 0;
  at_file_end_ = false;
  position_ = 0;
  if (!check_magic(magic, magic_length)) {
    close();
    return 6;
  }
  file_size_ = st.st_size;
  data_end_ = file_size_;
  end_position_ = file_size_;
  state_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}

int FileLoaderC::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  window_length_ = 0;
  block_ = nullptr;
  block_size_ = 0;
  position_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}

bool FileLoaderC::check_magic(const char* magic, int magic_length) {
  if (magic_length > 0 && !magic) return false;
  uint8_t part[64];
  for (int done = 0; done < magic_length;) {
    uint32_t n = uint32_t(std::min<int>(magic_length - done, sizeof part));
    if (fetch(part, n) != n || std::memcmp(part, magic + done, n) != 0) return false;
    done += int(n);
  }
  return true;
}

uint32_t FileLoaderC::fetch(void* buffer, uint32_t size) {
  if (fd_ >= 0) return fetch_file(static_cast<uint8_t*>(buffer), size);
  uint32_t got = 0;
  if (block_) {
    int64_t left = std::max<int64_t>(0, block_size_ - position_);
    got = uint32_t(std::min<int64_t>(size, left));
    if (got) std::memcpy(buffer, block_ + position_, got);
  }
  position_ += got;
  return got;
}

uint32_t FileLoaderC::fetch_file(uint8_t* out, uint32_t size) {
  uint32_t got = 0;
  while (got < size) {
    int64_t offset = position_ - window_start_;
    if (offset >= 0 && offset < int64_t(window_length_)) {
      uint32_t take = uint32_t(std::min<int64_t>(size - got, window_length_ - offset));
      std::memcpy(out + got, window_.get() + offset, take);
      got += take;
      position_ += take;
      continue;
    }
    bool direct = size - got >= kWindowSize;
    uint8_t* target = direct ? out + got : window_.get();
    size_t want = direct ? size - got : kWindowSize;
    ssize_t n = pread(fd_, target, want, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      at_file_end_ = true;
      break;
    }
    if (direct) {
      got += uint32_t(n);
      position_ += n;
    } else {
      window_start_ = position_;
      window_length_ = uint32_t(n);
    }
  }
  return got;
}

int FileLoaderC::fail(int code) {
  state_ = code;
  fast_end_ = INT64_MIN;
  return code;
}

void FileLoaderC::refresh_window() {
  fast_end_ = INT64_MIN;
  if (fd_ < 0 || window_length_ == 0 || position_ < window_start_) return;
  fast_bytes_ = window_.get();
  fast_start_ = window_start_;
  fast_end_ = std::min(chunks_.back().end, window_start_ + int64_t(window_length_));
}

inline int FileLoaderC::enter_chunk(const uint8_t* header, int64_t limit) {
  const uint32_t size = load_u32(header + 8);
  if (size < kHeaderSize) return fail(5);
  const int64_t end = position_ + (size - kHeaderSize);
  // limit is the enclosing chunk's end, which lies inside the data, or the
  // end of the data itself.
  if (end > limit) return fail(5);
  chunks_.push_back({load_u32(header), load_u32(header + 4), size - kHeaderSize, end, 0});
  refresh_fast();
  return 0;
}

int FileLoaderC::open_chunk() {
  if (state_) return state_;
  const bool nested = !chunks_.empty();
  const int64_t limit = nested ? chunks_.back().end : data_end_;
  if (block_) {
    // The memory reader's way in, which every composition object's load
    // takes by the hundred: the header is read where it lies.
    if (nested && position_ >= limit) return 1;
    if (position_ >= block_size_ - 1) return 2;
    if (limit - position_ < kHeaderSize) return fail(5);
    const uint8_t* header = block_ + position_;
    position_ += kHeaderSize;
    return enter_chunk(header, limit);
  }
  if (fd_ < 0) return 3;
  if (nested && position_ >= limit) return 1;
  if (at_file_end_) return 2;
  if (nested && limit - position_ < kHeaderSize) return fail(5);
  uint8_t header[kHeaderSize];
  if (fetch(header, kHeaderSize) != kHeaderSize) return fail(5);
  return enter_chunk(header, limit);
}

uint32_t FileLoaderC::get_chunk_id() { return chunks_.empty() ? 0 : chunks_.back().id; }

uint32_t FileLoaderC::get_chunk_version() { return chunks_.empty() ? 0 : chunks_.back().version; }

uint32_t FileLoaderC::get_chunk_size() { return chunks_.empty() ? 0 : chunks_.back().data_size; }

int FileLoaderC::get_depth() { return int(chunks_.size()); }

int FileLoaderC::pop_chunk() { return leave_chunk(); }

inline int FileLoaderC::leave_chunk() {
  if (int r = guard(true)) return r;
  // Reads never pass the chunk's end, so this seek only goes forward.
  if (!seek_to(chunks_.back().end)) return fail(5);
  chunks_.pop_back();
  refresh_fast();
  return 0;
}

int FileLoaderC::close_chunk() {
  if (int r = leave_chunk()) return r;
  if (position_ >= end_position_) {
    state_ = 1;
    fast_end_ = INT64_MIN;
  }
  return 0;
}

namespace {

// size bytes, n <= size <= 2n, as two copies of n bytes that overlap in the middle.
template <uint32_t n>
[[gnu::always_inline]] inline void copy_pair(uint8_t* out, const uint8_t* from, uint32_t size) {
  uint8_t head[n], tail[n];
  std::memcpy(head, from, n);
  std::memcpy(tail, from + size - n, n);
  std::memcpy(out, head, n);
  std::memcpy(out + size - n, tail, n);
}

// The few bytes of a field or record without a library call.
[[gnu::always_inline]] inline void copy_field(void* to, const uint8_t* from, uint32_t size) {
  uint8_t* out = static_cast<uint8_t*>(to);
  if (size <= 8) {
    if (size >= 4) copy_pair<4>(out, from, size);
    else if (size >= 2) copy_pair<2>(out, from, size);
    else if (size == 1) *out = *from;
  } else if (size <= 16) {
    copy_pair<8>(out, from, size);
  } else if (size <= 32) {
    copy_pair<16>(out, from, size);
  } else if (size <= 64) {
    copy_pair<32>(out, from, size);
  } else {
    std::memcpy(out, from, size);
  }
}

}  // namespace

inline int FileLoaderC::take(void* buffer, uint32_t size) {
  // The usual field: inside the innermost chunk and already in memory.
  if (fits_fast(size) && buffer) {
    copy_field(buffer, fast_bytes(), size);
    position_ += size;
    return 0;
  }
  return read_elsewhere(buffer, size);
}

int FileLoaderC::read(void* buffer, uint32_t size) { return take(buffer, size); }

int FileLoaderC::read_elsewhere(void* buffer, uint32_t size) {
  int code = read_field(buffer, size);
  // The file's window may have moved.
  if (code == 0) refresh_fast();
  // Loads that ignore a failed read then see zeros, never stale or unset bytes.
  if (code && buffer && size) std::memset(buffer, 0, size);
  return code;
}

int FileLoaderC::read_field(void* buffer, uint32_t size) {
  if (int r = guard(true)) return r;
  if (size == 0) return 0;
  // Past the chunk's end the bytes belong to the next chunk: refuse them.
  if (!buffer || chunks_.back().end - position_ < int64_t(size)) return fail(5);
  if (fetch(buffer, size) != size) return fail(5);
  return 0;
}

int FileLoaderC::read_string(char* buffer, uint32_t capacity) {
  // Whatever happens the caller's buffer holds a string.
  if (buffer && capacity) buffer[0] = 0;
  uint8_t length_bytes[2];
  if (int r = take(length_bytes, 2)) return r;
  uint32_t length = uint32_t(length_bytes[0]) | uint32_t(length_bytes[1]) << 8;
  if (!buffer || length >= capacity) return fail(5);
  if (int r = take(buffer, length)) {
    buffer[0] = 0;
    return r;
  }
  buffer[length] = 0;
  return 0;
}

int FileLoaderC::get_state() { return state_; }

void FileLoaderC::add_patch(FileHandleC** address, int file_index) {
  patches_.push_back({file_index, address});
}

int FileLoaderC::get_patch_count() { return int(patches_.size()); }

FileHandleC** FileLoaderC::get_patch_address(int i) {
  if (i < 0 || i >= get_patch_count()) return nullptr;
  return patches_[size_t(i)].address;
}

int FileLoaderC::get_patch_index(int i) {
  if (i < 0 || i >= get_patch_count()) return -1;
  return patches_[size_t(i)].file_index;
}

ClassRegistryC* FileLoaderC::get_registry() { return registry_; }

int FileLoaderC::get_message_count() { return int(messages_.size()); }

const char* FileLoaderC::get_message(int i) {
  if (i < 0 || i >= get_message_count()) return nullptr;
  return messages_[size_t(i)].c_str();
}

void FileLoaderC::add_message(const char* text) { messages_.emplace_back(text ? text : ""); }

int64_t FileLoaderC::get_file_size() { return file_size_; }

int64_t FileLoaderC::tell() { return fd_ >= 0 ? position_ : 0; }

MemoryLoaderC::MemoryLoaderC(ClassRegistryC* registry) : FileLoaderC(registry) {}

MemoryLoaderC::~MemoryLoaderC() {}

int MemoryLoaderC::open_memory(const void* data, int64_t size, const char* magic,
                               int magic_length) {
  if (is_open() || !data || size < 0 || magic_length < 0) return 3;
  block_ = static_cast<const uint8_t*>(data);
  block_size_ = size;
  position_ = 0;
  if (!check_magic(magic, magic_length)) {
    close();
    return 6;
  }
  data_end_ = size;
  end_position_ = size - 1;
  fast_bytes_ = block_;
  fast_start_ = 0;
  state_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}
