// Class identities of the plug-in class model: a class is named by a two-word
// ClassIdC across modules and grouped by a one-word SuperClassIdC.
// Both are values with virtual destructors; their layout is part of the
// binary interface with plug-in modules.
#pragma once
#include <cstdint>

class ClassIdC {
 public:
  constexpr ClassIdC() : first_(0), second_(0) {}
  constexpr ClassIdC(uint32_t first, uint32_t second) : first_(first), second_(second) {}
  constexpr ClassIdC(const ClassIdC& other) : first_(other.first_), second_(other.second_) {}
  constexpr ClassIdC& operator=(const ClassIdC& other) {
    first_ = other.first_;
    second_ = other.second_;
    return *this;
  }
  constexpr virtual ~ClassIdC() {}

  constexpr uint32_t first() const { return first_; }
  constexpr uint32_t second() const { return second_; }
  constexpr bool operator==(const ClassIdC& other) const {
    return first_ == other.first_ && second_ == other.second_;
  }
  constexpr bool operator!=(const ClassIdC& other) const { return !(*this == other); }

 private:
  uint32_t first_;
  uint32_t second_;
};

class SuperClassIdC {
 public:
  constexpr SuperClassIdC() : id_(0) {}
  constexpr SuperClassIdC(uint32_t id) : id_(id) {}
  constexpr SuperClassIdC(const SuperClassIdC& other) : id_(other.id_) {}
  constexpr SuperClassIdC& operator=(const SuperClassIdC& other) {
    id_ = other.id_;
    return *this;
  }
  constexpr virtual ~SuperClassIdC() {}

  constexpr uint32_t get_id() const { return id_; }
  constexpr bool operator==(const SuperClassIdC& other) const { return id_ == other.id_; }
  constexpr bool operator!=(const SuperClassIdC& other) const { return id_ != other.id_; }

 private:
  uint32_t id_;
};
