/*
 * Moves single values, arrays, texts and links between memory and the stream's little-endian
 * bytes. Multi-byte values are taken apart or put together byte by byte, and in the end reads go
 * through Take and writes through Put, which share position_ and stop at size_. A failure sets
 * failed_, and from then on both refuse, so a caller can run a series of calls and test the
 * outcome once. Refused reads still give defined values, mostly zeros.
 */
#include "scenegraph/core/object_stream.h"

#include <bit>
#include <cstring>

#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

namespace {

// Shifts make the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01,
// which LoadU32 reverses.
void StoreU32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

// --- primitives ---

void ObjectStream::FailAt(StreamLoadError::Kind kind, int32_t offset) {
  // Later failures are often consequences of the first, so they leave load_error_ alone.
  if (!failed_) {
    load_error_.kind = kind;
    load_error_.offset = record_offset_ < 0 ? -1 : offset;
    load_error_.record_offset = record_offset_;
    load_error_.type = record_type_;
  }
  failed_ = true;
}

// An array the caller sized that does not fit is data that ends too early.
bool ObjectStream::RefuseArray(int32_t count) {
  FailAt(count < 0 ? StreamLoadError::kCount : StreamLoadError::kDataEnds, position_);
  return false;
}

// Take lands here for a negative count, too few bytes, a missing buffer or an earlier failure. In
// the last case FailAt keeps the error already noted. The position does not move.
bool ObjectStream::RefuseTake(void* out, int32_t count) {
  FailAt(count < 0 ? StreamLoadError::kCount : StreamLoadError::kDataEnds, position_);
  // Callers such as ReadUInt16 decode their local bytes without testing the result first, so those
  // bytes must not stay uninitialised.
  if (out && count > 0) std::memset(out, 0, static_cast<size_t>(count));
  return false;
}

// The other writers call this with a count of -1 to fail the save on purpose.
bool ObjectStream::Put(const void* data, int32_t count) {
  // Comparing with the difference avoids position_ + count, which could overflow for a huge count.
  if (failed_ || write_buffer_ == nullptr || count < 0 || count > size_ - position_) {
    failed_ = true;
    return false;
  }
  // An empty text may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (count > 0) std::memcpy(write_buffer_ + position_, data, static_cast<size_t>(count));
  position_ += count;
  return true;
}

// Arrays: the count is checked against the bytes left before any element.
template <class T>
bool ObjectStream::ReadEach(T* values, int32_t count, int32_t element_bytes, bool (ObjectStream::*read)(T&)) {
  // Dividing avoids an overflowing product: with 10 bytes left and 4-byte elements, 10 / 4 allows
  // 2, so a count of 3 is refused.
  if (count < 0 || count > BytesLeft() / element_bytes) {
    // A refused array reads as zeros, as every read past a failure does.
    if (count > 0) std::fill(values, values + count, T{});
    return RefuseArray(count);
  }
  // Stored little-endian: on such a machine the elements are the bytes.
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (static_cast<int32_t>(sizeof(T)) == element_bytes) return Take(values, count * element_bytes);
  }
  bool ok = true;
  // The read stands left of && so that it runs for every element, and those after a failure are
  // still set to zero.
  for (int32_t i = 0; i < count; ++i) ok = (this->*read)(values[i]) && ok;
  return ok;
}

template <class T>
bool ObjectStream::WriteEach(const T* values, int32_t count, int32_t element_bytes, bool (ObjectStream::*write)(T)) {
  // An array that does not fit is refused whole, before any element is written.
  if (count < 0 || count > BytesLeft() / element_bytes) return Put(nullptr, -1);
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) ok = (this->*write)(values[i]) && ok;
  return ok;
}

bool ObjectStream::ReadBool(bool& value) {
  uint8_t byte = 0;
  bool ok = Take(&byte, 1);
  // After a failed read the byte is 0, so the value is false.
  value = byte != 0;
  return ok;
}

bool ObjectStream::ReadUInt16(uint16_t& value) {
  uint8_t bytes[2];
  bool ok = Take(bytes, 2);
  // The low byte comes first: 34 12 reads as 0x1234.
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return ok;
}

bool ObjectStream::ReadInt16(int16_t& value) {
  uint16_t bits;
  bool ok = ReadUInt16(bits);
  value = static_cast<int16_t>(bits);
  return ok;
}

bool ObjectStream::ReadUInt16s(uint16_t* values, int32_t count) { return ReadEach(values, count, 2, &ObjectStream::ReadUInt16); }

bool ObjectStream::ReadInt16s(int16_t* values, int32_t count) { return ReadEach(values, count, 2, &ObjectStream::ReadInt16); }

bool ObjectStream::ReadBytes(void* data, int32_t count) { return Take(data, count); }

bool ObjectStream::ReadInt32s(int32_t* values, int32_t count) { return ReadEach(values, count, 4, &ObjectStream::ReadInt32); }

bool ObjectStream::ReadFloats(float* values, int32_t count) { return ReadEach(values, count, 4, &ObjectStream::ReadFloat); }

