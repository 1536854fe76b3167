// Fixed-width little-endian fields of the chunk records, read and written in
// one run: the first failing code is kept and later fields are left alone,
// so a record is checked once at its end.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"

static_assert(std::endian::native == std::endian::little,
              "stored fields are written as they lie in memory");

// Names and labels are written with at most this many characters and read
// into buffers of kNameCapacity bytes.
inline constexpr uint32_t kNameLength = 255;
inline constexpr uint32_t kNameCapacity = 256;

class FieldWriterC {
 public:
  explicit FieldWriterC(FileSaverC* saver) : saver_(saver) {}

  template <class T>
  void put(T value) {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    if (result_ == 0) result_ = saver_->write(&value, sizeof value);
  }
  // The text cut to its first kNameLength characters.
  void put_string(const char* text) {
    if (result_ != 0) return;
    char buffer[kNameLength + 1];
    const char* source = text ? text : "";
    size_t length = strnlen(source, kNameLength);
    std::memcpy(buffer, source, length);
    buffer[length] = 0;
    result_ = saver_->write_string(buffer);
  }
  void begin(uint32_t id, uint32_t version) {
    if (result_ == 0) result_ = saver_->begin_chunk(id, version);
  }
  void end() {
    if (result_ == 0) result_ = saver_->end_chunk();
  }
  // A child's own save, in turn.
  template <class T>
  void save(T* child) {
    if (result_ == 0) result_ = child->save(saver_);
  }
  // Keeps the code of a write made outside the writer.
  void keep(int code) {
    if (result_ == 0) result_ = code;
  }
  bool ok() const { return result_ == 0; }
  int result() const { return result_; }

 private:
  FileSaverC* saver_;
  int result_ = 0;
};

class FieldReaderC {
 public:
  explicit FieldReaderC(FileLoaderC* loader) : loader_(loader) {}

  // The field's value, or zero once a read has failed.
  template <class T>
  T get() {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    T value{};
    if (result_ == 0) result_ = loader_->take(&value, sizeof value);
    return result_ == 0 ? value : T{};
  }
  // A bounded string; a stored text that does not fit fails the read.
  void get_string(char* buffer, uint32_t capacity) {
    buffer[0] = 0;
    if (result_ == 0) result_ = loader_->read_string(buffer, capacity);
  }
  // Reads and drops count 32-bit words.
  void skip_words(uint32_t count) {
    for (uint32_t i = 0; i < count && result_ == 0; ++i) get<uint32_t>();
  }
  int result() const { return result_; }
  bool ok() const { return result_ == 0; }

 private:
  FileLoaderC* loader_;
  int result_ = 0;
};

// A fixed record of at most 64 bytes taken with one bounded read, its fields
// then decoded in order: the read fails exactly when reading the fields one
// by one would, with the same code, and then every field is zero.
class FieldRecordC {
 public:
  FieldRecordC(FileLoaderC* loader, uint32_t size) {
    if (size > sizeof bytes_) {
      result_ = 5;
      return;
    }
    if (const uint8_t* in_place = loader->view(size)) {
      // Decoded where they lie: a copy would only be read back at once.
      at_ = in_place;
    } else if ((result_ = loader->take(bytes_, size)) == 0) {
      at_ = bytes_;
    } else {
      return;
    }
    end_ = at_ + size;
  }
  // It may point into itself.
  FieldRecordC(const FieldRecordC&) = delete;
  FieldRecordC& operator=(const FieldRecordC&) = delete;
  // The fields are read through two pointers, which the stores of the
  // decoded values cannot alias, so the compiler keeps them in registers.
  // After a failed read, or a field past the end, every field is zero.
  template <class T>
  T get() {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 4));
    T value{};
    if (size_t(end_ - at_) >= sizeof value) {
      std::memcpy(&value, at_, sizeof value);
      at_ += sizeof value;
    } else {
      at_ = end_;
    }
    return value;
  }
  int result() const { return result_; }
  bool ok() const { return result_ == 0; }
  // The fields not yet read, for a record whose layout is fixed once its
  // size is known: it may decode them at their offsets instead. Null unless
  // the read succeeded.
  const uint8_t* rest() const { return at_; }

 private:
  uint8_t bytes_[64];
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  int result_ = 0;
};

// The name and flag word with which effects and gizmos begin their data.
inline int save_name_and_flags(FileSaverC* saver, const std::string& name, uint32_t flags) {
  FieldWriterC out(saver);
  out.put_string(name.c_str());
  out.put(flags);
  return out.result();
}

// A stored name of kNameCapacity characters or more fails with 5; nothing
// changes unless both fields were read.
inline int load_name_and_flags(FileLoaderC* loader, std::string* name, uint32_t* flags) {
  FieldReaderC in(loader);
  char buffer[kNameCapacity];
  in.get_string(buffer, sizeof buffer);
  uint32_t stored = in.get<uint32_t>();
  if (!in.ok()) return in.result();
  *name = buffer;
  *flags = stored;
  return 0;
}
