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
#include <limits>
#include <new>

class BlockPoolC {
 public:
  // The widest block cut from slabs; wider objects are allocations of their own.
  static constexpr size_t kLargestBlock = 512;

  // Serves objects of up to that size (and up to kLargestBlock), each from
  // blocks of its own size rounded up to a multiple of 8 (see block_pool.cpp).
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
// In line, for every pooled object's allocation asks for it.
inline BlockPoolC& model_blocks() {
  static constinit BlockPoolC pool(BlockPoolC::kLargestBlock);
  return pool;
}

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

// An allocator of the model pool, for the small lists the pooled objects
// hold (their children, a parameter's labels): a composition has thousands,
// and a pool block costs far less than an allocation of its own. Lists
// longer than the widest block are allocations of their own.
template <class T>
struct BlockAllocatorT {
  using value_type = T;
  BlockAllocatorT() noexcept = default;
  template <class U>
  BlockAllocatorT(const BlockAllocatorT<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (void* block = model_blocks().take(n * sizeof(T))) return static_cast<T*>(block);
    throw std::bad_alloc();
  }
  void deallocate(T* block, size_t n) noexcept { model_blocks().give(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const BlockAllocatorT<U>&) const noexcept {
    return true;
  }
};