bool ObjectStream::RefuseCount() {
  // The count itself has already been consumed, so its offset lies four bytes back.
  FailAt(StreamLoadError::kCount, position_ - 4);
  return false;
}

bool ObjectStream::ReadString(char*& text) {
  text = nullptr;
  int32_t length = 0;
  if (!ReadInt32(length)) return false;
  if (length <= 0) return true;
  // Checked before allocating, so a corrupt length cannot ask for more memory than the data has
  // bytes left.
  if (length > BytesLeft()) {
    FailAt(StreamLoadError::kCount, position_ - 4);
    return false;
  }
  text = new char[static_cast<size_t>(length) + 1];
  // Cannot fail here: the length was just read successfully and fits the bytes left.
  Take(text, length);
  text[length] = 0;
  return true;
}

// Each float in turn, for a machine whose floats are not stored as read.
bool ObjectStream::ReadSwappedFloats(void* value, int32_t bytes) {
  float floats[16];
  // Sixteen floats hold the largest value type, the 64 bytes of a Matrix4f.
  const int32_t count = std::min(bytes / 4, 16);
  const bool ok = ReadFloats(floats, count);
  std::memcpy(value, floats, static_cast<size_t>(count) * 4);
  return ok;
}

// The floats of a value type, in storage order (reading is in line in the
// header, by the byte counts checked here).
#define QB_FLOAT_VALUE_IO(Type)                                                  \
  static_assert(sizeof(Type) % 4 == 0 && std::is_trivially_copyable_v<Type>);    \
  static_assert(sizeof(Type) == ObjectStream::k##Type##Bytes && sizeof(Type) <= 64); \
  bool ObjectStream::Write##Type(const Type& value) {                            \
    float floats[sizeof(Type) / 4];                                              \
    std::memcpy(floats, &value, sizeof(Type));                                   \
    return WriteFloats(floats, sizeof(Type) / 4);                                \
  }

// Each line also checks at compile time that the type's size matches the byte count its inline
// reader uses, so a member added to one of these types stops the build until the constant follows.
QB_FLOAT_VALUE_IO(Vector2f)
QB_FLOAT_VALUE_IO(Vector3f)
QB_FLOAT_VALUE_IO(Matrix3f)
QB_FLOAT_VALUE_IO(Matrix4f)
QB_FLOAT_VALUE_IO(Quaternion)
QB_FLOAT_VALUE_IO(ColorRGB)
QB_FLOAT_VALUE_IO(Plane)
QB_FLOAT_VALUE_IO(BoundingSphere)
#undef QB_FLOAT_VALUE_IO

bool ObjectStream::WriteUInt32(uint32_t value) {
  uint8_t bytes[4];
  StoreU32(bytes, value);
  return Put(bytes, 4);
}

bool ObjectStream::WriteInt32(int32_t value) { return WriteUInt32(static_cast<uint32_t>(value)); }

bool ObjectStream::WriteFloat(float value) {
  uint32_t bits;
  // Copies the bit pattern, so negative zero and NaN keep their exact bits.
  std::memcpy(&bits, &value, 4);
  return WriteUInt32(bits);
}

bool ObjectStream::WriteByte(uint8_t value) { return Put(&value, 1); }

bool ObjectStream::WriteBool(bool value) { return WriteByte(value ? 1 : 0); }

bool ObjectStream::WriteUInt16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Put(bytes, 2);
}

bool ObjectStream::WriteInt16(int16_t value) { return WriteUInt16(static_cast<uint16_t>(value)); }

bool ObjectStream::WriteUInt16s(const uint16_t* values, int32_t count) {
  return WriteEach(values, count, 2, &ObjectStream::WriteUInt16);
}

bool ObjectStream::WriteInt16s(const int16_t* values, int32_t count) {
  return WriteEach(values, count, 2, &ObjectStream::WriteInt16);
}

bool ObjectStream::WriteLink(const Object* object) {
  const uint32_t id = LinkIdOf(object);
  if (object != nullptr && id == 0) return Put(nullptr, -1);
  // Noted before the write moves the position, so the offset is that of the ID's first byte.
  if (written_links_ && writing_) written_links_->push_back({writing_, object, position_});
  return WriteUInt32(id);
}

bool ObjectStream::WriteBytes(const void* data, int32_t count) { return Put(data, count); }

bool ObjectStream::WriteInt32s(const int32_t* values, int32_t count) {
  return WriteEach(values, count, 4, &ObjectStream::WriteInt32);
}

bool ObjectStream::WriteFloats(const float* values, int32_t count) {
  return WriteEach(values, count, 4, &ObjectStream::WriteFloat);
}

int32_t ObjectStream::StringBytes(const char* text) {
  // The terminator is not stored: "abc" takes 4 + 3 = 7 bytes, a null or empty text 4.
  return 4 + (text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

bool ObjectStream::WriteString(const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  // Tested before narrowing, since a larger length would not survive the cast to int32_t.
  if (length > static_cast<size_t>(INT32_MAX)) return Put(nullptr, -1);
  return WriteInt32(static_cast<int32_t>(length)) && Put(text, static_cast<int32_t>(length));
}
