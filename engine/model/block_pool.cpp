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

}  // namespace

void* BlockPoolC::take(size_t size) noexcept {
#ifdef QB_POOL_PASSES_THROUGH
  return ::operator new(size, std::nothrow);
#else
  if (size > stride_) return ::operator new(size, std::nothrow);
  std::lock_guard<std::mutex> hold(busy_);
  void* block = nullptr;
  if (free_) {
    block = free_;
    free_ = free_->next;
  } else {
    if (size_t(slab_end_ - slab_next_) < stride_) {
      // What is left of the old slab is too small for a block and stays unused.
      const size_t bytes = kSlabBytes / stride_ * stride_;
      if (char* slab = static_cast<char*>(std::malloc(bytes))) {
        slab_next_ = slab;
        slab_end_ = slab + bytes;
      }
    }
    if (size_t(slab_end_ - slab_next_) >= stride_) {
      block = slab_next_;
      slab_next_ += stride_;
    }
  }
  return block;
#endif
}

void BlockPoolC::give(void* block, size_t size) noexcept {
  if (!block) return;
#ifdef QB_POOL_PASSES_THROUGH
  (void)size;
  ::operator delete(block);
#else
  if (size > stride_) {
    ::operator delete(block);
    return;
  }
  std::lock_guard<std::mutex> hold(busy_);
  FreeS* freed = static_cast<FreeS*>(block);
  freed->next = free_;
  free_ = freed;
#endif
}
