// Chunk reader of compositions: a magic, then nested chunks of a 12-byte
// header {u32 ID, u32 version, u32 size (header included)} and their data.
// Every object's load operation receives one. The reader is bounded: a chunk
// that claims less than its header, runs past its parent or past the data, or
// a field read past the innermost chunk ends the load with 5.
// Once the sticky state is set every chunk and read operation answers it
// without touching the data. The order of the virtual operations is the
// binary interface with plug-in modules; add nothing in between.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class ClassRegistryC;
class FileHandleC;

class FileLoaderC {
 public:
  // The registry is not owned; loads create objects by class ID through it.
  explicit FileLoaderC(ClassRegistryC* registry);
  FileLoaderC(const FileLoaderC&) = delete;
  FileLoaderC& operator=(const FileLoaderC&) = delete;

  // Closes the file.
  virtual ~FileLoaderC();
  // 0 with the position after the magic; 3 when already open or the path is
  // no readable regular file; 6 (file closed) when the first bytes differ.
  virtual int open(const char* path, const char* magic, int magic_length);
  // Closes the file (or forgets the block) and drops the open chunks; 0.
  virtual int close();
  // Enters the next chunk: 0; 1 at the end of the innermost chunk; 2 at the
  // end of the data; 3 with nothing open; 5 for a header cut short or a size
  // below 12, past the enclosing chunk or past the data (state set).
  virtual int open_chunk();
  // The innermost open chunk's ID, version and data size (size - 12); 0 when none.
  virtual uint32_t get_chunk_id();
  virtual uint32_t get_chunk_version();
  virtual uint32_t get_chunk_size();
  virtual int get_depth();
  // Seeks to the innermost chunk's end and leaves it; 3 without one.
  virtual int pop_chunk();
  // pop_chunk, then state 1 once the end of the data is reached; 0.
  virtual int close_chunk();
  // Exactly size bytes from the innermost chunk; 5 (state set) when the chunk
  // or the data hold fewer. A failed read leaves zeros in the buffer.
  virtual int read(void* buffer, uint32_t size);
  // A stored string (u16 length, characters) with a terminating zero. capacity
  // is the buffer's size in bytes, terminator included; a stored length of
  // capacity or more answers 5 (state set). Any failure leaves an empty string.
  virtual int read_string(char* buffer, uint32_t capacity);
  virtual int get_state();
  // A file-index reference, resolved to a file handle once the document is read.
  virtual void add_patch(FileHandleC** address, int file_index);
  virtual int get_patch_count();
  // Null, or -1, for an index out of range.
  virtual FileHandleC** get_patch_address(int i);
  virtual int get_patch_index(int i);
  virtual ClassRegistryC* get_registry();
  virtual int get_message_count();
  // Null for an index out of range; valid while the reader lives.
  virtual const char* get_message(int i);
  // Keeps a copy of the text.
  virtual void add_message(const char* text);
  // Measured by open; 0 for a memory block.
  virtual int64_t get_file_size();
  // The file position; 0 without a file.
  virtual int64_t tell();

  // The chunk loop's steps (for_each_chunk): open_chunk and close_chunk, and
  // the innermost chunk's ID, version and size, with the memory reader's usual case
  // done in line, for a composition's load takes these by the thousand.
  // Each answers exactly what the operation of its name answers.
  int next_chunk() {
    if (block_ && !state_) return open_block_chunk();
    return open_chunk();
  }
  int end_chunk() {
    if (block_ && !state_ && !chunks_.empty()) return close_block_chunk();
    return close_chunk();
  }
  // read: the usual field, inside the innermost chunk and already in memory,
  // is copied in line.
  int take(void* buffer, uint32_t size) {
    if (fits_fast(size) && buffer) {
      copy_field(buffer, fast_bytes(), size);
      position_ += size;
      return 0;
    }
    return read_elsewhere(buffer, size);
  }
  // Not virtual, so the binary interface stays as it is. The next size bytes
  // of the innermost chunk where they already lie in memory (a memory block,
  // or the file reader's window), the position moved past them as read
  // would; null, with nothing moved, when they are elsewhere, outside the
  // chunk or the state is set: the caller reads them instead. The bytes stay
  // valid until the next operation of the reader.
  const uint8_t* view(uint32_t size) {
    if (!fits_fast(size)) return nullptr;
    const uint8_t* bytes = fast_bytes();
    position_ += size;
    return bytes;
  }
  // Not virtual either. The next chunk of the innermost one where it lies
  // whole in memory and is of that ID and version: its data, data_size set.
  // Null when the chunk is anything else, is cut short, claims less than its
  // header, runs past the innermost chunk or the bytes at hand, or would end
  // the document when left: the caller then takes the usual steps, which
  // answer it. Nothing moves; pass_chunk, next, leaves the chunk where
  // next_chunk, reads inside it and end_chunk would leave the reader.
  const uint8_t* peek_chunk(uint32_t id, uint32_t version, uint32_t* data_size) const {
    if (!fits_fast(kHeaderSize) || at_file_end_) return nullptr;
    const uint8_t* header = fast_bytes();
    const uint32_t size = load_u32(header + 8);
    if (load_u32(header) != id || load_u32(header + 4) != version || size < kHeaderSize) return nullptr;
    // The bytes at hand end at or before the innermost chunk's end.
    if (!fits_fast(size) || position_ + int64_t(size) >= end_position_) return nullptr;
    *data_size = size - kHeaderSize;
    return header + kHeaderSize;
  }
  // After peek_chunk answered data_size, with no operation in between.
  void pass_chunk(uint32_t data_size) { position_ += kHeaderSize + data_size; }
  // Not virtual either. Forgets the patches recorded from the count-th on: a
  // load that fails frees the objects they point into, while the document
  // may still be read on and patched.
  void drop_patches_from(int count) {
    if (count >= 0 && size_t(count) < patches_.size()) patches_.resize(size_t(count));
  }
  uint32_t chunk_id() const { return chunks_.empty() ? 0 : chunks_.back().id; }
  uint32_t chunk_version() const { return chunks_.empty() ? 0 : chunks_.back().version; }
  uint32_t chunk_size() const { return chunks_.empty() ? 0 : chunks_.back().data_size; }

