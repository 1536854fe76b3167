// The virtual-table slot of a member function, read from the Itanium C++ ABI
// pointer-to-member value (offset in the table + 1). A virtual destructor
// takes two slots (complete and deleting).
#pragma once
#include <cstdint>
#include <cstring>

template <class F>
int vtable_slot(F member) {
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t), "pointer to member function expected");
  uintptr_t value;
  std::memcpy(&value, &member, sizeof value);
  if ((value & 1) == 0) return -1;  // not virtual
  return static_cast<int>((value - 1) / sizeof(void*));
}
