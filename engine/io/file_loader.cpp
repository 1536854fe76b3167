/*
 * Reads nested chunks from a file or a memory block. A public read goes through take, which copies
 * bytes already at hand; otherwise read_field checks the chunk's bounds and fetch gets the bytes
 * from the block or through the file window. position_ is shared by both sources, and fast_end_
 * limits the quick copies, so it must be refreshed whenever the state, the open chunks or the
 * window change. A source must be opened first, and chunks are left in the reverse order of
 * entering.
 */
#include "engine/io/file_loader.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace {

// Also the threshold from which a file read bypasses the window.
constexpr uint32_t kWindowSize = 64 * 1024;

}  // namespace

FileLoaderC::FileLoaderC(ClassRegistryC* registry) : registry_(registry) {}

FileLoaderC::~FileLoaderC() {
  platform::close_file(fd_);
}

int FileLoaderC::open(const char* path, const char* magic, int magic_length) {
  if (is_open() || !path || magic_length < 0) return 3;
  // Regular files only: a directory or a pipe opens fine and fails only later.
  uint64_t size = 0;
  const int fd = platform::open_regular_for_reading(path, &size);
  if (fd < 0) return 3;
  fd_ = fd;
  if (!window_) window_.reset(new uint8_t[kWindowSize]);
  window_length_ = 0;
  at_file_end_ = false;
  position_ = 0;
  // Runs before the remaining fields are set, as fetch needs only the descriptor, the window and
  // the position. On a mismatch close makes the loader ready for another open.
  if (!check_magic(magic, magic_length)) {
    close();
    return 6;
  }
  file_size_ = int64_t(size);
  data_end_ = file_size_;
  end_position_ = file_size_;
  // close leaves the sticky state alone, so a reused loader is cleared here. Recorded patches and
  // messages stay.
  state_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}

int FileLoaderC::close() {
  platform::close_file(fd_);
  fd_ = -1;
  window_length_ = 0;
  block_ = nullptr;
  block_size_ = 0;
  position_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}

// Compares in pieces of up to 64 bytes, so a magic of 100 takes one of 64 and one of 36. A length
// of 0 matches anything.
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

// Knows nothing of chunks: callers check those bounds. A short source gives a short count, so at
// position 90 of a 100-byte block a request for 20 copies 10.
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
    // With 100 bytes wanted and 40 left in the window, the other 60 come from a refill, copied in
    // the next round. If 65536 or more are still wanted, they go straight to the caller and the
    // window keeps its old, still valid bytes.
    bool direct = size - got >= kWindowSize;
    uint8_t* target = direct ? out + got : window_.get();
    size_t want = direct ? size - got : kWindowSize;
    ssize_t n = pread(fd_, target, want, position_);
    if (n < 0 && errno == EINTR) continue;
    // A read error counts as the end of the file; the short count tells the caller.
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

// Needs an open chunk, since it takes the innermost one's end. With a window over 1000 to 66535
// and a chunk ending at 1500, fast_end_ becomes 1500, so quick reads stop at the chunk.
void FileLoaderC::refresh_window() {
  fast_end_ = INT64_MIN;
  if (fd_ < 0 || window_length_ == 0 || position_ < window_start_) return;
  fast_bytes_ = window_.get();
  fast_start_ = window_start_;
  fast_end_ = std::min(chunks_.back().end, window_start_ + int64_t(window_length_));
}

int FileLoaderC::open_chunk() {
  if (state_) return state_;
  if (block_) return open_block_chunk();
  if (fd_ < 0) return 3;
  const bool nested = !chunks_.empty();
  const int64_t limit = nested ? chunks_.back().end : data_end_;
  // The normal end of a parent's children, so 1 is answered without setting the state.
  if (nested && position_ >= limit) return 1;
  if (at_file_end_) return 2;
  // Leftover bytes too few for a header, such as 5, are an error and not an end.
  if (nested && limit - position_ < kHeaderSize) return fail(5);
  uint8_t header[kHeaderSize];
  if (fetch(header, kHeaderSize) != kHeaderSize) return fail(5);
  return enter_chunk(header, limit);
}

uint32_t FileLoaderC::get_chunk_id() { return chunk_id(); }

uint32_t FileLoaderC::get_chunk_version() { return chunk_version(); }

uint32_t FileLoaderC::get_chunk_size() { return chunk_size(); }

int FileLoaderC::get_depth() { return int(chunks_.size()); }

int FileLoaderC::pop_chunk() { return leave_chunk(); }

inline int FileLoaderC::leave_chunk() {
  if (int r = guard(true)) return r;
  // Reads never pass the chunk's end, so this seek only goes forward.
  if (!seek_to(chunks_.back().end)) return fail(5);
  chunks_.pop_back();
  // The parent's end now bounds the quick reads.
  refresh_fast();
  return 0;
}

int FileLoaderC::close_chunk() {
  if (int r = leave_chunk()) return r;
  if (position_ >= end_position_) {
    // Being sticky, this makes the next open_chunk answer 1, which for_each_chunk takes as a
    // normal end. It can be set on leaving a nested chunk that ends with the document; the
    // enclosing loops then end the same way.
    state_ = 1;
    fast_end_ = INT64_MIN;
  }
  return 0;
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
  // Comes before the buffer check, so an empty read succeeds even with a null buffer.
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
  // Low byte first: the bytes 5 and 1 give 5 + 256 = 261.
  uint32_t length = uint32_t(length_bytes[0]) | uint32_t(length_bytes[1]) << 8;
  // Equality is refused too, as the terminator needs a byte: a capacity of 256 holds at most 255
  // characters.
  if (!buffer || length >= capacity) return fail(5);
  if (int r = take(buffer, length)) {
    buffer[0] = 0;
    return r;
  }
  buffer[length] = 0;
  return 0;
}

int FileLoaderC::get_state() { return state_; }

// Only the address is kept, so the handle it points to must stay in place until it is patched or
// the patch is dropped.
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

// The block is read in place, not copied, so it must outlive its use by the loader.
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
  // Seeks stop at size - 1, so the end must lie there to be reached. In a 100-byte block a last
  // chunk may end at 100, as data_end_ allows; leaving it puts the position at 99, which sets
  // state 1.
  end_position_ = size - 1;
  // Set once for the whole block; from here on only fast_end_ changes.
  fast_bytes_ = block_;
  fast_start_ = 0;
  state_ = 0;
  chunks_.clear();
  refresh_fast();
  return 0;
}
