// The edge of a load. The library's containers report a failed allocation
// by throwing; the system throws nothing, so a load that fills containers
// from stored counts runs inside this, and an allocation that fails anywhere
// in it (the address space full, a reservation past what can be had) ends
// the load with its own failure result instead of ending the process.
#pragma once
#include <new>
#include <stdexcept>
#include <utility>

namespace platform {

template <class Result, class Load>
Result within_load_boundary(Result failed, Load&& load) noexcept {
  try {
    return std::forward<Load>(load)();
  } catch (const std::bad_alloc&) {
    return failed;
  } catch (const std::length_error&) {
    // A size past what a container can hold: the same failure.
    return failed;
  }
}

}  // namespace platform
