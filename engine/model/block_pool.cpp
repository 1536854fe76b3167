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
constexpr size_t kAlign = alignof(std::max_align_t);
// How far ahead of the top of a free stack the blocks are fetched, and how
// much of each block.
constexpr uint32_t kLookAhead = 8;
constexpr size_t kPrefetchBytes = 256;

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
constinit thread_local ShelfS shelves[BlockPoolC::kLargestBlock / kAlign] = {};

[[maybe_unused]] size_t stride_of(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
[[maybe_unused]] ShelfS& shelf_of(size_t stride) { return shelves[stride / kAlign - 1]; }

// Asks for the first cache lines of a block that is about to be written.
[[maybe_unused]] inline void prefetch_block(const void* block, size_t stride) {
  const char* at = static_cast<const char*>(block);
  const size_t bytes = stride < kPrefetchBytes ? stride : kPrefetchBytes;
  for (size_t line = 0; line < bytes; line += 64) __builtin_prefetch(at + line, 1, 3);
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

BlockPoolC& model_blocks() {
  static constinit BlockPoolC pool(BlockPoolC::kLargestBlock);
  return pool;
}

void* BlockPoolC::take(size_t size) noexcept {
#ifdef QB_POOL_PASSES_THROUGH
  return ::operator new(size, std::nothrow);
#else
  if (size == 0 || size > largest_) return ::operator new(size, std::nothrow);
  const size_t stride = stride_of(size);
  ShelfS& shelf = shelf_of(stride);
  if (shelf.count) {
    const uint32_t top = --shelf.count;
    if (top >= kLookAhead) prefetch_block(shelf.free[top - kLookAhead], stride);
    return shelf.free[top];
  }
  return cut_block(shelf, stride);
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
