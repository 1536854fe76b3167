// What an importable's texture bind changed in the graphics library, marked
// by the importable as it goes, so that a renderer that keeps the library's
// state forgets only that. A bind that marks nothing tells nothing: whoever
// takes the marks then assumes that anything changed.
#pragma once
#include <cstdint>

namespace texture_bind_marks {

inline constexpr uint32_t kBinding = 1;      // the active unit's texture binding
inline constexpr uint32_t kMade = 2;         // a texture made and filled (its name may be a reused one)
inline constexpr uint32_t kParameters = 4;   // the bound texture's parameters
inline constexpr uint32_t kEnvironment = 8;  // the active unit's texture environment
inline constexpr uint32_t kNamed = 16;       // the binding's texture told by name (BoundName)

inline uint32_t& Pending() {
  thread_local uint32_t marks = 0;
  return marks;
}
// The name a bind last told, while kNamed is marked.
inline uint32_t& BoundName() {
  thread_local uint32_t name = 0;
  return name;
}
// A binding marked without a name makes any name told before it stale.
inline void Mark(uint32_t kinds) {
  if (kinds & kBinding) Pending() &= ~kNamed;
  Pending() |= kinds;
}
// A bind that made the texture of that name (0: none) current on the
// active unit, told after the library call.
inline void Bound(uint32_t name) {
  Mark(kBinding);
  Pending() |= kNamed;
  BoundName() = name;
}
// The marks made since the last take; none are left.
inline uint32_t Take() {
  const uint32_t marks = Pending();
  Pending() = 0;
  return marks;
}

}  // namespace texture_bind_marks