 protected:
  struct ChunkS {
    uint32_t id;
    uint32_t version;
    uint32_t data_size;
    int64_t end;  // position after the header plus data_size
    uint8_t flag;
  };

  bool is_open() const { return fd_ >= 0 || block_ != nullptr; }
  // Reads that end at or before fast_end_ are copies from memory; see refresh_fast.
  bool fits_fast(uint32_t size) const { return position_ + int64_t(size) <= fast_end_; }
  const uint8_t* fast_bytes() const { return fast_bytes_ + (position_ - fast_start_); }
  // Follows every change of the state, the open chunks or the file's window:
  // the bytes of the innermost chunk that lie in memory from the position on
  // may be read straight away, none while the state is set or no chunk is open.
  void refresh_fast() {
    if (state_ || chunks_.empty()) fast_end_ = INT64_MIN;
    else if (block_) fast_end_ = std::min(chunks_.back().end, block_size_);
    else refresh_window();
  }
  // refresh_fast of the file reader: the part of the chunk in the window.
  void refresh_window();
  // Compares the first magic_length bytes; true when equal.
  bool check_magic(const char* magic, int magic_length);
  // Raw reads and seeks on the file or block; the count of bytes taken.
  uint32_t fetch(void* buffer, uint32_t size);
  uint32_t fetch_file(uint8_t* out, uint32_t size);
  // The block's positions are clamped to 0 .. size - 1; a file's cannot go
  // below 0.
  bool seek_to(int64_t position) {
    if (block_) {
      position_ = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, block_size_ - 1));
      return true;
    }
    if (position < 0) return false;
    position_ = position;
    at_file_end_ = false;
    return true;
  }
  // size bytes, n <= size <= 2n, as two copies of n bytes that overlap in the middle.
  template <uint32_t n>
  [[gnu::always_inline]] static void copy_pair(uint8_t* out, const uint8_t* from, uint32_t size) {
    uint8_t head[n], tail[n];
    std::memcpy(head, from, n);
    std::memcpy(tail, from + size - n, n);
    std::memcpy(out, head, n);
    std::memcpy(out + size - n, tail, n);
  }
  // The few bytes of a field or record without a library call.
  [[gnu::always_inline]] static void copy_field(void* to, const uint8_t* from, uint32_t size) {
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
  int read_field(void* buffer, uint32_t size);
  // take when the field is not simply in memory, or fails; kept out of line
  // so that the usual read stays short.
  [[gnu::noinline]] int read_elsewhere(void* buffer, uint32_t size);
  static constexpr uint32_t kHeaderSize = 12;
  static uint32_t load_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Checks the header's size against limit (the end of the enclosing chunk
  // or of the data) and pushes the chunk; the position is after the header.
  int enter_chunk(const uint8_t* header, int64_t limit) {
    const uint32_t size = load_u32(header + 8);
    if (size < kHeaderSize) return fail(5);
    const int64_t end = position_ + (size - kHeaderSize);
    // limit is the enclosing chunk's end, which lies inside the data, or the
    // end of the data itself.
    if (end > limit) return fail(5);
    chunks_.push_back({load_u32(header), load_u32(header + 4), size - kHeaderSize, end, 0});
    // refresh_fast, knowing a chunk is open and the state clear.
    if (block_) fast_end_ = std::min(end, block_size_);
    else refresh_window();
    return 0;
  }
  // open_chunk of the memory reader with the state clear: the header is read
  // where it lies.
  int open_block_chunk() {
    const bool nested = !chunks_.empty();
    const int64_t limit = nested ? chunks_.back().end : data_end_;
    if (nested && position_ >= limit) return 1;
    if (position_ >= block_size_ - 1) return 2;
    if (limit - position_ < kHeaderSize) return fail(5);
    const uint8_t* header = block_ + position_;
    position_ += kHeaderSize;
    return enter_chunk(header, limit);
  }
  // close_chunk of the memory reader with the state clear and a chunk open.
  int close_block_chunk() {
    // Reads never pass the chunk's end, so this only goes forward; as
    // seek_to, but an end is never negative.
    position_ = std::min(chunks_.back().end, std::max<int64_t>(0, block_size_ - 1));
    chunks_.pop_back();
    fast_end_ = chunks_.empty() ? INT64_MIN : std::min(chunks_.back().end, block_size_);
    if (position_ >= end_position_) {
      state_ = 1;
      fast_end_ = INT64_MIN;
    }
    return 0;
  }
  // pop_chunk without the virtual call: the shared part of both leaving operations.
  int leave_chunk();
  // Sets the sticky state and answers it.
  int fail(int code) {
    state_ = code;
    fast_end_ = INT64_MIN;
    return code;
  }
  // The common guard of the chunk operations: the state, or 3 without a
  // source (or without an open chunk when one is needed); 0 to go on.
  int guard(bool need_chunk) const {
    if (state_) return state_;
    if (!is_open()) return 3;
    if (need_chunk && chunks_.empty()) return 3;
    return 0;
  }

  // The file is read through a window of its own: field reads of a few bytes
  // are memory copies, large reads go straight into the caller's buffer.
  int fd_ = -1;
  std::unique_ptr<uint8_t[]> window_;
  int64_t window_start_ = 0;
  uint32_t window_length_ = 0;
  bool at_file_end_ = false;  // a read came up short; cleared by a seek
  // The bytes at positions fast_start_ .. fast_end_ - 1 lie at fast_bytes_.
  const uint8_t* fast_bytes_ = nullptr;
  int64_t fast_start_ = 0;
  int64_t fast_end_ = INT64_MIN;
  const uint8_t* block_ = nullptr;
  int64_t block_size_ = 0;
  int64_t position_ = 0;
  // End of the stored bytes; chunks may not run past it.
  int64_t data_end_ = 0;
  // Position at which close_chunk marks the end of the document (state 1).
  int64_t end_position_ = 0;
  std::vector<ChunkS> chunks_;
  struct PatchS {
    int file_index;
    FileHandleC** address;
  };
  std::vector<PatchS> patches_;
  std::vector<std::string> messages_;
  int state_ = 0;
  int64_t file_size_ = 0;
  ClassRegistryC* registry_;
};

