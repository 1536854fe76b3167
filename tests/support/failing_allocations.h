// Allocation failures on demand: the global allocation functions of a test
// binary, replaced so that one chosen allocation fails. Include this in one
// source file of a binary of its own (it defines the replacements); every
// allocation of the binary then goes through them.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocations {

// Allocations to let through before the one that fails; negative: none fails.
inline long left = -1;
// Allocations made through the replacements so far.
inline long made = 0;

// The next allocation fails after n more have been made.
inline void fail_after(long n) { left = n; }
// Whether the chosen allocation failed; none fails after this.
inline bool failed() {
  const bool reached = left < 0;
  left = -1;
  return reached;
}

inline bool failing_now() {
  ++made;
  return left >= 0 && left-- == 0;
}

inline void* allocate(std::size_t size) { return std::malloc(size ? size : 1); }

}  // namespace failing_allocations

// Every block comes from malloc and goes back to free, which the compiler's
// pairing check cannot see through the replacements.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = failing_allocations::failing_now() ? nullptr : failing_allocations::allocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failing_allocations::failing_now() ? nullptr : failing_allocations::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
