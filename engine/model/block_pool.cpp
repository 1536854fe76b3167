#include "engine/model/block_pool.h"

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QB_POOL_PASSES_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_POOL_PASSES_THROUGH 1
#endif
#endif

namespace {

constexpr size_t kSlabBytes = 64 * 1024;
// Block sizes step by 8 bytes. An object's size is a multiple of its
// alignment and slabs start at the allocator's alignment (16), so a block
// whose size is a multiple of 16 is 16-aligned and any other is 8-aligned,
// which is all an object of that size can need; a step of 16 would add 8
// bytes to every key, parameter and gizmo.
constexpr size_t kGrain = 8;
static_assert(alignof(std::max_align_t) % kGrain == 0);
// How far ahead of the top of a free stack the blocks (their first three
// cache lines) and the stack itself are fetched.
constexpr uint32_t kLookAhead = 16;
constexpr uint32_t kArrayLookAhead = 64;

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

// One shelf per block size, shared by every pool: blocks of one size are alike.
constinit thread_local ShelfS shelves[BlockPoolC::kLargestBlock / kGrain] = {};

[[maybe_unused]] size_t stride_of(size_t size) { return (size + kGrain - 1) & ~(kGrain - 1); }
[[maybe_unused]] ShelfS& shelf_of(size_t stride) { return shelves[stride / kGrain - 1]; }

// Asks for the first cache lines of a block that is about to be written.
[[maybe_unused]] inline void prefetch_block(const void* block, size_t stride) {
  const char* at = static_cast<const char*>(block);
  __builtin_prefetch(at, 1, 3);
  if (stride > 64) __builtin_prefetch(at + 64, 1, 3);
  if (stride > 128) __builtin_prefetch(at + 128, 1, 3);
}

// A block from the shelf's slab, after a fresh slab when what is left of the
// old one is too small (that rest stays unused); null when memory is out.
[[maybe_unused, gnu::noinline]] void* cut_block(ShelfS& shelf, size_t stride) {
  if (FreeS* block = shelf.spilt) {
    shelf.spilt = block->next;
    return block;
  }
  if (size_t(shelf.slab_end - shelf.slab_next) < stride) {
    const size_t bytes = kSlabBytes / stride * stride;
    char* slab = static_cast<char*>(std::malloc(bytes));
    if (!slab) return nullptr;
    shelf.slab_next = slab;
    shelf.slab_end = slab + bytes;
  }
  void* block = shelf.slab_next;
  shelf.slab_next += stride;
  return block;
}

// Keeps a block given back when the array is full: a larger array, or the
// spill list when none can be had.
[[maybe_unused, gnu::noinline]] void keep_block(ShelfS& shelf, void* block) {
  const uint32_t capacity = shelf.capacity ? shelf.capacity * 2 : 1024;
  void** grown = capacity > shelf.capacity
                     ? static_cast<void**>(std::realloc(shelf.free, capacity * sizeof(void*)))
                     : nullptr;
  if (grown) {
    shelf.free = grown;
    shelf.capacity = capacity;
    shelf.free[shelf.count++] = block;
    return;
  }
  FreeS* freed = static_cast<FreeS*>(block);
  freed->next = shelf.spilt;
  shelf.spilt = freed;
}

}  // namespace

void* BlockPoolC::take(size_t size) noexcept {
#ifdef QB_POOL_PASSES_THROUGH
  return ::operator new(size, std::nothrow);
#else
  // size - 1 wraps for 0, so one compare sends both 0 and the large sizes on.
  if (size - 1 >= largest_) return ::operator new(size, std::nothrow);
  ShelfS& shelf = shelves[(size - 1) / kGrain];
  const uint32_t count = shelf.count;
  if (count == 0) return cut_block(shelf, stride_of(size));
  const uint32_t top = count - 1;
  shelf.count = top;
  void* const* free = shelf.free;
  if (top >= kLookAhead) {
    prefetch_block(free[top - kLookAhead], stride_of(size));
    // The array itself is as cold as the blocks.
    if (top >= kArrayLookAhead) __builtin_prefetch(&free[top - kArrayLookAhead], 0, 3);
  }
  return free[top];
#endif
}

void BlockPoolC::give(void* block, size_t size) noexcept {
  if (!block) return;
#ifdef QB_POOL_PASSES_THROUGH
  (void)size;
  ::operator delete(block);
#else
  if (size == 0 || size > largest_) {
    ::operator delete(block);
    return;
  }
  ShelfS& shelf = shelf_of(stride_of(size));
  if (shelf.count < shelf.capacity) shelf.free[shelf.count++] = block;
  else keep_block(shelf, block);
#endif
}
