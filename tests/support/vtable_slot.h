// The virtual-table slot of a member function, read from the Itanium C++ ABI
// pointer-to-member value (offset in the table + 1). A virtual destructor
// takes two slots (complete and deleting).
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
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

// One row of a slot table: the operation, the slot it takes, the slot it must take.
struct SlotRow {
  const char* name;
  int actual, expected;
};
#define SLOT(cls, op, n) SlotRow{#cls "::" #op, vtable_slot(&cls::op), n}
// An overloaded operation, picked by its member-function type.
#define SLOT_OF(cls, op, type, n) SlotRow{#cls "::" #op, vtable_slot(static_cast<type>(&cls::op)), n}

template <size_t N>
void expect_slots(const SlotRow (&rows)[N]) {
  for (const SlotRow& row : rows) EXPECT_EQ(row.actual, row.expected) << row.name;
}
