/*
 * Each draw advances one shared state, which seed replaces and random_state hands out.
 */
#include "platform/random.h"

namespace platform {
namespace {
uint32_t state = 1;
}

void seed(uint32_t s) { state = s; }
uint32_t random_state() { return state; }

int draw() {
  // From state 1 this gives 2745024, so draw answers 41.
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

}  // namespace platform
