// The process-wide pseudo-random generator: the same sequence on every
// machine, unlike the C library's. state = state * 214013 + 2531011 (mod 2^32),
// draw answers (state >> 16) & 0x7FFF; the state starts at 1.
// One shared state, not meant for concurrent use (main thread).
#pragma once
#include <cstdint>

namespace platform {

constexpr int random_max = 0x7FFF;

void seed(uint32_t s);
int draw();  // 0 .. random_max
// The state now, for seed to take up the sequence again from here.
uint32_t random_state();

}  // namespace platform
