// High-resolution monotonic clock: a counter in ticks and the ticks per
// second. Inline so reading it costs the system call and nothing more.
// Not wall-clock time; unaffected by clock changes.
#pragma once
#include <cstdint>
#include <time.h>

namespace platform {

inline int64_t performance_frequency() { return 1000000000; }

inline int64_t performance_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace platform
