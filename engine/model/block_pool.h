// Blocks of one size for the objects a composition holds by the thousand
// (float keys and key tracks): a slab of many blocks is one allocation and a
// released block waits on a free list for the next object, so loading a
// composition does not pay the general allocator per key. Slabs live as long
// as the process. Under the address sanitizer every block is an allocation of
// its own, so that a use after release is still caught.
#pragma once
#include <cstddef>
#include <mutex>
#include <new>

class BlockPoolC {
 public:
  // Blocks of at least that size, aligned for any object.
  explicit constexpr BlockPoolC(size_t block_size)
      : stride_((block_size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1)) {}
  BlockPoolC(const BlockPoolC&) = delete;
  BlockPoolC& operator=(const BlockPoolC&) = delete;

  // A block for an object of that size, null when memory is out; a larger
  // object (of a derived class) gets an allocation of its own.
  void* take(size_t size) noexcept;
  // Gives back what take answered for an object of that size.
  void give(void* block, size_t size) noexcept;

 private:
  struct FreeS {
    FreeS* next;
  };
  const size_t stride_;
  // A lock that sleeps: a spinning one burns whole time slices when its
  // holder is preempted on a loaded machine.
  std::mutex busy_;
  FreeS* free_ = nullptr;
  char* slab_next_ = nullptr;
  char* slab_end_ = nullptr;
};

// The class-specific allocation of a pooled class; the pool is a
// function-local static of the class's own source file.
#define QB_POOLED_ALLOCATION(pool)                                                      \
  static void* operator new(size_t size) {                                            \
    if (void* block = pool().take(size)) return block;                                \
    throw std::bad_alloc();                                                           \
  }                                                                                   \
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {            \
    return pool().take(size);                                                         \
  }                                                                                   \
  static void operator delete(void* block, size_t size) noexcept { pool().give(block, size); }
