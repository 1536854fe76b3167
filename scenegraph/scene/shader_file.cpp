/*
 * Turns 32-bit values, floats and raw bytes into little-endian file bytes and back, and moves
 * whole files between disk and memory. A reader walks one position forward over a buffer it does
 * not own, so the buffer must outlive it. Each read checks the bytes left before it copies, and a
 * failed one leaves the position where it was. The writer appends to a vector, which
 * WriteShaderFileBytes can then store in one go.
 */
#include "scenegraph/scene/shader_file.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Stored order is little-endian whatever the host's.
uint32_t FromLittle(const uint8_t* at) {
  // Bytes 00 50 00 00 give 0x50 << 8 = 0x5000. Each byte is widened to unsigned 32 bits first, so
  // the shift by 24 cannot reach a sign bit.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void AppendLittle(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

bool ShaderFileReader::Take(void* out, int32_t count) {
  if (failed_ || count < 0 || count > BytesLeft()) {
    failed_ = true;
    return false;
  }
  // A count of 0 succeeds even with a null out, as happens for a constant without a name.
  if (count > 0) std::memcpy(out, data_ + position_, static_cast<size_t>(count));
  position_ += count;
  return true;
}

bool ShaderFileReader::ReadInt32(int32_t& value) {
  uint8_t raw[4] = {};
  // Cleared first, so a failed read leaves 0 and not the caller's old value.
  value = 0;
  if (!Take(raw, 4)) return false;
  value = static_cast<int32_t>(FromLittle(raw));
  return true;
}

bool ShaderFileReader::ReadFloats(float* values, int32_t count) {
  // Dividing the bytes left avoids overflow in 4 * count: 10 bytes left allow 2 floats.
  if (failed_ || count < 0 || count > BytesLeft() / 4) {
    failed_ = true;
    return false;
  }
  const uint8_t* at = data_ + position_;
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) std::memcpy(values, at, 4 * static_cast<size_t>(count));
  } else {
    for (int32_t i = 0; i < count; ++i, at += 4) {
      const uint32_t bits = FromLittle(at);
      std::memcpy(&values[i], &bits, 4);
    }
  }
  position_ += 4 * count;
  return true;
}

bool ShaderFileReader::ReadBytes(void* data, int32_t count) { return Take(data, count); }

bool ShaderFileReader::ReadCount(int32_t& count, int32_t element_bytes) {
  if (!ReadInt32(count)) return false;
  // Checks the room without consuming the elements. An element size of 0 or less counts as 1.
  if (count < 0 || count > BytesLeft() / (element_bytes > 0 ? element_bytes : 1)) {
    count = 0;
    failed_ = true;
    return false;
  }
  return true;
}

void ShaderFileWriter::WriteInt32(int32_t value) { AppendLittle(bytes_, static_cast<uint32_t>(value)); }

void ShaderFileWriter::WriteFloats(const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    // Copies the bit pattern, so -0 and NaN are stored without conversion.
    std::memcpy(&bits, &values[i], 4);
    AppendLittle(bytes_, bits);
  }
}

void ShaderFileWriter::WriteBytes(const void* data, int32_t count) {
  if (count <= 0) return;
  const auto* from = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), from, from + count);
}

bool ReadShaderFileBytes(const char* path, std::unique_ptr<uint8_t[]>& bytes, int32_t& size) {
  bytes.reset();
  size = 0;
  if (path == nullptr) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(file) : -1;
  // The reader counts in int32, so a longer file is refused before anything is allocated.
  ok = ok && length >= 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    // Filled by the read: no need to clear it first.
    bytes.reset(new uint8_t[length > 0 ? static_cast<size_t>(length) : 1]);
    ok = std::fread(bytes.get(), 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  }
  std::fclose(file);
  if (!ok) {
    bytes.reset();
    return false;
  }
  size = static_cast<int32_t>(length);
  return true;
}

bool WriteShaderFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
  if (path == nullptr) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  // An empty list of bytes has no data pointer to hand over.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its own failure
  // counts too, since buffered bytes may be written out only there.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}
