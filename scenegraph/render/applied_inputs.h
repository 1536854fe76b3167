// What a state kind was last applied from: every value its application
// reads (the state's fields, those of the lights or textures it holds, the
// renderer's flags), as words. The renderer leaves an application out when
// its inputs are word for word those of the last one, that one sent and
// changed nothing, and the cache's values of the kind have not moved since.
// Fields are public and written directly, so they are read each time, never
// trusted by the state's address.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

struct AppliedInputs {
  // Eight lights with every field the lights' application reads fit.
  static constexpr int32_t kWords = 240;
  std::array<uint32_t, kWords> words{};
  int32_t size = 0;
  // The cache's generation of the kind's values after the last application.
  uint64_t generation = 0;
  // The last application sent nothing to the library and changed nothing.
  bool idle = false;
};

// Writes the inputs over the record, noting whether any word differs.
class InputWords {
 public:
  explicit InputWords(AppliedInputs& record) : record_(record) {}

  void Put(uint32_t word) {
    if (size_ < AppliedInputs::kWords) {
      differs_ |= record_.words[static_cast<size_t>(size_)] != word;
      record_.words[static_cast<size_t>(size_)] = word;
    }
    ++size_;
  }
  void Put(int32_t value) { Put(static_cast<uint32_t>(value)); }
  void Put(bool value) { Put(value ? 1u : 0u); }
  void Put(float value) { Put(std::bit_cast<uint32_t>(value)); }
  void Put(const void* pointer) {
    const auto bits = reinterpret_cast<uintptr_t>(pointer);
    Put(static_cast<uint32_t>(bits));
    Put(static_cast<uint32_t>(static_cast<uint64_t>(bits) >> 32));
  }
  void Put(const ColorRGB& c) { Put(c.r, c.g, c.b); }
  void Put(const Vector3f& v) { Put(v.x, v.y, v.z); }
  template <class First, class Second, class... Rest>
  void Put(const First& first, const Second& second, const Rest&... rest) {
    Put(first);
    Put(second, rest...);
  }

  // Closes the record: whether the inputs are the record's old ones. Too
  // many words never count as the same.
  bool Finish() {
    const bool same = !differs_ && size_ == record_.size && size_ <= AppliedInputs::kWords;
    record_.size = size_;
    return same;
  }

 private:
  AppliedInputs& record_;
  int32_t size_ = 0;
  bool differs_ = false;
};