// The same reader over a memory block that it does not own. Its end position
// is size - 1: end of data (2) and the end of the document are reported there,
// and seeks are clamped to 0 .. size - 1.
class MemoryLoaderC : public FileLoaderC {
 public:
  explicit MemoryLoaderC(ClassRegistryC* registry);
  ~MemoryLoaderC() override;
  // 0 with the position after the magic; 3 for a null block, a negative size
  // or when already open; 6 (block forgotten) when the block is shorter than
  // the magic or its first bytes differ.
  virtual int open_memory(const void* data, int64_t size, const char* magic, int magic_length);
};

// The loop of every chunked load: each chunk of the enclosing chunk (or of
// the top level) is entered, handed to read (which answers a result code
// and may ignore the chunk) and left. 0 at the end of the enclosing chunk;
// the reader's code when a chunk cannot be entered; the first result of read
// other than 0 and 1. Before each chunk, quick may take it in one step
// (peek_chunk, then pass_chunk) and answers whether it did.
template <class Quick, class ReadChunk>
int for_each_chunk(FileLoaderC* loader, Quick quick, ReadChunk read) {
  for (;;) {
    if (quick()) continue;
    const int code = loader->next_chunk();
    if (code == 1) return 0;
    if (code != 0) return code;
    const int result = read();
    loader->end_chunk();
    if (result != 0 && result != 1) return result;
  }
}

// The loop without a short way.
template <class ReadChunk>
int for_each_chunk(FileLoaderC* loader, ReadChunk read) {
  return for_each_chunk(loader, [] { return false; }, read);
}

// for_each_chunk over the chunks of version 1, read(chunk id) for each; a
// chunk of any other version is skipped.
template <class ReadChunk>
int for_each_version1_chunk(FileLoaderC* loader, ReadChunk read) {
  return for_each_chunk(loader, [&] { return loader->chunk_version() == 1 ? read(loader->chunk_id()) : 0; });
}
