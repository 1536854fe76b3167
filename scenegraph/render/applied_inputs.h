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
  // The last application's inputs, and room for the next one's where they
  // are gathered whole (GatheredInputs); which of the two is the last's.
  std::array<std::array<uint32_t, kWords>, 2> words{};
  std::array<int32_t, 2> sizes{};
  int32_t last = 0;
  // The cache's generation of the kind's values after the last application.
  uint64_t generation = 0;
  // The last application sent nothing to the library and changed nothing.
  bool idle = false;
};

// The typed words of an input record; Sink::PutWord takes each word.
template <class Sink>
class InputPuts {
 public:
  void Put(uint32_t word) { static_cast<Sink*>(this)->PutWord(word); }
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
};

// Writes the inputs over the record's last ones, noting whether any word
// differs: the cheapest for the few words of most kinds.
class InputWords : public InputPuts<InputWords> {
 public:
  explicit InputWords(AppliedInputs& record)
      : record_(record), words_(record.words[static_cast<size_t>(record.last)].data()) {}

  void PutWord(uint32_t word) {
    if (size_ < AppliedInputs::kWords) {
      differs_ |= words_[size_] != word;
      words_[size_] = word;
    }
    ++size_;
  }

  // Closes the record: whether the inputs are the record's old ones. Too
  // many words never count as the same.
  bool Finish() {
    int32_t& size = record_.sizes[static_cast<size_t>(record_.last)];
    const bool same = !differs_ && size_ == size && size_ <= AppliedInputs::kWords;
    size = size_;
    return same;
  }

 private:
  AppliedInputs& record_;
  uint32_t* words_;
  int32_t size_ = 0;
  bool differs_ = false;
};

// Gathers the inputs beside the record's last ones and compares them whole
// once: cheaper for the many words of lights and textures.
class GatheredInputs : public InputPuts<GatheredInputs> {
 public:
  explicit GatheredInputs(AppliedInputs& record)
      : record_(record), words_(record.words[static_cast<size_t>(record.last ^ 1)].data()) {}

  void PutWord(uint32_t word) {
    if (size_ < AppliedInputs::kWords) words_[size_] = word;
    ++size_;
  }

  // Closes the record, the inputs now its last: whether they are the old
  // ones. Too many words never count as the same.
  bool Finish() {
    const auto last = static_cast<size_t>(record_.last);
    const bool same =
        size_ == record_.sizes[last] && size_ <= AppliedInputs::kWords &&
        std::memcmp(words_, record_.words[last].data(), static_cast<size_t>(size_) * sizeof(uint32_t)) == 0;
    record_.last ^= 1;
    record_.sizes[last ^ 1] = size_;
    return same;
  }

 private:
  AppliedInputs& record_;
  uint32_t* words_;
  int32_t size_ = 0;
};
