#include "engine/model/block_pool.h"

#include <cstdint>
#include <cstdlib>

namespace {

using ShelfS = BlockPoolC::ShelfS;
using FreeS = BlockPoolC::FreeS;
constexpr size_t kSlabBytes = 64 * 1024;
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

constinit thread_local BlockPoolC::ShelfS BlockPoolC::shelves_[BlockPoolC::kLargestBlock / BlockPoolC::kGrain] = {};

void* BlockPoolC::take_elsewhere(size_t size) noexcept {
#ifdef QB_POOL_PASSES_THROUGH
  return ::operator new(size, std::nothrow);
#else
  if (!pooled(size)) return ::operator new(size, std::nothrow);
  return cut_block(shelf_of(size), stride_of(size));
#endif
}

void BlockPoolC::give(void* block, size_t size) noexcept {
  if (!block) return;
#ifdef QB_POOL_PASSES_THROUGH
  (void)size;
  ::operator delete(block);
#else
  if (!pooled(size)) {
    ::operator delete(block);
    return;
  }
  ShelfS& shelf = shelf_of(size);
  if (shelf.count < shelf.capacity) shelf.free[shelf.count++] = block;
  else keep_block(shelf, block);
#endif
}
