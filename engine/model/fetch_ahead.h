// Fetching ahead: the frame loop and the effects start fetching objects a
// little before they read them, so that cache misses overlap.
#pragma once
#include <cstddef>
#include <cstdint>

// Starts fetching every cache line of the bytes [p, p + size); nothing for null.
inline void fetch_span(const void* p, size_t size) {
  if (!p || size == 0) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + size - 1) & ~uintptr_t(63);
  for (uintptr_t line = first; line <= last; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line));
}
