// Equal-sized blocks for objects made and dropped by the thousand per frame
// (resolved render states): a freed block goes on a list and is handed out
// again, so the churn never reaches the general heap. Single-threaded, like
// the object IDs; blocks are kept, never returned. Under AddressSanitizer it
// passes straight to the heap so use-after-free still shows.
#pragma once
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QB_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_BLOCK_POOL_OFF 1
#endif
#endif

template <std::size_t Size>
class BlockPool {
 public:
  static void* Take() {
#ifndef QB_BLOCK_POOL_OFF
    if (Free* block = first_) {
      first_ = block->next;
      return block;
    }
#endif
    return ::operator new(Size);
  }

  static void Give(void* block) {
    if (block == nullptr) return;
#ifdef QB_BLOCK_POOL_OFF
    ::operator delete(block);
#else
    Free* free = static_cast<Free*>(block);
    free->next = first_;
    first_ = free;
#endif
  }

 private:
  struct Free {
    Free* next;
  };
  static_assert(Size >= sizeof(Free));
  static inline Free* first_ = nullptr;
};

// Inside a class: its own objects come from the pool of its size. The class
// must be final in its allocations (a derived class of another size must
// declare its own).
#define QB_BLOCK_POOLED(Class)                                                           \
  static void* operator new(std::size_t size) {                                           \
    return size == sizeof(Class) ? BlockPool<sizeof(Class)>::Take() : ::operator new(size); \
  }                                                                                        \
  static void operator delete(void* block, std::size_t size) {                            \
    if (size == sizeof(Class))                                                             \
      BlockPool<sizeof(Class)>::Give(block);                                               \
    else                                                                                   \
      ::operator delete(block);                                                            \
  }
