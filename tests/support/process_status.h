// Reads of this process's memory figures from /proc/self/status (VmRSS,
// VmHWM, VmSize, ...), in bytes, and the reset of its resident peak: what
// the tests that bound a load's or a frame's memory measure with.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {

// The field's value in bytes, 0 when it cannot be read.
inline uint64_t status_field(const char* name) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kib = 0;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      kib = std::strtoull(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kib * 1024;
}

// The resident peak (VmHWM) becomes the resident size now.
inline void reset_resident_peak() {
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

}  // namespace test_support
