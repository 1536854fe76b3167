// A count of the changes that decide which code the update passes over a
// scene run: a controller attached to or detached from any object (or linked
// by a stream), a child put into or taken out of any node. A judgement about
// a tree made at one count still holds while the count stays.
#pragma once
#include <cstdint>

inline uint64_t& TreeChangeCount() {
  static uint64_t count = 0;
  return count;
}

inline void NoteTreeChange() { ++TreeChangeCount(); }
