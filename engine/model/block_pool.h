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
#include <cstdint>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QB_POOL_PASSES_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_POOL_PASSES_THROUGH 1
#endif
#endif

class BlockPoolC {
 public:
  // The widest block cut from slabs; wider objects are allocations of their own.
  static constexpr size_t kLargestBlock = 512;

  // Block sizes step by kGrain bytes. An object's size is a multiple of its
  // alignment and slabs start at the allocator's alignment (16), so a block
  // whose size is a multiple of 16 is 16-aligned and any other is 8-aligned,
  // which is all an object of that size can need; a step of 16 would add 8
  // bytes to every key, parameter and gizmo.
  static constexpr size_t kGrain = 8;
  static_assert(alignof(std::max_align_t) % kGrain == 0);

  // Serves objects of up to that size (and up to kLargestBlock), each from
  // blocks of its own size rounded up to a multiple of kGrain.
  explicit constexpr BlockPoolC(size_t largest) : largest_(largest < kLargestBlock ? largest : kLargestBlock) {}
  BlockPoolC(const BlockPoolC&) = delete;
  BlockPoolC& operator=(const BlockPoolC&) = delete;

  // A block for an object of that size, null when memory is out; a larger
  // object gets an allocation of its own. The usual case, a block given back
  // earlier, is in line: a composition's load takes tens of thousands.
  void* take(size_t size) noexcept;
  // Gives back what take answered for an object of that size.
  void give(void* block, size_t size) noexcept;

  struct FreeS {
    FreeS* next;
  };
  // One thread's blocks of one size: the addresses of those given back, kept
  // in an array rather than linked through the blocks, so that taking one
  // reads no block and the blocks next in turn can be fetched ahead (a
  // composition's released blocks lie far apart and out of the cache); the
  // blocks given back while the array could not grow; and the rest of the
  // slab they are cut from.
  struct ShelfS {
    void** free;
    uint32_t count;
    uint32_t capacity;
    FreeS* spilt;
    char* slab_next;
    char* slab_end;
  };

 private:
  // How far ahead of the top of a free stack the blocks (their first three
  // cache lines) and the stack itself are fetched.
  static constexpr uint32_t kLookAhead = 16;
  static constexpr uint32_t kArrayLookAhead = 64;

  static constexpr size_t stride_of(size_t size) { return (size + kGrain - 1) & ~(kGrain - 1); }
  // Whether blocks of that size come from the shelves (size - 1 wraps for 0,
  // which goes on with the large sizes; the first compare folds away for a
  // known size and bounds the shelf for the compiler), and their shelf.
  bool pooled(size_t size) const { return size - 1 < kLargestBlock && size <= largest_; }
  static ShelfS& shelf_of(size_t size) { return shelves_[(size - 1) / kGrain]; }
  // take when no block of that size waits: a fresh one, or a large object's.
  void* take_elsewhere(size_t size) noexcept;

  // One shelf per block size, shared by every pool: blocks of one size are alike.
  static constinit thread_local ShelfS shelves_[kLargestBlock / kGrain];

  const size_t largest_;
};

inline void* BlockPoolC::take(size_t size) noexcept {
#ifndef QB_POOL_PASSES_THROUGH
  if (pooled(size)) {
    ShelfS& shelf = shelf_of(size);
    if (const uint32_t count = shelf.count) {
      const uint32_t top = count - 1;
      shelf.count = top;
      void* const* free = shelf.free;
      if (top >= kLookAhead) {
        // The first cache lines of a block about to be written, and the
        // array itself, which is as cold as the blocks.
        const char* ahead = static_cast<const char*>(free[top - kLookAhead]);
        const size_t stride = stride_of(size);
        __builtin_prefetch(ahead, 1, 3);
        if (stride > 64) __builtin_prefetch(ahead + 64, 1, 3);
        if (stride > 128) __builtin_prefetch(ahead + 128, 1, 3);
        if (top >= kArrayLookAhead) __builtin_prefetch(&free[top - kArrayLookAhead], 0, 3);
      }
      return free[top];
    }
  }
#endif
  return take_elsewhere(size);
}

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
// hold (their children): a composition has thousands,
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
