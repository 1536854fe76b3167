/*
 * Builds a container of nested chunks in a byte buffer and hands it to a file or keeps it in
 * memory. Writes append to the buffer; flush empties it into the file only while no chunk is open,
 * so a header can still be patched when its chunk ends. Without a file, flush leaves the bytes in
 * place and the buffer itself is the result.
 */
#include "engine/io/file_saver.h"

#include <cstring>

namespace {

constexpr uint64_t kHeaderSize = 12;

// Low byte first on any host: 0x01020304 is stored as 04 03 02 01.
void store_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

FileSaverC::FileSaverC() {}

FileSaverC::~FileSaverC() {
  if (open_) close();
}

int FileSaverC::open(const char* path, const char* magic, int magic_length) {
  if (open_ || !path) return 3;
  file_ = std::fopen(path, "wbe");
  if (!file_) return 3;
  return start(magic, magic_length);
}

int FileSaverC::start(const char* magic, int magic_length) {
  open_ = true;
  state_ = 0;
  bytes_.clear();
  chunks_.clear();
  flushed_ = 0;
  if (magic_length < 0 || (magic_length > 0 && !magic)) return fail();
  append(magic, uint64_t(magic_length));
  return flush();
}

int FileSaverC::close() {
  if (!open_) return 3;
  // Noted before the loop empties the stack. A failing end_chunk sets state_, which stops the loop
  // even with chunks left.
  bool unbalanced = !chunks_.empty();
  while (!chunks_.empty() && state_ == 0) end_chunk();
  if (state_ == 0) flush();
  if (file_) {
    if (std::fclose(file_) != 0) state_ = 5;
    file_ = nullptr;
  }
  open_ = false;
  if (state_ == 0 && unbalanced) return 3;
  return state_;
}

int FileSaverC::fail() {
  state_ = 5;
  return state_;
}

int FileSaverC::guard() {
  if (!open_) return 3;
  return state_;
}

void FileSaverC::append(const void* data, uint64_t size) {
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

int FileSaverC::flush() {
  // Only whole top-level chunks leave the buffer, so headers are filled in
  // memory and the file is never sought.
  if (!file_ || !chunks_.empty() || bytes_.empty()) return state_;
  if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) return fail();
  flushed_ += bytes_.size();
  bytes_.clear();
  return 0;
}

int FileSaverC::begin_chunk(uint32_t id, uint32_t version) {
  if (int r = guard()) return r;
  uint8_t header[kHeaderSize];
  store_u32(header, id);
  store_u32(header + 4, version);
  store_u32(header + 8, 0);
  // The absolute position, taken before the header is appended.
  chunks_.push_back(flushed_ + bytes_.size());
  append(header, kHeaderSize);
  return 0;
}

int FileSaverC::end_chunk() {
  if (int r = guard()) return r;
  if (chunks_.empty()) return 3;
  // With a 4-byte magic already flushed, the first header has position 4 and buffer index 0; 10
  // bytes of payload give size 22, stored at index 8.
  uint64_t start = chunks_.back() - flushed_;
  uint64_t size = bytes_.size() - start;
  if (size > UINT32_MAX) return fail();
  store_u32(&bytes_[start + 8], uint32_t(size));
  chunks_.pop_back();
  return flush();
}

int FileSaverC::write(const void* data, uint32_t size) {
  if (int r = guard()) return r;
  if (size > 0 && !data) return fail();
  append(data, size);
  return flush();
}

int FileSaverC::write_string(const char* text) {
  if (int r = guard()) return r;
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length > 0xFFFF) return fail();
  uint8_t length_bytes[2] = {uint8_t(length), uint8_t(length >> 8)};
  append(length_bytes, 2);
  append(text, length);
  return flush();
}

MemorySaverC::MemorySaverC() {}

MemorySaverC::~MemorySaverC() {}

int MemorySaverC::open_memory(const char* magic, int magic_length) {
  if (is_open()) return 3;
  // file_ is null here, so flush removes nothing and flushed_ stays 0: chunk positions equal
  // buffer indexes.
  return start(magic, magic_length);
}

const uint8_t* MemorySaverC::get_data() { return bytes_.data(); }

uint64_t MemorySaverC::get_size() { return bytes_.size(); }
