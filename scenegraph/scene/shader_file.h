// The byte forms of binary shader files: raw little-endian 32-bit fields,
// no header. Reading runs over the whole file held in memory, so every count
// and length is checked against the bytes left before anything is sized
// by it; the first failure sticks and later reads answer false.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class ShaderFileReader {
 public:
  ShaderFileReader(const uint8_t* data, int32_t size) : data_(data), size_(size < 0 ? 0 : size) {}

  bool ReadInt32(int32_t& value);
  bool ReadFloats(float* values, int32_t count);
  bool ReadBytes(void* data, int32_t count);
  // A count of elements of at least element_bytes each: 0 or more and within
  // the bytes left. Fails the reader otherwise.
  bool ReadCount(int32_t& count, int32_t element_bytes);

  bool Failed() const { return failed_; }
  // Marks the data bad (a value the reader of a record refuses).
  void Fail() { failed_ = true; }
  int32_t BytesLeft() const { return size_ - position_; }

 private:
  bool Take(void* out, int32_t count);

  const uint8_t* data_;
  int32_t size_;
  int32_t position_ = 0;
  bool failed_ = false;
};

class ShaderFileWriter {
 public:
  void WriteInt32(int32_t value);
  void WriteFloats(const float* values, int32_t count);
  void WriteBytes(const void* data, int32_t count);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The whole file, its size taken first. False (no bytes, size 0) when it
// cannot be opened or read, or passes 2 GiB.
bool ReadShaderFileBytes(const char* path, std::unique_ptr<uint8_t[]>& bytes, int32_t& size);
// Creates or truncates the file and writes the bytes; false on any failure.
bool WriteShaderFileBytes(const char* path, const std::vector<uint8_t>& bytes);
