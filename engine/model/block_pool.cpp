#include "engine/model/block_pool.h"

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

struct FreeS {
  FreeS* next;
};

// One thread's blocks of one size: those given back, and the rest of the
// slab they are cut from.
struct ShelfS {
  FreeS* free;
  char* slab_next;
  char* slab_end;
};

// One shelf per block size, shared by every pool: blocks of one size are alike.
constinit thread_local ShelfS shelves[BlockPoolC::kLargestBlock / kAlign] = {};

[[maybe_unused]] size_t stride_of(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
[[maybe_unused]] ShelfS& shelf_of(size_t stride) { return shelves[stride / kAlign - 1]; }

// A block from the shelf's slab, after a fresh slab when what is left of the
// old one is too small (that rest stays unused); null when memory is out.
[[maybe_unused, gnu::noinline]] void* cut_block(ShelfS& shelf, size_t stride) {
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
  if (FreeS* block = shelf.free) {
    shelf.free = block->next;
    return block;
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
  FreeS* freed = static_cast<FreeS*>(block);
  freed->next = shelf.free;
  shelf.free = freed;
#endif
}
