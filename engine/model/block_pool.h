// Blocks for the objects a composition holds by the thousand (keys, key
// tracks, parameters, gizmos, effects, layers): objects of one size are cut
// from slabs of many blocks, one allocation each, and a released block waits
// on a free list for the next object of its size, so loading a composition
// does not pay the general allocator per object. Slabs live as long as the
// process. Every thread keeps free lists of its own, one per block size, so
// taking and giving a block needs no lock: a block given back on another
// thread than the one that took it simply joins that thread's list. Under
// the address sanitizer every block is an allocation of its own, so that a
// use after release is still caught.
#pragma once
#include <cstddef>
#include <new>

class BlockPoolC {
 public:
  // The widest block cut from slabs; wider objects are allocations of their own.
  static constexpr size_t kLargestBlock = 512;

  // Serves objects of up to that size (and up to kLargestBlock), each from
  // blocks of its own size rounded up to the alignment of any object.
  explicit constexpr BlockPoolC(size_t largest) : largest_(largest < kLargestBlock ? largest : kLargestBlock) {}
  BlockPoolC(const BlockPoolC&) = delete;
  BlockPoolC& operator=(const BlockPoolC&) = delete;

  // A block for an object of that size, null when memory is out; a larger
  // object gets an allocation of its own.
  void* take(size_t size) noexcept;
  // Gives back what take answered for an object of that size.
  void give(void* block, size_t size) noexcept;

 private:
  const size_t largest_;
};

// The pool of the composition model's classes: every object that fits.
BlockPoolC& model_blocks();

// The class-specific allocation of a pooled class and of the classes derived
// from it, from the pool that pool() answers.
#define QB_POOLED_ALLOCATION(pool)                                                      \
  static void* operator new(size_t size) {                                            \
    if (void* block = pool().take(size)) return block;                                \
    throw std::bad_alloc();                                                           \
  }                                                                                   \
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {            \
    return pool().take(size);                                                         \
  }                                                                                   \
  static void operator delete(void* block, size_t size) noexcept { pool().give(block, size); }
